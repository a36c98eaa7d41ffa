#pragma once

#include "keptpages.h"
#include "pageupload.h"
#include "uploadpipeline.h"

#include "platform/scanner.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace scanner {

// The scanner's one window: a file name, Scan, and a status bar that follows each page.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // arguments as the program received them (the program itself first).
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    void FormActivate();
    // Once the window is shown: a start without a patient (from the menu) is told at once.
    void warnWithoutPatient();
    void FormDeactivate();
    void FormClose();
    void Button1Click();
    // True when the key was taken (Enter starts a scan); other keys go on to the box.
    bool Edit1KeyDown(int key);
    void TwainAcquire(int source, const QImage& image, bool& cancel);
    // Sends the patient's kept pages again, in order.
    void ButtonSendAgainClick();

    // Whether a scanner driver object exists (from the first Scan until the window is left).
    bool hasTwain() const { return Twain != nullptr; }
    QString GetTempDirectory();
    // Pages handed to the uploads whose outcome has not come back yet.
    int pagesInFlight() const { return inFlight_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void StartScan();
    // False when the page did not go (the name prompt was cancelled).
    bool UploadPage(int page);
    void setStatus(const QString& text);
    void releaseTwain();
    void pageFinished(const PageOutcome& outcome);
    // Tells what became of the batch's pages once the last one is done and the scan returned.
    void finishBatch();
    void showWaitingPages();
    // Lets the page writer catch up, so memory holds only a few pages; bounded.
    void waitForWriter();
    void updateButtons();
    void makePipeline();

    QString serverAddress;
    QString patientID;
    QString httpStr;
    std::unique_ptr<platform::ScannerSource> Twain;
    std::optional<QImage> ScanImage;
    int pageIndex = 1;

    // While a scan runs the driver object is kept, however often the window is left meanwhile;
    // a release asked for then happens once the scan has returned.
    bool scanning_ = false;
    bool releasePending_ = false;

    std::unique_ptr<KeptPages> kept_;
    std::unique_ptr<UploadPipeline> pipeline_;
    int inFlight_ = 0;
    BatchReport batch_;
    bool batchOpen_ = false;
    qint64 scanStartMs_ = 0;
    bool stopFeeder_ = false;
    bool sending_ = false;
    QWidget* PanelNotSent;
    QLabel* LabelNotSent;
    QPushButton* ButtonSendAgain;
    QLabel* Label2;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QLabel* Label1;
    QStatusBar* StatusBar1;
    QLabel* panels_[3];
    QPlainTextEdit* Memo1;
};

} // namespace scanner
