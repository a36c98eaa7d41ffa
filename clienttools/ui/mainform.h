#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace clienttools {

// The one window of Client Tools: settings window, print view and imaging choice. Its
// creation runs the start-up sequence, including the action of this run.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // arguments: the process's arguments, the program's own path first.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up, in its nine steps; runs inside the error guard.
    void FormCreate();
    void ProcessActionFile();
    // Restores what a print changed, logs and ends the process.
    void resetProgram();
    void ColorButton1Click();

    // Printing (printing/): the print action of an action file and what it changes and restores.
    void printAction(const QString& type, const QString& patientId, const QString& docsFolder);
    void SetDefaultPrinter(const QString& name);
    QString CurrentDefaultPrinter();
    void setIE();
    void resetIE();
    void PrintLoadedPage();
    void WebBrowser1NavigateComplete2();
    void ColorButton2Click();

    // The imaging launcher (imaging/).
    void RunImagingAction();
    void LoadImagingSystem(const QString& shortKey, int index, int lastIndex);
    void ImagingButtonClick(QObject* sender);

    // Fields set during start-up.
    QStringList arguments;
    QString serverIP;
    QString clientIP;
    QString iniFileName;
    QString apptPrinter;
    QString receiptPrinter;
    QString apptType;
    QString receiptType;
    QString wordLoc;
    QString docsLoc;
    QStringList systemShortNames;
    QStringList systemLongNames;
    // Printing state (printing/).
    QString printType;
    QString oldPrinter;
    QString oldHeader;
    QString oldFooter;
    QString oldMarginBottom;
    QString oldMarginTop;
    QString oldMarginLeft;
    QString oldMarginRight;

    // Components reached by the rules; every component also carries its name as objectName.
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* ColorButton1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetPrinters = nullptr;
    QWidget* TabSheetConfig = nullptr;
    QWidget* TabSheetImaging = nullptr;
    QWidget* TabSheetChoose = nullptr;
    QListWidget* ListBoxPrinters = nullptr;
    QLabel* LabelApptDefault = nullptr;
    QLabel* LabelReceiptDefault = nullptr;
    QComboBox* ComboBoxApptType = nullptr;
    QComboBox* ComboBoxReceiptType = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* FlowPanel1 = nullptr;
    // The lower part of page "Printers" that holds the print view.
    QWidget* PanelBrowser = nullptr;
    QPushButton* ColorButton2 = nullptr;
    // The print view inside PanelBrowser, made on first use so that runs that never print
    // do not load the web engine (printing/).
    QWidget* WebBrowser1 = nullptr;

private:
    void buildHeader();
    // Each page is built in its own file.
    void buildPrintersPage(QWidget* page);
    void buildConfigPage(QWidget* page);
    void buildImagingPage(QWidget* page);
    void buildChoosePage(QWidget* page);
};

} // namespace clienttools
