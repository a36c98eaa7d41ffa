/*
 * Builds and runs the UDA report window. A left panel holds the contract, performer, year and
 * month lists. The chart sits over a figures grid with the forecast panel beside them. Three
 * layers share one grid cell: the report, the claims-of-the-day overlay and the practice view, and
 * the handlers show one at a time. FormCreate must be called after construction: it takes the
 * single-instance lock, opens the database and fills the lists while starting_ holds back
 * refreshes, then draws once. Each list change goes to RefreshReport, which draws only when the
 * ReportKey differs from shown_, and every statement passes through sent(), which records it.
 */
#include "udatracker/app/mainform.h"

#include "platform/busycursor.h"
#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/guard.h"
#include "platform/inifile.h"
#include "platform/processend.h"
#include "platform/singleinstance.h"
#include "udatracker/app/filters.h"
#include "udatracker/app/forecastpanel.h"
#include "udatracker/report/chart.h"
#include "udatracker/report/export.h"
#include "udatracker/report/figures.h"
#include "udatracker/report/forecast.h"
#include "udatracker/report/statements.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace udatracker {

namespace {

// The legend explains the chart's four series names to the user.
const QString kLegendText =
    QStringLiteral("<b>claimed =</b><br>Total UDAs for claims sent<br><br>"
                   "<b>confirmed = </b><br>UDAs paid on schedule (green claims)<br><br>"
                   "<b>expected =</b><br>UDAs for DAILY responses received (blue claims)<br><br>"
                   "<b>noreply = </b><br>UDAs for claims with no response");
// This is shown in both target labels until the first report sets them.
const QString kEmptyTarget = QStringLiteral("00000");
const QString kChartTitle = QStringLiteral("UDAs completed in ");
const QString kExportCsvText = QStringLiteral("Export figures as CSV...");
const QString kExportPngText = QStringLiteral("Save chart as PNG...");

constexpr int kLeftPanelWidth = 153;
constexpr int kGridRowsShown = 6; // half a year of the year view at the start size
// The splitter's children cannot collapse, so this height keeps both the chart and the grid
// visible.
constexpr int kSplitterMinimum = 20;
// These extra pixels go on top of each header's text width in FitColumnsToHeaders.
constexpr int kFitPadding = 15;

// The object name is what the window stylesheet's selectors, such as #Rectangle1, match.
QFrame* box(const char* name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// This returns the same pointer, so a widget can be made and named in one expression.
// connectHandlers finds the export actions by these names.
template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Replaces a list's items without its change handler firing, leaving nothing selected, so
// that choosing an item afterwards fires it as the user's choice would.
void replaceItems(QComboBox* combo, const QStringList& items) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

} // namespace

// PgConnection1 has to exist before the datasets that use it. buildWindow must run before
// connectHandlers, which connects to the widgets it creates.
TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    PgConnection1.setBusyHook(platform::showBusyCursor);
    PgQueryConfig = named(new platform::Dataset(PgConnection1, this), "PgQueryConfig");
    PgQueryFigures = named(new platform::Dataset(PgConnection1, this), "PgQueryFigures");
    PgQueryDetail = named(new platform::Dataset(PgConnection1, this), "PgQueryDetail");
    buildWindow();
    connectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow() {
    setWindowTitle(kWindowCaption);
    // This start size is read back through height() below to divide the splitter between chart and
    // grid.
    resize(1100, 700);
    setStyleSheet(
        QStringLiteral("#Rectangle3 { background: #F0F0F0; }"
                       "#Rectangle1, #Rectangle2, #Rectangle4 { background: #008DBC; border-radius: 4px; }"
                       "#Rectangle1 QLabel, #Rectangle2 QLabel, #Rectangle4 QLabel { color: white; }"
                       "#Rectangle5 { background: white; }"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Left panel: filters, targets, legend and the "i" button.
    Rectangle3 = box("Rectangle3", this);
    Rectangle3->setFixedWidth(kLeftPanelWidth);
    auto* left = new QVBoxLayout(Rectangle3);
    left->setContentsMargins(6, 6, 6, 6);

    Rectangle1 = box("Rectangle1", Rectangle3);
    auto* filters = new QVBoxLayout(Rectangle1);
    ComboBoxContract = named(new QComboBox(Rectangle1), "ComboBoxContract");
    ComboBoxPerformer = named(new QComboBox(Rectangle1), "ComboBoxPerformer");
    ComboBoxYear = named(new QComboBox(Rectangle1), "ComboBoxYear");
    // Ten rows fit all nine financial years.
    ComboBoxYear->setMaxVisibleItems(10);
    ComboBoxMonth = named(new QComboBox(Rectangle1), "ComboBoxMonth");
    // Thirteen rows show "All Months" and all twelve months without scrolling.
    ComboBoxMonth->setMaxVisibleItems(13);
    // Each label names its list for a screen reader, and Alt with its letter goes there.
    const std::pair<const char*, QComboBox*> filterRows[] = {{"&Contract:", ComboBoxContract},
                                                             {"&Performer:", ComboBoxPerformer},
                                                             {"&Year:", ComboBoxYear},
                                                             {"&Month:", ComboBoxMonth}};
    for (const auto& [caption, combo] : filterRows) {
        QLabel* label = boldLabel(QString::fromLatin1(caption), Rectangle1);
        // The buddy makes the "&" letter of the caption move focus to the list.
        label->setBuddy(combo);
        filters->addWidget(label);
        filters->addWidget(combo);
    }
    ComboBoxYear->addItems(initialYearItems());
    // Handlers are not connected yet, so these selections draw nothing; FormCreate later replaces
    // the year items.
    ComboBoxYear->setCurrentIndex(0);
    ComboBoxMonth->addItems(monthItems());
    ComboBoxMonth->setCurrentIndex(0);
    left->addWidget(Rectangle1);

    Rectangle2 = box("Rectangle2", Rectangle3);
    auto* targets = new QVBoxLayout(Rectangle2);
    LabelUDATarget = named(new QLabel(kEmptyTarget, Rectangle2), "LabelUDATarget");
    LabelUDARange = named(new QLabel(kEmptyTarget, Rectangle2), "LabelUDARange");
    LabelUDAProjection = named(new QLabel(Rectangle2), "LabelUDAProjection");
    LabelUDAProjection->setWordWrap(true);
    // drawReport shows this label only for a year view of the running year that has a projection.
    LabelUDAProjection->hide();
    targets->addWidget(boldLabel(QStringLiteral("Year UDA Target:"), Rectangle2));
    targets->addWidget(LabelUDATarget);
    targets->addWidget(boldLabel(QStringLiteral("Range UDA Target:"), Rectangle2));
    targets->addWidget(LabelUDARange);
    targets->addWidget(LabelUDAProjection);
    left->addWidget(Rectangle2);

    Rectangle4 = box("Rectangle4", Rectangle3);
    auto* legend = new QVBoxLayout(Rectangle4);
    TMSFMXHTMLText1 = named(new QLabel(kLegendText, Rectangle4), "TMSFMXHTMLText1");
    TMSFMXHTMLText1->setTextFormat(Qt::RichText);
    TMSFMXHTMLText1->setWordWrap(true);
    TMSFMXHTMLText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    legend->addWidget(TMSFMXHTMLText1);
    left->addWidget(Rectangle4);
    ButtonPractice = named(new QPushButton(QStringLiteral("Pr&actice..."), Rectangle3), "ButtonPractice");
    ButtonPractice->setToolTip(
        QStringLiteral("Every contract of the running year at a glance, most at risk first"));
    ButtonPractice->setAccessibleDescription(ButtonPractice->toolTip());
    left->addWidget(ButtonPractice);
    left->addStretch(1);

    Button1 = named(new QToolButton(Rectangle3), "Button1");
    Button1->setText(QStringLiteral("i"));
    Button1->setAutoRaise(true);
    Button1->setAccessibleName(QStringLiteral("Statement text"));
    Button1->setToolTip(QStringLiteral("Shows or hides the text of the last figures statement"));
    Button1->setAccessibleDescription(Button1->toolTip());
    left->addWidget(Button1, 0, Qt::AlignLeft);
    outer->addWidget(Rectangle3);

    // Main area: the chart over the grid with the pace and forecast panel beside both, the
    // statement text and the claims overlay on top.
    auto* main = new QWidget(this);
    auto* stack = new QGridLayout(main);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* report = named(new QWidget(main), "PanelReport");
    // The overlay and the practice view hide this widget so that neither the eye nor the keyboard
    // reaches the report under them.
    reportArea_ = report;
    auto* reportLayout = new QHBoxLayout(report);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->setSpacing(0);
    Layout2 = named(new QWidget(report), "Layout2");
    auto* layers = new QGridLayout(Layout2);
    layers->setContentsMargins(0, 0, 0, 0);
    Splitter1 = named(new QSplitter(Qt::Vertical, Layout2), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    TMSFMXChart1 = new UdaChart(Splitter1);
    TMSFMXChart1->setMinimumHeight(kSplitterMinimum);
    StringGrid1 = named(new QTableView(Splitter1), "StringGrid1");
    StringGrid1->setMinimumHeight(kSplitterMinimum);
    Splitter1->addWidget(TMSFMXChart1);
    Splitter1->addWidget(StringGrid1);
    // The chart takes most of a larger window, the grid some of it too.
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 1);
    layers->addWidget(Splitter1, 0, 0);
    reportLayout->addWidget(Layout2, 1);

    // The panel runs the full height beside chart and grid, so all of it shows at any window size
    // the program starts with; a scroll bar appears only in a window made smaller than that.
    PanelForecast = new ForecastPanel(report);
    reportLayout->addWidget(PanelForecast);

    // Memo1 shares cell (0,0) with the splitter, aligned top-left, so when shown it lies over the
    // chart.
    Memo1 = named(new QPlainTextEdit(Layout2), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setMaximumSize(745, 425);
    Memo1->resize(745, 425);
    Memo1->hide();
    Memo1->setAccessibleName(QStringLiteral("Figures statement"));
    layers->addWidget(Memo1, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    // This label shares the same cell, centred, and loadContracts shows it when the database
    // returns no contract.
    LabelNoContract = named(new QLabel(kNoContract, Layout2), "LabelNoContract");
    LabelNoContract->setWordWrap(true);
    LabelNoContract->setAlignment(Qt::AlignCenter);
    LabelNoContract->setMaximumWidth(480);
    LabelNoContract->setStyleSheet(
        QStringLiteral("background: white; border: 1px solid #008DBC; padding: 16px;"));
    LabelNoContract->hide();
    layers->addWidget(LabelNoContract, 0, 0, Qt::AlignCenter);
    // The report, Rectangle5 and PanelPractice all take cell (0,0) of this layout; hide, show and
    // raise in the handlers decide which one is seen.
    stack->addWidget(report, 0, 0);

    Rectangle5 = box("Rectangle5", main);
    auto* overlay = new QVBoxLayout(Rectangle5);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->setSpacing(0);
    auto* bar = new QWidget(Rectangle5);
    bar->setFixedHeight(25);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    Button2 = named(new QPushButton(QStringLiteral("< &Back"), bar), "Button2");
    Button2->setFixedWidth(80);
    // With auto-default, Return on the focused Back button presses it.
    Button2->setAutoDefault(true);
    barLayout->addWidget(Button2);
    barLayout->addStretch(1);
    overlay->addWidget(bar);
    StringGrid2 = named(new QTableView(Rectangle5), "StringGrid2");
    overlay->addWidget(StringGrid2);
    stack->addWidget(Rectangle5, 0, 0);
    PanelPractice = new PracticeView(main);
    PanelPractice->hide();
    stack->addWidget(PanelPractice, 0, 0);
    outer->addWidget(main, 1);

    for (QTableView* grid : {StringGrid1, StringGrid2}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab goes on to the next control; the arrow keys walk and scroll the rows.
        grid->setTabKeyNavigation(false);
        grid->setShowGrid(true);
        grid->horizontalHeader()->setSectionsMovable(true);
        grid->horizontalHeader()->setSectionsClickable(true);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        grid->verticalHeader()->hide();
    }
    // The grid's share of the start size: its header and half a year's rows.
    const int gridHeight = StringGrid1->horizontalHeader()->sizeHint().height() +
                           kGridRowsShown * StringGrid1->verticalHeader()->defaultSectionSize() +
                           2 * StringGrid1->frameWidth() +
                           StringGrid1->horizontalScrollBar()->sizeHint().height();
    // The grid gets its computed height and the chart the rest. For example, a 25-pixel header,
    // six 30-pixel rows, a 1-pixel frame and a 17-pixel scroll bar give 224, leaving 476 of the
    // 700 for the chart.
    Splitter1->setSizes({height() - gridHeight, gridHeight});

    StringGrid1->setAccessibleName(QStringLiteral("Figures"));
    StringGrid1->setAccessibleDescription(
        QStringLiteral("One row per period; in a month view Return on a day lists its claims"));
    StringGrid2->setAccessibleName(QStringLiteral("Claims of the day"));
    // The statement text opens over the chart, so it comes between the "i" button and the chart.
    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, TMSFMXChart1);
    ComboBoxContract->setFocus(Qt::OtherFocusReason);

    // The models read from the datasets, so each time a query opens, its grid shows the new rows.
    figuresModel_ = new platform::DatasetModel(*PgQueryFigures, {}, this);
    platform::bindView(StringGrid1, figuresModel_);
    detailModel_ = new platform::DatasetModel(*PgQueryDetail, {}, this);
    platform::bindView(StringGrid2, detailModel_);

    // Exports from context menus, so the layout stays as it is.
    auto* exportCsv = named(new QAction(kExportCsvText, StringGrid1), "ActionExportCsv");
    StringGrid1->addAction(exportCsv);
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* exportPng = named(new QAction(kExportPngText, TMSFMXChart1), "ActionExportPng");
    TMSFMXChart1->addAction(exportPng);
    TMSFMXChart1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::connectHandlers() {
    connect(ComboBoxContract, &QComboBox::currentIndexChanged, this,
            platform::guarded(this, &TForm1::ComboBoxContractChange));
    connect(ComboBoxPerformer, &QComboBox::currentIndexChanged, this,
            platform::guarded(this, &TForm1::ComboBoxPerformerChange));
    connect(ComboBoxYear, &QComboBox::currentIndexChanged, this,
            platform::guarded(this, &TForm1::ComboBoxYearChange));
    connect(ComboBoxMonth, &QComboBox::currentIndexChanged, this,
            platform::guarded(this, &TForm1::ComboBoxMonthChange));
    connect(Button1, &QToolButton::clicked, this, platform::guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, platform::guarded(this, &TForm1::Button2Click));
    // An invalid index (no current cell) does nothing. Otherwise the clicked row becomes the
    // dataset's current row, because StringGrid1CellDblClick reads its date field from there.
    auto openDay = platform::guarded([this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        PgQueryFigures->setCurrentRow(index.row());
        StringGrid1CellDblClick();
    });
    connect(StringGrid1, &QTableView::doubleClicked, this, openDay);
    // The keys of the drill-down: Return on a day opens it, Escape goes back as "< Back" does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, StringGrid1, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated,
                this, [this, openDay]() mutable { openDay(StringGrid1->currentIndex()); });
    // Escape works anywhere inside the overlay, its grid included, because the shortcut covers the
    // children as well.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), Rectangle5, nullptr, nullptr,
                          Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, this, platform::guarded(this, &TForm1::Button2Click));
    // These actions are looked up by the object names buildWindow gave them, so the names must
    // stay in step.
    connect(StringGrid1->findChild<QAction*>(QStringLiteral("ActionExportCsv")), &QAction::triggered, this,
            platform::guarded(this, &TForm1::ExportFiguresCsv));
    connect(TMSFMXChart1->findChild<QAction*>(QStringLiteral("ActionExportPng")), &QAction::triggered, this,
            platform::guarded(this, &TForm1::ExportChartPng));
    connect(ButtonPractice, &QPushButton::clicked, this, platform::guarded(this, &TForm1::ShowPractice));
    // The practice view's Back, export and open-line requests come here.
    connect(PanelPractice, &PracticeView::backRequested, this,
            platform::guarded(this, &TForm1::showReportArea));
    connect(PanelPractice, &PracticeView::exportRequested, this,
            platform::guarded(this, &TForm1::ExportPracticeCsv));
    connect(PanelPractice, &PracticeView::lineOpened, this,
            platform::guarded([this](const QString& contract, const QString& staffId) {
                OpenFromPractice(contract, staffId);
            }));
}

// If the lock fails, this returns false after asking the process to end with code 1; otherwise it
// returns true once the first report is drawn.
bool TForm1::FormCreate() {
    QApplication::setApplicationDisplayName(kApplicationTitle);
    setWindowTitle(kWindowCaption);
    QString lockProblem; // set only when the lock cannot be made, not when another copy holds it
    instanceLock_ = platform::InstanceLock::acquire(kInstanceName, &lockProblem);
    if (!instanceLock_) {
        // An empty problem text means another copy holds the lock, so the standard message is
        // shown.
        platform::dialogs().showMessage(lockProblem.isEmpty() ? kAlreadyRunning : lockProblem);
        platform::processEnd().exit(1);
        return false;
    }
    Rectangle5->hide();
    PanelPractice->hide();
    months = monthNumbers();

    // The settings file is read before the connection opens, because the connection settings come
    // from it.
    settings_ = readTrackerSettings(platform::IniFile(settingsFilePath()));
    PgConnection1.open(connectionSettings(settings_));
    clearChart();

    // Every refresh the lists fire on the way is folded into the one at the end.
    starting_ = true;
    struct EndOfStart {
        bool& flag;
        // The destructor clears the flag on every way out, an exception included, so later list
        // changes are not swallowed.
        ~EndOfStart() { flag = false; }
    } endOfStart{starting_};

    // Selecting the first contract fires ComboBoxContractChange and so LoadPerformers. Its refresh
    // returns early while starting_ is set.
    loadContracts();

    const FinancialYears years = financialYears(platform::clock().now().date());
    replaceItems(ComboBoxYear, years.items);
    // The running year, from financialYears, is selected; this fires ComboBoxYearChange, whose
    // refresh is skipped too.
    ComboBoxYear->setCurrentIndex(years.selected);

    // The flag is cleared here, before the one real refresh. The guard object only resets it when
    // the function returns.
    starting_ = false;
    // This draws the first contract, All Performers, the running year and "All Months", the month
    // selected in buildWindow.
    RefreshReport();
    return true;
}

void TForm1::loadContracts() {
    PgQueryConfig->close();
    PgQueryConfig->setSql(sent(kContractListStatement));
    PgQueryConfig->open();
    contractNos.clear();
    if (!PgQueryConfig->isEmpty())
        contractNos = splitContractNumbers(PgQueryConfig->value(0, QStringLiteral("cno")).text());
    PgQueryConfig->close();

    // The list is filled with nothing selected, so choosing index 0 afterwards is a change that
    // fires the handler. With no contracts, selectedContract stays empty and RefreshReport only
    // clears the chart.
    replaceItems(ComboBoxContract, contractNos);
    LabelNoContract->setVisible(contractNos.isEmpty());
    if (!contractNos.isEmpty())
        ComboBoxContract->setCurrentIndex(0);
}

void TForm1::clearChart() {
    TMSFMXChart1->clearChart();
    // forecast_ is emptied so an export made now carries no forecast lines. keptForecast_ and
    // forecastKey_ are left alone, so the cached forecast survives.
    forecast_ = {};
    PanelForecast->clearLines();
    // Resetting shown_ makes the next RefreshReport draw even for an unchanged key.
    shown_.reset();
}

void TForm1::ComboBoxContractChange() {
    clearChart();
    // The performer list depends on the contract, so it is read again for the new one.
    LoadPerformers();
}

void TForm1::ComboBoxPerformerChange() {
    RefreshReport();
}

void TForm1::ComboBoxYearChange() {
    RefreshReport();
}

void TForm1::ComboBoxMonthChange() {
    RefreshReport();
}

void TForm1::Button1Click() {
    Memo1->setVisible(Memo1->isHidden());
}

void TForm1::Button2Click() {
    Rectangle5->hide();
    reportArea_->show();
    // Focus returns to the figures grid, where Return can open another day.
    StringGrid1->setFocus(Qt::OtherFocusReason);
}

// providers runs parallel to the list items: item i is providers[i], and item 0 is All Performers
// with id "-1".
void TForm1::LoadPerformers() {
    {
        const QSignalBlocker quiet(ComboBoxPerformer);
        ComboBoxPerformer->clear();
        PgQueryConfig->close();
        PgQueryConfig->setSql(sent(performerListStatement(ComboBoxContract->currentText())));
        PgQueryConfig->open();
        providers = {{kAllPerformers, kAllPerformersId}};
        ComboBoxPerformer->addItem(kAllPerformers);
        for (PgQueryConfig->first(); !PgQueryConfig->eof(); PgQueryConfig->next()) {
            const QString name = PgQueryConfig->field(QStringLiteral("displayname")).text();
            providers.append({name, PgQueryConfig->field(QStringLiteral("staff_id")).text()});
            ComboBoxPerformer->addItem(name);
        }
        PgQueryConfig->close();
        ComboBoxPerformer->setCurrentIndex(-1);
    }
    // The selection changes from -1 to 0 with signals on, so the change handler refreshes. The
    // explicit call after it then stops at the shown_ comparison unless nothing was drawn.
    ComboBoxPerformer->setCurrentIndex(0);
    RefreshReport();
}

QString TForm1::selectedContract() const {
    // No selection (index -1) gives an empty string, which RefreshReport takes as no contract.
    return ComboBoxContract->currentIndex() < 0 ? QString() : ComboBoxContract->currentText();
}

QString TForm1::selectedStaffId() const {
    const int index = ComboBoxPerformer->currentIndex();
    // Index 0 (All Performers) and -1 both give an empty id, so "-1" is never passed on. With
    // providers [All, (name, "42")], index 1 gives "42".
    return index > 0 && index < providers.size() ? providers.at(index).second : QString();
}

void TForm1::RefreshReport() {
    if (starting_)
        return;
    // The report needs a contract: its number goes into the figures and the drill-down.
    if (selectedContract().isEmpty()) {
        clearChart();
        return;
    }
    const ReportKey key{selectedContract(), selectedStaffId(), ComboBoxYear->currentText(),
                        ComboBoxMonth->currentText()};
    // An unchanged key skips drawing, so several handlers firing in one change draw once.
    if (shown_ == key)
        return;
    clearChart();
    // Taken as shown before drawing: a report that fails is told once per change of the
    // filters, not again by the refresh that follows within the same change.
    shown_ = key;
    drawReport(key);
}

void TForm1::drawReport(const ReportKey& key) {
    const ReportRange range = reportRange(key.year, key.month);

    PgQueryFigures->close();
    PgQueryFigures->setSql(sent(figuresStatement(range, key.contract, key.staffId)));
    // The statement text goes to the memo before the query opens, so it is there even when the
    // open does not succeed.
    Memo1->setPlainText(PgQueryFigures->sql());
    PgQueryFigures->open();
    // Columns are fitted after the open, because the model's headers come from the query.
    FitColumnsToHeaders(StringGrid1);
    const QList<FiguresRow> rows = figuresRows(*PgQueryFigures);

    PgQueryConfig->close();
    PgQueryConfig->setSql(sent(targetStatement(key.staffId)));
    PgQueryConfig->open();
    udaTarget = PgQueryConfig->field(QStringLiteral("uda_target")).integer();
    PgQueryConfig->close();
    LabelUDATarget->setText(QString::number(udaTarget));
    // In a year view both labels show the year target. In a month view, the range label and the
    // target line take monthTarget's value.
    LabelUDARange->setText(QString::number(udaTarget));
    if (range.monthView) {
        udaTarget = monthTarget(udaTarget);
        LabelUDARange->setText(QString::number(udaTarget));
    }

    // The running year's forecast, once: the panel, the label and the dashed line show it.
    const QDate today = platform::clock().now().date();
    const QString runningYear = runningYearItem(today);
    // Only a year view of the running year counts. A month of the running year uses the kept
    // forecast like any other year.
    const bool runningYearShown = !range.monthView && key.year == runningYear;
    // With another year or a month on screen, the running year's forecast for the same contract
    // and performer, worked out today, is kept: its statements cost as much as a year view's.
    const ForecastKey forecastKey{key.contract, key.staffId, runningYear, today};
    QList<StaffMember> staff;
    // The forecast is worked out again when the running year is on screen, or when contract,
    // performer, running year or day differ from the kept one; a new day therefore recomputes.
    if (runningYearShown || forecastKey_ != forecastKey) {
        staff = readStaff();
        const ForecastInput in =
            forecastInput(runningYear, today, key.contract, key.staffId, ComboBoxPerformer->currentText(),
                          staff, readYearTotals(runningYear), settings_);
        // The key is cleared before computing, so if forecastYear throws, no stale keptForecast_
        // is later taken as current.
        forecastKey_.reset();
        keptForecast_ = forecastYear(in);
        forecastKey_ = forecastKey;
    }
    forecast_ = keptForecast_;

    std::optional<YearOutlook> outlook;
    LabelUDAProjection->hide();
    if (!range.monthView) {
        // Another year's band is that year's own target.
        if (runningYearShown) {
            outlook = chartOutlook(rows, forecast_, true);
        } else {
            // Staff are read only if the forecast step above did not read them.
            if (staff.isEmpty())
                staff = readStaff();
            // Another year's band comes from its own forecast, worked out each time and not kept.
            outlook = chartOutlook(rows,
                                   forecastYear(forecastInput(key.year, today, key.contract, key.staffId,
                                                              ComboBoxPerformer->currentText(), staff,
                                                              readYearTotals(key.year), settings_)),
                                   false);
        }
        if (runningYearShown && forecast_.projection) {
            LabelUDAProjection->setText(forecast_.projectionLabel());
            LabelUDAProjection->show();
        }
    }
    TMSFMXChart1->showReport(
        kChartTitle + key.year, range.xTitle, rows, targetLine(range, udaTarget, int(rows.size())),
        targetLineName(key.staffId.isEmpty() ? QString() : forecast_.target.names.value(0)), outlook);
    PanelForecast->showLines(forecast_.lines);
    ++reportsRun_;
}

QList<StaffMember> TForm1::readStaff() {
    return staffMembers(PgConnection1.query(sent(staffSettingsStatement())));
}

QList<ClaimTotals> TForm1::readYearTotals(const QString& yearItem) {
    // The totals always cover the whole year, whatever month is selected.
    return claimTotals(PgConnection1.query(sent(yearTotalsStatement(reportRange(yearItem, kAllMonths)))));
}

void TForm1::ShowPractice() {
    const QDate today = platform::clock().now().date();
    const QString runningYear = runningYearItem(today);
    const QList<StaffMember> staff = readStaff();
    const QList<PracticeLine> lines =
        practiceLines(contractNos, runningYear, today, staff, readYearTotals(runningYear), settings_);
    PanelPractice->showLines(QStringLiteral("The practice in %1, on %2: most at risk first")
                                 .arg(runningYear, today.toString(u"dd/MM/yyyy")),
                             lines);
    reportArea_->hide();
    Rectangle5->hide();
    PanelPractice->show();
    PanelPractice->raise();
    PanelPractice->grid()->setFocus(Qt::OtherFocusReason);
}

void TForm1::showReportArea() {
    PanelPractice->hide();
    Rectangle5->hide();
    reportArea_->show();
    // Focus goes back to the button that opened the practice view.
    ButtonPractice->setFocus(Qt::OtherFocusReason);
}

void TForm1::OpenFromPractice(const QString& contract, const QString& staffId) {
    showReportArea();
    const int index = ComboBoxContract->findText(contract);
    // A contract that is not in the list leaves the report as it was.
    if (index < 0)
        return;
    // Changing the index fires ComboBoxContractChange, which reloads providers before the
    // performer search below. An empty staff id leaves the performer as it is.
    ComboBoxContract->setCurrentIndex(index);
    for (int i = 1; !staffId.isEmpty() && i < providers.size(); ++i)
        if (providers.at(i).second == staffId) {
            ComboBoxPerformer->setCurrentIndex(i);
            break;
        }
    // The report of the running year, where the practice view's figures come from.
    ComboBoxYear->setCurrentIndex(ComboBoxYear->findText(runningYearItem(platform::clock().now().date())));
    ComboBoxMonth->setCurrentIndex(0);
    StringGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ExportPracticeCsv() {
    const auto path = platform::dialogs().saveFile(
        QStringLiteral("Export the practice as CSV"),
        platform::userDocumentsFolder() + QStringLiteral("/UDA practice ") +
            runningYearItem(platform::clock().now().date()) + QStringLiteral(".csv"),
        QStringLiteral("CSV files (*.csv)"));
    // A cancelled dialog gives no path and nothing is written.
    if (path)
        saveFile(*path, PanelPractice->csv());
}

// The statement is recorded and the same reference returned, so the call can wrap an argument in
// place. A temporary argument lives only until the end of the calling expression, so the result
// must not be kept.
const QString& TForm1::sent(const QString& sql) {
    statementsSent_ << sql;
    return sql;
}

void TForm1::FitColumnsToHeaders(QTableView* grid) {
    const QFontMetrics metrics(grid->font());
    const QAbstractItemModel* model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c)
        grid->setColumnWidth(c, metrics.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) +
                                    kFitPadding);
}

void TForm1::StringGrid1CellDblClick() {
    if (PgQueryFigures->currentRow() < 0)
        return;
    const auto date = drillDownDate(ComboBoxYear->currentText(), ComboBoxMonth->currentText(),
                                    PgQueryFigures->field(QStringLiteral("date")).text());
    // If drillDownDate gives no date for the row, nothing opens.
    if (!date)
        return;
    PgQueryDetail->close();
    // The same date is passed as start and end, so the overlay lists one day's claims for the
    // selected contract.
    PgQueryDetail->setSql(sent(detailStatement(*date, *date, selectedContract())));
    PgQueryDetail->open();
    StringGrid2->resizeColumnsToContents();
    // The report under the overlay is out of sight, so the keyboard does not reach it either.
    reportArea_->hide();
    Rectangle5->show();
    Rectangle5->raise();
    StringGrid2->setFocus(Qt::OtherFocusReason);
}

QString TForm1::exportName(const QString& extension) const {
    QString name = QStringLiteral("UDA %1 %2").arg(selectedContract(), ComboBoxYear->currentText());
    if (ComboBoxMonth->currentIndex() > 0)
        name += u' ' + ComboBoxMonth->currentText();
    // A contract number may hold characters a file name cannot.
    name.replace(u'/', u'-');
    return platform::userDocumentsFolder() + u'/' + name + extension;
}

void TForm1::ExportFiguresCsv() {
    const auto path = platform::dialogs().saveFile(
        kExportCsvText.chopped(3), exportName(QStringLiteral(".csv")), QStringLiteral("CSV files (*.csv)"));
    if (!path)
        return;
    QList<QStringList> extra;
    for (const auto& [label, text] : forecast_.lines)
        extra.append({label, text});
    saveFile(*path, gridCsv(*figuresModel_, extra));
}

void TForm1::ExportChartPng() {
    const auto path =
        platform::dialogs().saveFile(kExportPngText.chopped(3), exportName(QStringLiteral(".png")),
                                     QStringLiteral("PNG pictures (*.png)"));
    // The chart is saved only when a path was chosen.
    if (path)
        savePicture(TMSFMXChart1, *path);
}

} // namespace udatracker
