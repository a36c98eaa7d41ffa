#include "ui/mainform.h"

#include "ui/pagecontrol.h"

#include "platform/guard.h"
#include "platform/printers.h"
#include "platform/processend.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace clienttools {

namespace {
const QString kCaption = QStringLiteral("Orivex Client Tools");
const QString kVersion = QStringLiteral("v4.28");
constexpr int kClientWidth = 570;
constexpr int kClientHeight = 490;

// Wine's Tahoma has the same metrics as the face the window was laid out for; it is used
// when no font called Tahoma is installed. Without either, fontconfig substitutes. Only its
// regular face: Wine's bold face draws no heavier than the regular one, so the bold title and
// buttons are drawn with the regular face emboldened, which does look bold.
const char* const kMetricTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

void provideTahoma() {
    static bool looked = false;
    if (looked)
        return;
    looked = true;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    QFontDatabase::addApplicationFont(QString::fromLatin1(kMetricTahomaFile));
}

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

TForm1::TForm1(const QStringList& args, QWidget* parent) : TForm1(startRun(args), parent) {}

TForm1::TForm1(const ClientToolsRun& run, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ClientToolsRun(run) {
    setObjectName(QStringLiteral("Form1"));
    buildWindow();
}

void TForm1::buildWindow() {
    setWindowTitle(kCaption);
    setFixedSize(kClientWidth, kClientHeight);
    provideTahoma();
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildHeader();
    // Its four tabs fit one row at this width; like the inner page control, it would wrap.
    PageControl1 = named(new WrappingTabWidget(this), "PageControl1");
    TabSheetPrinters = named(new QWidget, "TabSheetPrinters");
    TabSheetConfig = named(new QWidget, "TabSheet2");
    TabSheetImaging = named(new QWidget, "TabSheetImaging");
    TabSheetChoose = named(new QWidget, "TabSheet19");
    PageControl1->addTab(TabSheetPrinters, QStringLiteral("Printers"));
    PageControl1->addTab(TabSheetConfig, QStringLiteral("Config"));
    PageControl1->addTab(TabSheetImaging, QStringLiteral("Imaging"));
    PageControl1->addTab(TabSheetChoose, QStringLiteral("Choose Imaging System"));
    buildPrintersPage(TabSheetPrinters);
    buildConfigPage(TabSheetConfig);
    buildImagingPage(TabSheetImaging);
    buildChoosePage(TabSheetChoose);
    layout->addWidget(PageControl1, 1);
    connect(ColorButton1, &QPushButton::clicked, this, platform::guarded(this, &TForm1::ColorButton1Click));

    // What the run has shown so far.
    Label3->setText(label3Text);
    Label4->setText(label4Text);
    for (const QString& line : std::as_const(memoLines))
        Memo1->appendPlainText(line);
    memoLines.clear();
    if (storedShown) {
        LabelApptDefault->setText(apptPrinter);
        LabelReceiptDefault->setText(receiptPrinter);
        // Showing the stored type is not a change by the user and writes nothing.
        const QSignalBlocker quietAppt(ComboBoxApptType);
        const QSignalBlocker quietReceipt(ComboBoxReceiptType);
        ComboBoxApptType->setCurrentText(apptType);
        ComboBoxReceiptType->setCurrentText(receiptType);
    }
    PageControl1->setCurrentIndex(currentPage);
    for (const QString& shortKey : std::as_const(imagingButtons))
        addImagingButton(shortKey);
    if (printersListed)
        listPrinters();
    if (!printAddress.isEmpty())
        platform::guard([this] { showPrintPage(printAddress); });
    // Return presses the focused button, as Enter does on Windows.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    giveInitialFocus();
}

void TForm1::giveInitialFocus() {
    // The keyboard starts where this run needs the user: a print ends with DONE, an imaging
    // choice on its first system, the settings on the printer list (DONE, first in the chain,
    // would end the program at a press of Space).
    QWidget* first = ListBoxPrinters;
    if (!printAddress.isEmpty())
        first = ColorButton1;
    else if (auto* button = FlowPanel1->findChild<QPushButton*>(); button && !imagingButtons.isEmpty())
        first = button;
    first->setFocus(Qt::OtherFocusReason);
}

void TForm1::addMemoLine(const QString& line) {
    Memo1->appendPlainText(line);
}

void TForm1::showLabel3(const QString& text) {
    Label3->setText(text);
}

void TForm1::showLabel4(const QString& text) {
    Label4->setText(text);
}

void TForm1::showPage(int index) {
    PageControl1->setCurrentIndex(index);
}

TForm1::~TForm1() {
    // Destroying a focused field sends it a focus-out; no handler may run by then.
    disconnect(focusWatch);
    for (QObject* hook : hooks)
        delete hook;
    endPrinterListing();
}

void TForm1::buildHeader() {
    auto* header = named(new QWidget(this), "PanelHeader");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    auto* title = named(new QLabel(kCaption, header), "LabelTitle");
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* version = named(new QLabel(kVersion, header), "LabelVersion");
    version->setAlignment(Qt::AlignBottom);
    auto* status = new QVBoxLayout;
    Label3 = named(new QLabel(QStringLiteral("---"), header), "Label3");
    Label4 = named(new QLabel(QStringLiteral("---"), header), "Label4");
    status->addWidget(Label3);
    status->addWidget(Label4);
    ColorButton1 = named(new QPushButton(QStringLiteral("DONE"), header), "ColorButton1");
    QFont doneFont(QStringLiteral("Tahoma"));
    doneFont.setPixelSize(19);
    doneFont.setBold(true);
    ColorButton1->setFont(doneFont);
    ColorButton1->setMinimumSize(90, 36);
    ColorButton1->setAccessibleDescription(
        QStringLiteral("Puts back the default printer and page set-up and ends Client Tools"));
    row->addWidget(title);
    row->addWidget(version, 0, Qt::AlignBottom);
    row->addSpacing(12);
    row->addLayout(status);
    row->addStretch(1);
    row->addWidget(ColorButton1);
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void TForm1::ColorButton1Click() {
    resetProgram();
}

void TForm1::closeEvent(QCloseEvent* event) {
    platform::guard([this] { resetProgram(); });
    event->accept();
}

void TForm1::endOnRequest() {
    platform::guard([this] { resetProgram(); });
    // Asked to end by the system: end even when restoring failed; the next start undoes a
    // switch that was left (platform/printerswitch.h).
    platform::processEnd().exit(0);
}

} // namespace clienttools
