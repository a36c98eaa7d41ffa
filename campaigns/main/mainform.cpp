// The main window: its frame, the top bar, the two panels, and how the parts are wired.
#include "campaigns/main/mainform.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/data/settings.h"
#include "campaigns/data/urlopen.h"
#include "campaigns/editor/doceditor.h"
#include "campaigns/main/charts.h"
#include "campaigns/main/feedback.h"
#include "campaigns/main/mainwidgets.h"
#include "campaigns/main/overlay.h"
#include "campaigns/wizard/newcampaign.h"
#include "platform/busycursor.h"
#include "platform/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inifile.h"
#include "platform/processend.h"
#include "platform/singleinstance.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace campaigns {

namespace {

// The name the single-instance lock is taken under in FormCreate, so a second copy finds it held.
const QString kInstanceName = QStringLiteral("OrivexMarketing");
const QString kAlreadyRunning =
    QStringLiteral("The marketing program is already running, check your start bar.");
// Also the practice button's caption at start.
const QString kNoPracticeSelected = QStringLiteral("No practice selected");
// Why "New Campaign" is not offered: a campaign is saved for the chosen practice.
const QString kNewCampaignNeedsPractice =
    QStringLiteral("Choose a practice first (the button at the top right): a campaign is sent for one.");
const QString kNewCampaignNoPractice =
    QStringLiteral("No campaign can be sent: the practice database holds no practice.");
const QString kNewCampaignHint = QStringLiteral("Set up and send a new campaign");

} // namespace

// wireHandlers connects to widgets, dialogs and overlays that the build methods and the wizard
// create, so it must run after all of them.
TForm1::TForm1(TDataModule2& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kApplicationTitle);
    // A fixed frame with the system menu and the minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window never resizes, so page_ is given the window's rect once instead of being put in a
    // layout.
    setFixedSize(943, 682);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Page"));
    page_->setGeometry(rect());
    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // buildTopBar adds the bar to pageLayout itself, so pageLayout must exist first, and the bar
    // goes in before body so it sits on top.
    buildTopBar(page_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(10);
    body->addWidget(buildLeftPanel(page_));
    // Stretch 1 gives the right panel all the width the fixed 318-pixel left panel leaves.
    body->addWidget(buildRightPanel(page_), 1);
    pageLayout->addLayout(body, 1);
    // Return presses the window's button that has the focus, as Space does.
    for (QPushButton* button : page_->findChildren<QPushButton*>())
        button->setAutoDefault(true);

    buildPracticeDialog();
    buildDeleteDialog();
    buildResultsOverlay();
    // The lambda reads SelectedPractice on each call, so the wizard sees a later choice without
    // being told.
    RectangleNewCampaign = new NewCampaignWizard(
        data_, [this] { return SelectedPractice; }, this);
    // Listing it in overlays_ lets updateBlocking count it and FormCreate hide it.
    overlays_.append(RectangleNewCampaign);
    // Sets Button1's starting state and tooltip from SelectedPractice, which needs Button1 and
    // ButtonChoosePractice built already.
    updateNewCampaignButton();
    wireHandlers();
}

TForm1::~TForm1() = default;

void TForm1::buildTopBar(QWidget* page) {
    auto* bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setFixedHeight(50);
    bar->setStyleSheet(QStringLiteral("#TopBar { background: #1F4E79; }"
                                      "#TopBar QPushButton { padding: 5px 12px; }"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    Button1 = newButton(QStringLiteral("Button1"), QStringLiteral("&New Campaign"), bar);
    ButtonDeleteCampaign =
        newButton(QStringLiteral("ButtonDeleteCampaign"), QStringLiteral("&Delete Campaign"), bar);
    // Disabled until a campaign row is highlighted.
    ButtonDeleteCampaign->setEnabled(false);
    Button16 = newButton(QStringLiteral("Button16"), QStringLiteral("Document &Editor"), bar);
    ButtonChoosePractice = newButton(QStringLiteral("ButtonChoosePractice"), kNoPracticeSelected, bar);
    ButtonChoosePractice->setMinimumWidth(300);
    ButtonChoosePractice->setToolTip(QStringLiteral("Choose the practice"));
    layout->addWidget(Button1);
    layout->addWidget(ButtonDeleteCampaign);
    layout->addWidget(Button16);
    layout->addStretch(1);
    layout->addWidget(ButtonChoosePractice);
    // The constructor gave page a QVBoxLayout before calling, so the cast holds.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(bar);
}

QWidget* TForm1::buildLeftPanel(QWidget* page) {
    auto* panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("LeftPanel"));
    panel->setFixedWidth(318);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* search = new QHBoxLayout;
    search->setSpacing(4);
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("Search campaigns"));
    Edit1->setAccessibleName(Edit1->placeholderText());
    Edit1->setAccessibleDescription(QStringLiteral("Return searches the campaign names"));
    Button8 = newButton(QStringLiteral("Button8"), QStringLiteral("X"), panel);
    Button8->setFixedWidth(30);
    Button8->setToolTip(QStringLiteral("Clear the search"));
    Button8->setAccessibleName(Button8->toolTip());
    search->addWidget(Edit1, 1);
    search->addWidget(Button8);
    layout->addLayout(search);

    Grid1 = new QTableView(panel);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("Campaigns"));
    Grid1->setAccessibleDescription(QStringLiteral("Return or a double click shows the results"));
    // Each entry pairs a dataset field and header, plus shortDate for the date, with a pixel
    // width.
    const QList<GridColumn> columns = {
        {{QStringLiteral("campaign_name"), QStringLiteral("Campaign")}, 160},
        {{QStringLiteral("campaign_date"), QStringLiteral("Date"), shortDate}, 76},
        {{QStringLiteral("message_count"), QStringLiteral("Count")}, 60},
    };
    // The model and the grid are built from the same columns list, so their column order agrees.
    campaignsModel_ = new platform::DatasetModel(*data_.PgTableCampaigns, datasetColumns(columns), this);
    setUpGrid(Grid1, campaignsModel_, columns);
    Grid1->horizontalHeader()->setSectionsMovable(true);
    // The narrow date column holds a whole day/month/year date in a slightly smaller font.
    QFont compact = Grid1->font();
    compact.setPointSizeF(compact.pointSizeF() - 1);
    Grid1->setFont(compact);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(Grid1, 1);
    return panel;
}

