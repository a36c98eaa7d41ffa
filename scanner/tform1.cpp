#include "tform1.h"

#include "blankpage.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace scanner {

namespace {
const QString kCaption = QStringLiteral("Orivex Scanner v2.5");
const QString kFileNameLabel = QStringLiteral("&Filename:");
const QString kFileNameHint = QStringLiteral("Enter a filename here");
const QString kScan = QStringLiteral("&Scan");
const QString kPatientDetails = QStringLiteral("Patient Details here");
const QString kPatientId = QStringLiteral("Patient ID: ");
const QString kTwainNotInstalled = QStringLiteral("Twain is not installed.");
const QString kNoPatient = QStringLiteral(
    "No patient was given, so scanned pages cannot be filed. Orivex starts the Document Scanner for the "
    "patient that is open, with the server, the patient id and the scheme on its command line "
    "(ovScanner SERVER PATIENT-ID http).");
const QString kPromptCaption = QStringLiteral("Orivex Scanner");
const QString kPromptText = QStringLiteral("Enter a file name");
const QString kCancelled = QStringLiteral("Scan ended: no file name");
const QString kBlankSkipped = QStringLiteral("Blank page skipped");
constexpr int kClientWidth = 522;
constexpr int kClientHeight = 58;
// The row that offers the patient's kept pages, shown only while there are some.
constexpr int kNotSentRowHeight = 28;
constexpr int kStatusBarHeight = 19;
// How long the feeder waits at most for the page writer before it reads on.
constexpr int kWriterWaitMs = 60'000;
constexpr int kFileNameLength = 40;
constexpr int kPanelWidths[] = {150, 300, 50};
} // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    // Message and error boxes carry the application's display name: the window's caption.
    QGuiApplication::setApplicationDisplayName(kCaption);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);

    Label2 = new QLabel(kFileNameLabel, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 11, 52, 16);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(62, 8, 200, 21);
    Edit1->setMaxLength(kFileNameLength);
    Edit1->setPlaceholderText(kFileNameHint);
    Edit1->installEventFilter(this);
    // The label names the box for a screen reader; Alt+F comes back to it.
    Label2->setBuddy(Edit1);
    Edit1->setAccessibleDescription(kFileNameHint);
    // The limit is on typing only: a longer name given at the prompt stands in full, and the
    // limit comes back down as the user shortens it.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit1->setMaxLength(std::max<int>(kFileNameLength, static_cast<int>(text.size())));
    });

    Button1 = new QPushButton(kScan, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(270, 6, 75, 25);
    // Return presses the focused button, as Enter does on Windows.
    Button1->setAutoDefault(true);

    Label1 = new QLabel(kPatientDetails, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(352, 11, 162, 16);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1.Panels[%1]").arg(i));
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar1->addWidget(panels_[i]);
    }

    // Collects the server's replies; never shown.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();

    PanelNotSent = new QWidget(this);
    PanelNotSent->setObjectName(QStringLiteral("PanelNotSent"));
    PanelNotSent->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kNotSentRowHeight);
    LabelNotSent = new QLabel(PanelNotSent);
    LabelNotSent->setObjectName(QStringLiteral("LabelNotSent"));
    LabelNotSent->setGeometry(8, 5, 420, 16);
    ButtonSendAgain = new QPushButton(kSendAgain, PanelNotSent);
    ButtonSendAgain->setObjectName(QStringLiteral("ButtonSendAgain"));
    ButtonSendAgain->setGeometry(kClientWidth - 8 - 80, 1, 80, 25);
    ButtonSendAgain->setAutoDefault(true);
    PanelNotSent->hide();

    connect(Button1, &QPushButton::clicked, this, platform::guarded(this, &TForm1::Button1Click));
    connect(ButtonSendAgain, &QPushButton::clicked, this,
            platform::guarded(this, &TForm1::ButtonSendAgainClick));
    FormCreate(arguments);
}

TForm1::~TForm1() {
    // Whatever is still on its way is kept for "Send Again".
    if (pipeline_)
        pipeline_->disconnect(this);
    pipeline_.reset();
}

void TForm1::FormCreate(const QStringList& arguments) {
    const Arguments parsed = Arguments::fromCommandLine(arguments);
    serverAddress = parsed.serverAddress;
    patientID = parsed.patientID;
    httpStr = parsed.httpStr;
    kept_ = std::make_unique<KeptPages>(patientID);
    makePipeline();
    pageIndex = 1;
    Label1->setText(kPatientId + patientID);
    panels_[1]->setText(serverAddress);
    panels_[2]->setText(httpStr);
    showWaitingPages();
}

