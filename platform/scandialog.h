#pragma once

#include "platform/scanner.h"

#include <QDialog>
#include <QElapsedTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

class SaneDevice;

// A source's own dialog: source, mode and resolution from the device's options, Scan, and
// progress while a page is read. Every page goes to the handler as it is read; the dialog
// closes after a scan that delivered pages and stays open after an empty feeder or an error.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    ScanDialog(SaneDevice& device, int source, const QString& title, ScannerSource::PageAcquired onPage,
               QWidget* parent = nullptr);

    int pagesDelivered() const { return delivered_; }
    // "Skip blank pages" as ticked.
    bool skipBlankPages() const;

protected:
    // Closing while a page is read cancels the page instead.
    void reject() override;

private:
    void fillResolutions();
    void scan();
    bool showProgress(qint64 done, qint64 total);
    void setReading(bool reading);

    SaneDevice& device_;
    const int source_;
    const ScannerSource::PageAcquired onPage_;
    QComboBox* sourceBox_;
    QComboBox* modeBox_;
    QComboBox* resolutionBox_;
    QCheckBox* skipBlankBox_;
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* scanButton_;
    QPushButton* closeButton_;
    bool reading_ = false;
    bool cancelRequested_ = false;
    int delivered_ = 0;
    QElapsedTimer sinceEvents_;
};

} // namespace platform
