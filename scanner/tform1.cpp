#include "tform1.h"

#include "platform/dialogs.h"
#include "platform/guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace scanner {

namespace {
const QString kCaption = QStringLiteral("Orivex Scanner v2.5");
const QString kFileNameLabel = QStringLiteral("Filename:");
const QString kFileNameHint = QStringLiteral("Enter a filename here");
const QString kScan = QStringLiteral("Scan");
const QString kPatientDetails = QStringLiteral("Patient Details here");
const QString kPatientId = QStringLiteral("Patient ID: ");
const QString kTwainNotInstalled = QStringLiteral("Twain is not installed.");
const QString kPromptCaption = QStringLiteral("Orivex Scanner");
const QString kPromptText = QStringLiteral("Enter a file name");
constexpr int kClientWidth = 522;
constexpr int kClientHeight = 58;
constexpr int kFileNameLength = 40;
constexpr int kPanelWidths[] = {150, 300, 50};
} // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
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
    // The limit is on typing only: a longer name given at the prompt stands in full, and the
    // limit comes back down as the user shortens it.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit1->setMaxLength(std::max<int>(kFileNameLength, static_cast<int>(text.size())));
    });

    Button1 = new QPushButton(kScan, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(270, 6, 75, 25);

    Label1 = new QLabel(kPatientDetails, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(352, 11, 162, 16);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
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

    connect(Button1, &QPushButton::clicked, this, [this] { platform::guard([this] { Button1Click(); }); });
    FormCreate(arguments);
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(const QStringList& arguments) {
    const Arguments parsed = Arguments::fromCommandLine(arguments);
    serverAddress = parsed.serverAddress;
    patientID = parsed.patientID;
    httpStr = parsed.httpStr;
    uploader_ = std::make_unique<PageUploader>(parsed);
    pageIndex = 1;
    Label1->setText(kPatientId + patientID);
    panels_[1]->setText(serverAddress);
    panels_[2]->setText(httpStr);
}

void TForm1::FormActivate() {
    Edit1->setFocus();
}

void TForm1::FormDeactivate() {
    releaseTwain();
}

void TForm1::FormClose() {
    releaseTwain();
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
    // A second scan cannot start from inside the first one's dialogs.
    if (scanning_)
        return;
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
        }
    };
    scanning_ = true;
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
    cancel = false;
    ScanImage = image;
    // A page whose sending failed keeps its number, so the next page neither reuses its name
    // nor overwrites its file, which stays for the user.
    struct NextPage {
        int& index;
        ~NextPage() { ++index; }
    } nextPage{pageIndex};
    UploadPage(pageIndex);
}

void TForm1::UploadPage(int page) {
    setStatus(kSavingFile);
    // The name is asked for until one is given; it then stands in the box for later pages.
    while (Edit1->text().isEmpty()) {
        const QString answer =
            platform::dialogs().inputText(kPromptCaption, kPromptText, {}).value_or(QString());
        // setText would cut the answer at the typing limit and so upload under another name.
        Edit1->setMaxLength(std::max<int>(kFileNameLength, static_cast<int>(answer.size())));
        Edit1->setText(answer);
    }
    const QString fileName = Edit1->text();
    if (!ScanImage)
        return;
    uploader_->upload(*ScanImage, page, fileName,
                      {[this](const QString& text) { setStatus(text); },
                       [this](const QByteArray& body) { Memo1->appendPlainText(QString::fromUtf8(body)); }});
}

QString TForm1::GetTempDirectory() {
    return uploader_->GetTempDirectory();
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