void TForm1::makePipeline() {
    pipeline_ = std::make_unique<UploadPipeline>(Arguments{serverAddress, patientID, httpStr}, *kept_);
    // Writing runs ahead of sending; the status follows the page being sent.
    connect(pipeline_.get(), &UploadPipeline::stageChanged, this, [this](int, const QString& text) {
        if (text == kSendingTheFile)
            sending_ = true;
        if (text == kSendingTheFile || !sending_)
            setStatus(text);
    });
    connect(pipeline_.get(), &UploadPipeline::pageFinished, this,
            platform::guarded([this](const PageOutcome& outcome) { pageFinished(outcome); }));
}

void TForm1::FormActivate() {
    Edit1->setFocus();
}

void TForm1::warnWithoutPatient() {
    if (patientID.isEmpty())
        platform::dialogs().showMessage(kNoPatient);
}

void TForm1::FormDeactivate() {
    releaseTwain();
}

void TForm1::FormClose() {
    releaseTwain();
    if (inFlight_ == 0)
        return;
    // Pages still on their way are not waited for: they are kept and offered next time.
    const qsizetype before = kept_->pages().size();
    pipeline_->disconnect(this);
    pipeline_.reset();
    inFlight_ = 0;
    batchOpen_ = false;
    BatchReport report;
    report.notSent = static_cast<int>(kept_->pages().size() - before);
    report.keptFolder = kept_->folder();
    makePipeline();
    showWaitingPages();
    if (report.notSent > 0)
        platform::dialogs().showMessage(batchMessage(report));
}

void TForm1::Button1Click() {
    StartScan();
}

bool TForm1::Edit1KeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    platform::guard([this] { StartScan(); });
    return true;
}

void TForm1::releaseTwain() {
    if (scanning_)
        releasePending_ = true;
    else
        Twain.reset();
}

void TForm1::StartScan() {
    // A second scan cannot start from inside the first one's dialogs, nor before the pages
    // of the last one are sent.
    if (scanning_ || inFlight_ > 0)
        return;
    // Pages without a patient would land in no patient's store.
    if (patientID.isEmpty()) {
        platform::dialogs().showMessage(kNoPatient);
        return;
    }
    if (!ScanImage)
        ScanImage.emplace();
    pageIndex = 1;
    if (!Twain)
        Twain = platform::makeScannerSource();
    struct Scanning {
        TForm1& form;
        ~Scanning() {
            form.scanning_ = false;
            if (std::exchange(form.releasePending_, false))
                form.releaseTwain();
            form.updateButtons();
            if (form.inFlight_ == 0)
                platform::guard([this] { form.finishBatch(); });
        }
    };
    scanning_ = true;
    batch_ = BatchReport{};
    batch_.keptFolder = kept_->folder();
    batchOpen_ = true;
    stopFeeder_ = false;
    scanStartMs_ = QDateTime::currentMSecsSinceEpoch();
    pipeline_->beginBatch();
    updateButtons();
    const Scanning scanning{*this};
    if (!Twain->loadSourceManager()) {
        platform::dialogs().showMessage(kTwainNotInstalled);
        return;
    }
    const auto source = Twain->selectSource();
    if (!source)
        return;
    Twain->acquire(*source, [this](int index, const QImage& image, bool& cancel) {
        platform::guard([&] { TwainAcquire(index, image, cancel); });
    });
}

void TForm1::TwainAcquire(int, const QImage& image, bool& cancel) {
    cancel = stopFeeder_;
    if (cancel)
        return;
    // A read that ended at once is no page: nothing goes to the server and it takes no number.
    if (image.isNull()) {
        ++batch_.emptyPages;
        return;
    }
    const platform::ScannerSource::Choices choices = Twain->choices();
    batch_.automaticSource = choices.automaticSource;
    // A blank page (a duplex feeder's empty back) is not sent and takes no number.
    if (choices.skipBlankPages && isBlankPage(image)) {
        ++batch_.blankSkipped;
        setStatus(kBlankSkipped);
        return;
    }
    ScanImage = image;
    if (UploadPage(pageIndex))
        ++pageIndex;
    cancel = stopFeeder_ || pipeline_->writeFailed();
}