QWidget* TForm1::buildRightPanel(QWidget* page) {
    auto* panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("RightPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* stats = new QFrame(panel);
    stats->setObjectName(QStringLiteral("StatisticsBox"));
    stats->setStyleSheet(QStringLiteral("#StatisticsBox { background: #F4F7FB; border: 1px solid #D5DDE8; "
                                        "border-radius: 4px; }"));
    auto* grid = new QGridLayout(stats);
    grid->setContentsMargins(14, 8, 14, 8);
    grid->setHorizontalSpacing(10);
    // addStat puts the caption in column col*2 and the bold value beside it at col*2+1, and stores
    // that value label in the member passed. Col 1 uses columns 2 and 3.
    const auto addStat = [&](int row, int col, const QString& caption, QLabel*& value, const QString& name,
                             const QString& initial) {
        grid->addWidget(new QLabel(caption, stats), row, col * 2);
        value = newLabel(name, initial, stats);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        grid->addWidget(value, row, col * 2 + 1);
    };
    addStat(0, 0, QStringLiteral("Messages Sent:"), LabelCStatMC, QStringLiteral("LabelCStatMC"),
            QStringLiteral("0"));
    addStat(0, 1, QStringLiteral("Potential Revenue:"), LabelCStatPR, QStringLiteral("LabelCStatPR"),
            QStringLiteral("£0"));
    addStat(1, 0, QStringLiteral("Delivered/Read:"), LabelCStatDel, QStringLiteral("LabelCStatDel"),
            QStringLiteral("0"));
    addStat(1, 1, QStringLiteral("Failed:"), LabelCStatInv, QStringLiteral("LabelCStatInv"),
            QStringLiteral("0"));
    // Only the value columns 1 and 3 stretch, so the captions keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(stats);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(8);
    TMSFMXChartSentFormat = new SentFormatChart(panel);
    TMSFMXChartDeliveryStatus = new DeliveryChart(panel);
    // The bar chart takes three fifths of the row and the pie two fifths, and the actions chart
    // below shares the height equally with this row.
    upper->addWidget(TMSFMXChartSentFormat, 3);
    upper->addWidget(TMSFMXChartDeliveryStatus, 2);
    layout->addLayout(upper, 1);
    TMSFMXChartActions = new ActionsChart(panel);
    layout->addWidget(TMSFMXChartActions, 1);
    return panel;
}

void TForm1::wireHandlers() {
    using platform::guarded;
    connect(ButtonChoosePractice, &QPushButton::clicked, this, guarded(this, &TForm1::showPracticeChoice));
    connect(Button17, &QPushButton::clicked, this, guarded(this, &TForm1::takeChosenPractice));
    connect(Button16, &QPushButton::clicked, this, guarded(this, &TForm1::openDocumentEditor));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm1::startNewCampaign));
    connect(RectangleNewCampaign, &NewCampaignWizard::campaignSent, this,
            guarded(this, &TForm1::highlightCampaign));
    connect(Button8, &QPushButton::clicked, this, guarded(this, &TForm1::clearSearch));
    // The figures and "Delete Campaign" follow the highlighted row however it moves (mouse,
    // keyboard, a re-read list); a click on the row already highlighted reads them afresh.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded(this, &TForm1::showHighlightedCampaign));
    // A re-read list resets the model, which may not emit currentRowChanged, so the reset is
    // connected too.
    connect(campaignsModel_, &QAbstractItemModel::modelReset, this,
            guarded(this, &TForm1::showHighlightedCampaign));
    // rowBeforePress_ holds the row that was current before the press. If they are equal, the
    // click landed on the row already highlighted, which currentRowChanged does not report, so the
    // figures are read again.
    connect(Grid1, &QTableView::clicked, this, guarded([this](const QModelIndex& index) {
                if (index.row() == rowBeforePress_)
                    showCampaignFigures(index.row());
            }));
    // The viewport receives mouse presses and the view receives keys, hence two filters.
    Grid1->viewport()->installEventFilter(this);
    Grid1->installEventFilter(this);
    connect(Grid1, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex&) { openCampaignResults(); }));
    connect(ButtonDeleteCampaign, &QPushButton::clicked, this, guarded(this, &TForm1::askToDeleteCampaign));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm1::deleteCampaign));
    connect(Button7, &QPushButton::clicked, this, guarded(this, &TForm1::keepCampaign));
    connect(RectangleDeleteCampaign->closeButton(), &QToolButton::clicked, this,
            guarded(this, &TForm1::keepCampaign));
    connect(RectangleCampaignResults->closeButton(), &QToolButton::clicked, this,
            guarded(this, &TForm1::closeCampaignResults));
    connect(Button13, &QPushButton::clicked, this, guarded(this, &TForm1::viewSendResult));
    connect(TMSFMXLiveGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded(this, &TForm1::sortResults));
    // Key releases in Edit1 drive the search, and every overlay's show and hide reach
    // updateBlocking through eventFilter.
    Edit1->installEventFilter(this);
    for (Overlay* overlay : overlays_)
        overlay->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Recorded before the press moves the current row, for the clicked handler to compare
        // against.
        rowBeforePress_ = Grid1->currentIndex().row();
    } else if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        // Return opens the highlighted campaign's results, as a double click does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Grid1->currentIndex().isValid()) {
            platform::guard([this] { openCampaignResults(); });
            // Consumed so the view does not also act on Return.
            return true;
        }
    } else if (watched == Edit1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Every key release, not only Return, is passed on with its key, and the event still
        // continues below.
        platform::guard([&] { searchByName(key); });
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
               std::find(overlays_.cbegin(), overlays_.cend(), watched) != overlays_.cend()) {
        // Showing or hiding any overlay re-evaluates whether the page takes input.
        updateBlocking();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::updateBlocking() {
    // Any single overlay that is not hidden disables page_ and everything in it, and it is
    // re-enabled only when every overlay is hidden.
    bool anyShown = false;
    for (const Overlay* overlay : overlays_)
        anyShown = anyShown || !overlay->isHidden();
    page_->setEnabled(!anyShown);
}

bool TForm1::FormCreate() {
    QString lockProblem; // set only when the lock cannot be made, not when another copy holds it
    instanceLock_ = platform::InstanceLock::acquire(kInstanceName, &lockProblem);
    if (!instanceLock_) {
        // An empty problem means another copy holds the lock. Otherwise the lock's own reason is
        // shown.
        platform::dialogs().showMessage(lockProblem.isEmpty() ? kAlreadyRunning : lockProblem);
        // Exits with code 1, and the false return tells the caller start-up did not finish.
        platform::processEnd().exit(1);
        return false;
    }
    // The web server address is read from the settings file, and kNoServer ends start-up the same
    // way as a lock failure, with its own message.
    webServerAddr = readWebServerForCheck(platform::IniFile(settingsFilePath()));
    if (webServerAddr == kNoServer) {
        platform::dialogs().showMessage(kNotWithinOrivex);
        platform::processEnd().exit(1);
        return false;
    }
    for (Overlay* overlay : overlays_)
        overlay->hide();
    // Both are emptied first so loadPractices fills them afresh.
    PracticeList.clear();
    ComboBoxSelectedPractice->clear();
    platform::guard([this] { loadPractices(); });
    return true;
}

void TForm1::updateNewCampaignButton() {
    const bool chosen = !SelectedPractice.isEmpty();
    Button1->setEnabled(chosen);
    // A disabled button still shows its tooltip: it says why.
    // The practice button is disabled only when the practice table was read and found empty.
    const QString why = chosen                               ? kNewCampaignHint
                        : !ButtonChoosePractice->isEnabled() ? kNewCampaignNoPractice
                                                             : kNewCampaignNeedsPractice;
    Button1->setToolTip(why);
    // Screen readers get the same reason as the tooltip.
    Button1->setAccessibleDescription(why);
}

void TForm1::openDocumentEditor() {
    // A modal editor on the stack: it gets the current practice before FormCreate and is destroyed
    // when exec returns.
    TDocEditor editor(data_, this);
    editor.SelectedPractice = SelectedPractice;
    editor.FormCreate();
    editor.exec();
}

void TForm1::startNewCampaign() {
    // The wizard built in the constructor is restarted rather than created anew, so it stays in
    // overlays_.
    RectangleNewCampaign->startNewCampaign();
}

} // namespace campaigns
