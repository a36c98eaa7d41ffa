/*
 * Shows the device's source, mode and resolution choices, sends each change to the SaneDevice at
 * once, and runs a scan when Scan is pressed. The scan goes through scanPages with two callbacks.
 * One counts each page and passes it to the handler. The other moves the progress bar and lets the
 * event loop run at most once every kEventsEveryMs, so that Cancel can be clicked. setReading
 * brackets every scan, and reject becomes a cancel request while a scan runs. The dialog accepts
 * only when pages arrived and the user did not cancel; otherwise a status line says why it stayed
 * open.
 */
#include "platform/scandialog.h"

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/sane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
const QString kReady = QStringLiteral("Put the paper in and press Scan.");
const QString kReading = QStringLiteral("Reading page %1...");
const QString kCancelled = QStringLiteral("Scanning was cancelled.");
const QString kFeederEmpty = QStringLiteral("The document feeder is empty.");
const QString kNothingScanned = QStringLiteral("Nothing was scanned.");
// How often the dialog answers the user while a page is read.
constexpr qint64 kEventsEveryMs = 40;

// A non-editable box selects current only when an item matches it; otherwise the first item stays
// selected, and a box with no items stays empty.
QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& items, const QString& current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentText(current);
    return box;
}
} // namespace

ScanDialog::ScanDialog(SaneDevice& device, int source, const QString& title,
                       ScannerSource::PageAcquired onPage, QWidget* parent)
    : QDialog(parent ? parent : dialogParent()), device_(device), source_(source),
      onPage_(std::move(onPage)) {
    setObjectName(QStringLiteral("ScanDialog"));
    setWindowTitle(title);
    setModal(true);

    sourceBox_ = choiceBox(this, "sourceBox", device.sourceChoices(), device.settings().source);
    modeBox_ = choiceBox(this, "modeBox", device.modes(), device.mode());
    resolutionBox_ = choiceBox(this, "resolutionBox", {}, {});
    // This must run before the form loop below, which hides boxes that have no items.
    fillResolutions();

    skipBlankBox_ = new QCheckBox(QStringLiteral("Skip &blank pages"), this);
    skipBlankBox_->setObjectName(QStringLiteral("skipBlankBox"));
    // A device with no remembered choice starts with the box unticked.
    skipBlankBox_->setChecked(rememberedSettings(device.name()).skipBlank.value_or(false));

    auto* form = new QFormLayout;
    // Only what the device offers is shown.
    for (auto [label, box] : {std::pair{QStringLiteral("S&ource:"), sourceBox_},
                              {QStringLiteral("&Mode:"), modeBox_},
                              {QStringLiteral("&Resolution:"), resolutionBox_}}) {
        // A box the device gives no choices for, such as an empty resolution list, gets no row and
        // is hidden.
        if (box->count() > 0)
            form->addRow(label, box);
        else
            box->hide();
    }

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    // Per mille, so showProgress can show a fraction of a page without floating point.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    status_ = new QLabel(kReady, this);
    status_->setObjectName(QStringLiteral("statusLabel"));

    auto* buttons = new QDialogButtonBox(this);
    scanButton_ = buttons->addButton(QStringLiteral("&Scan"), QDialogButtonBox::ActionRole);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setDefault(true);
    closeButton_ = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    closeButton_->setObjectName(QStringLiteral("closeButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(skipBlankBox_);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    // Errors from scan are rethrown after the status is reset, and they reach guard here.
    connect(scanButton_, &QPushButton::clicked, this, [this] { guard([this] { scan(); }); });
    connect(closeButton_, &QPushButton::clicked, this, &ScanDialog::reject);
    // Source and mode can change the resolutions on offer, so they reach the device at once.
    connect(sourceBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        guard([&] {
            // Only the source is sent; fillResolutions then reads back the device's resolution
            // list and current value.
            device_.apply({.source = text, .mode = {}, .resolution = 0, .skipBlank = {}});
            fillResolutions();
        });
    });
    connect(modeBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        guard([&] {
            device_.apply({.source = {}, .mode = text, .resolution = 0, .skipBlank = {}});
            fillResolutions();
        });
    });
}