bool TForm1::UploadPage(int page) {
    // While an earlier page is being sent the status stays with it.
    if (!sending_)
        setStatus(kSavingFile);
    // The name is asked for until one is given; it then stands in the box for later pages.
    // Cancelling the prompt ends the scan.
    while (Edit1->text().isEmpty()) {
        const std::optional<QString> answer = platform::dialogs().inputText(kPromptCaption, kPromptText, {});
        if (!answer) {
            stopFeeder_ = true;
            setStatus(kCancelled);
            return false;
        }
        // setText would cut the answer at the typing limit and so upload under another name.
        Edit1->setMaxLength(std::max<int>(kFileNameLength, static_cast<int>(answer->size())));
        Edit1->setText(*answer);
    }
    const QString fileName = Edit1->text();
    if (!ScanImage)
        return false;
    const QDateTime now = platform::clock().now();
    PageJob job;
    job.page = page;
    job.uploadName = uploadName(fileName, page, now);
    job.temporaryName = temporaryFileName(page, now);
    job.key = pageKey(scanStartMs_, page);
    // The page goes on with the job; the window keeps no copy, so memory holds few pages.
    job.image = std::exchange(*ScanImage, QImage());
    pipeline_->add(std::move(job));
    ++inFlight_;
    updateButtons();
    waitForWriter();
    return true;
}

void TForm1::waitForWriter() {
    QElapsedTimer waited;
    waited.start();
    while (pipeline_->unwritten() > 1 && waited.elapsed() < kWriterWaitMs) {
        QEventLoop loop;
        connect(pipeline_.get(), &UploadPipeline::pageWritten, &loop, &QEventLoop::quit);
        // The page may have been written before the loop started listening.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TForm1::pageFinished(const PageOutcome& outcome) {
    --inFlight_;
    sending_ = false;
    switch (outcome.result) {
    case PageOutcome::Sent:
        ++batch_.sent;
        Memo1->appendPlainText(QString::fromUtf8(outcome.reply));
        break;
    case PageOutcome::Kept:
        ++batch_.notSent;
        if (batch_.firstFailure.isEmpty()) {
            batch_.firstFailure = outcome.reason;
            batch_.statusFailure = outcome.statusFailure;
        }
        break;
    case PageOutcome::NotSaved:
        if (batch_.notSaved.isEmpty())
            batch_.notSaved = QStringLiteral("Page %1 could not be saved on this computer: %2")
                                  .arg(outcome.page)
                                  .arg(outcome.reason);
        stopFeeder_ = true;
        break;
    }
    if (inFlight_ == 0 && !scanning_) {
        updateButtons();
        finishBatch();
    }
}

void TForm1::finishBatch() {
    if (!std::exchange(batchOpen_, false))
        return;
    const BatchReport report = batch_;
    const bool failed = report.notSent > 0 || !report.notSaved.isEmpty();
    if (report.sent + report.notSent + report.emptyPages + report.blankSkipped == 0 && !failed)
        return; // nothing was read
    setStatus(endStatus(report));
    showWaitingPages();
    const QString message = batchMessage(report);
    if (message.isEmpty())
        return;
    // No answer at all, or nothing written, is an error; an error status is the server's word.
    if ((report.notSent > 0 && !report.statusFailure) || !report.notSaved.isEmpty())
        platform::dialogs().showError(message);
    else
        platform::dialogs().showMessage(message);
}

void TForm1::ButtonSendAgainClick() {
    if (scanning_ || inFlight_ > 0)
        return;
    const QList<KeptPage> pages = kept_->pages();
    batch_ = BatchReport{};
    batch_.keptFolder = kept_->folder();
    batchOpen_ = !pages.isEmpty();
    inFlight_ += static_cast<int>(pages.size());
    updateButtons();
    pipeline_->sendAgain(pages);
    showWaitingPages();
}

void TForm1::showWaitingPages() {
    const qsizetype waiting = kept_->pages().size();
    PanelNotSent->setVisible(waiting > 0);
    if (waiting > 0) {
        LabelNotSent->setText(waitingText(static_cast<int>(waiting)));
        ButtonSendAgain->setAccessibleDescription(LabelNotSent->text());
    }
    const int height = kClientHeight + (waiting > 0 ? kNotSentRowHeight : 0);
    setFixedSize(kClientWidth, height);
    StatusBar1->setGeometry(0, height - kStatusBarHeight, kClientWidth, kStatusBarHeight);
}

void TForm1::updateButtons() {
    const bool idle = !scanning_ && inFlight_ == 0;
    Button1->setEnabled(idle);
    ButtonSendAgain->setEnabled(idle);
}

QString TForm1::GetTempDirectory() {
    return pipeline_->GetTempDirectory();
}

void TForm1::setStatus(const QString& text) {
    panels_[0]->setText(text);
    // The page's work runs without returning to the event loop; show each step as it starts.
    panels_[0]->repaint();
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            platform::guard([this] { FormActivate(); });
        else
            platform::guard([this] { FormDeactivate(); });
    }
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    platform::guard([this] { FormClose(); });
    QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1KeyDown(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

} // namespace scanner