void ScanDialog::fillResolutions() {
    // Read before clear: with the current value at 300 and a list of 150, 300 and 600, index 1 is
    // selected; a value not in the list leaves the first entry selected.
    const int current = device_.resolution();
    resolutionBox_->clear();
    for (int dpi : device_.resolutions()) {
        resolutionBox_->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
        if (dpi == current)
            resolutionBox_->setCurrentIndex(resolutionBox_->count() - 1);
    }
}

bool ScanDialog::skipBlankPages() const {
    return skipBlankBox_->isChecked();
}

void ScanDialog::reject() {
    // Escape and Close both arrive here; the flag makes the next showProgress return false, which
    // scanPages takes as the order to stop.
    if (reading_) {
        cancelRequested_ = true;
        return;
    }
    QDialog::reject();
}

void ScanDialog::setReading(bool reading) {
    reading_ = reading;
    for (QWidget* control : {static_cast<QWidget*>(sourceBox_), static_cast<QWidget*>(modeBox_),
                             static_cast<QWidget*>(resolutionBox_), static_cast<QWidget*>(skipBlankBox_),
                             static_cast<QWidget*>(scanButton_)})
        control->setEnabled(!reading);
    closeButton_->setText(reading ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    if (reading) {
        // Cleared at each start so that a cancel from an earlier scan does not stop this one.
        cancelRequested_ = false;
        progress_->setRange(0, 1000);
        progress_->setValue(0);
        // The page number counts pages across all scans in this dialog: with 3 pages already
        // delivered, it shows "Reading page 4...".
        status_->setText(kReading.arg(delivered_ + 1));
        sinceEvents_.start();
    }
}

bool ScanDialog::showProgress(qint64 done, qint64 total) {
    // The bar and the event loop are updated only after at least 40 ms, so that progress calls do
    // not spend their time redrawing.
    if (sinceEvents_.elapsed() >= kEventsEveryMs) {
        if (total > 0) {
            progress_->setRange(0, 1000);
            // For example, 512 bytes of 2048 gives 250, a quarter of the bar; the product is
            // computed in qint64.
            progress_->setValue(static_cast<int>(done * 1000 / total));
        } else {
            // An unknown total turns the bar into a busy indicator.
            progress_->setRange(0, 0);
        }
        status_->setText(kReading.arg(delivered_ + 1));
        // Lets a Cancel click reach reject while the read is still running.
        QCoreApplication::processEvents();
        sinceEvents_.restart();
    }
    return !cancelRequested_;
}

void ScanDialog::scan() {
    device_.apply({.source = sourceBox_->currentText(),
                   .mode = modeBox_->currentText(),
                   .resolution = resolutionBox_->currentData().toInt(),
                   .skipBlank = {}});
    // The stored settings are what the device reports after apply, plus the tick box, which the
    // device does not hold.
    ScanSettings used = device_.settings();
    used.skipBlank = skipBlankBox_->isChecked();
    rememberSettings(device_.name(), used);
    struct Reading {
        ScanDialog& dialog;
        // The destructor restores the controls when scanPages returns and also when it throws.
        ~Reading() { dialog.setReading(false); }
    };
    setReading(true);
    const Reading reading{*this};
    int pages = 0;
    try {
        pages = scanPages(
            device_, source_,
            [this](int source, const QImage& page, bool& cancel) {
                // Counted before the handler runs, so the next "Reading page" label shows the next
                // number.
                ++delivered_;
                progress_->setValue(progress_->maximum());
                // The handler's cancel flag only stops the feeder, and cancelRequested_ stays
                // false, so pages read up to that point still close the dialog through accept.
                onPage_(source, page, cancel);
            },
            [this](qint64 done, qint64 total) { return showProgress(done, total); });
    } catch (...) {
        // The caller tells the reason; the dialog no longer claims to be reading.
        progress_->setValue(0);
        status_->setText(kReady);
        throw;
    }
    // The dialog closes only if pages arrived and the user did not cancel.
    if (pages > 0 && !cancelRequested_) {
        accept();
        return;
    }
    // A user cancel is reported first; otherwise an empty result means an empty feeder when the
    // feeder is the selected source.
    status_->setText(cancelRequested_           ? kCancelled
                     : device_.feederSelected() ? kFeederEmpty
                                                : kNothingScanned);
}

} // namespace platform
