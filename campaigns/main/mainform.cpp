#include "campaigns/main/mainform.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/data/settings.h"
#include "campaigns/data/urlopen.h"
#include "campaigns/editor/doceditor.h"
#include "campaigns/main/charts.h"
#include "campaigns/main/feedback.h"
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

const QString kInstanceName = QStringLiteral("OrivexMarketing");
const QString kAlreadyRunning =
    QStringLiteral("The marketing program is already running, check your start bar.");
const QString kNoPracticeSelected = QStringLiteral("No practice selected");
const QString kNoPracticeInDatabase = QStringLiteral("No practice in the database");
const QString kChoosePracticeFirst = QStringLiteral("You need to choose a practice before sending");
// Why "New Campaign" is not offered: a campaign is saved for the chosen practice.
const QString kNewCampaignNeedsPractice =
    QStringLiteral("Choose a practice first (the button at the top right): a campaign is sent for one.");
const QString kNewCampaignNoPractice =
    QStringLiteral("No campaign can be sent: the practice database holds no practice.");
const QString kNewCampaignHint = QStringLiteral("Set up and send a new campaign");
const QString kSendReportPath = QStringLiteral("/orivex_docs/document_results/");

// Dates as the regional settings write them; other values as the server sent them.
QString shortDate(const platform::Value& value) {
    const QDate date = value.date();
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : value.text();
}

QString shortDateTime(const platform::Value& value) {
    if (value.text().size() <= 10)
        return shortDate(value);
    const QDateTime stamp = value.dateTime();
    return stamp.isValid() ? QLocale().toString(stamp, QLocale::ShortFormat) : value.text();
}

// A name shown as a button's caption as it is: an "&" would otherwise mark the next letter as
// the button's key and vanish.
QString buttonCaption(QString name) {
    return name.replace(u'&', QStringLiteral("&&"));
}

struct GridColumn {
    platform::DatasetColumn column;
    int width;
};

void setUpGrid(QTableView* grid, platform::DatasetModel* model, const QList<GridColumn>& columns) {
    platform::bindView(grid, model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // Arrows move between rows; Tab goes on to the next control.
    grid->setTabKeyNavigation(false);
    for (int i = 0; i < columns.size(); ++i)
        grid->setColumnWidth(i, columns.at(i).width);
}

QList<platform::DatasetColumn> datasetColumns(const QList<GridColumn>& columns) {
    QList<platform::DatasetColumn> result;
    for (const GridColumn& c : columns)
        result.append(c.column);
    return result;
}

QPushButton* newButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* newLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TForm1::TForm1(TDataModule2& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kApplicationTitle);
    // A fixed frame with the system menu and the minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(943, 682);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Page"));
    page_->setGeometry(rect());
    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    buildTopBar(page_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(10);
    body->addWidget(buildLeftPanel(page_));
    body->addWidget(buildRightPanel(page_), 1);
    pageLayout->addLayout(body, 1);
    // Return presses the window's button that has the focus, as Space does.
    for (QPushButton* button : page_->findChildren<QPushButton*>())
        button->setAutoDefault(true);

    buildPracticeDialog();
    buildDeleteDialog();
    buildResultsOverlay();
    RectangleNewCampaign = new NewCampaignWizard(
        data_, [this] { return SelectedPractice; }, this);
    overlays_.append(RectangleNewCampaign);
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
    const QList<GridColumn> columns = {
        {{QStringLiteral("campaign_name"), QStringLiteral("Campaign")}, 160},
        {{QStringLiteral("campaign_date"), QStringLiteral("Date"), shortDate}, 76},
        {{QStringLiteral("message_count"), QStringLiteral("Count")}, 60},
    };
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
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(stats);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(8);
    TMSFMXChartSentFormat = new SentFormatChart(panel);
    TMSFMXChartDeliveryStatus = new DeliveryChart(panel);
    upper->addWidget(TMSFMXChartSentFormat, 3);
    upper->addWidget(TMSFMXChartDeliveryStatus, 2);
    layout->addLayout(upper, 1);
    TMSFMXChartActions = new ActionsChart(panel);
    layout->addWidget(TMSFMXChartActions, 1);
    return panel;
}

void TForm1::buildPracticeDialog() {
    RectangleChoosePractice = new Overlay(QStringLiteral("RectangleChoosePractice"),
                                          QStringLiteral("Choose which practice you are sending for..."),
                                          QSize(440, 118), QString(), this);
    ComboBoxSelectedPractice = new QComboBox(RectangleChoosePractice->box());
    ComboBoxSelectedPractice->setObjectName(QStringLiteral("ComboBoxSelectedPractice"));
    ComboBoxSelectedPractice->setPlaceholderText(QStringLiteral("Select a practice"));
    ComboBoxSelectedPractice->setAccessibleName(QStringLiteral("Practice"));
    Button17 = newButton(QStringLiteral("Button17"), QStringLiteral("&OK"), RectangleChoosePractice->box());
    RectangleChoosePractice->setDefaultButton(Button17);
    // Closed at start-up before anything had the focus: the way back to it takes it.
    RectangleChoosePractice->setFocusAfter(ButtonChoosePractice);
    auto* content = RectangleChoosePractice->content();
    content->addSpacing(8);
    content->addWidget(ComboBoxSelectedPractice);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button17);
    content->addLayout(row);
    content->addStretch(1);
    overlays_.append(RectangleChoosePractice);
}

void TForm1::buildDeleteDialog() {
    RectangleDeleteCampaign =
        new Overlay(QStringLiteral("RectangleDeleteCampaign"), QStringLiteral("Delete Campaign"),
                    QSize(400, 170), QStringLiteral("Button18"), this);
    QWidget* box = RectangleDeleteCampaign->box();
    auto* question = new QHBoxLayout;
    auto* picture = new QLabel(box);
    picture->setObjectName(QStringLiteral("ImageDeleteQuestion"));
    picture->setAccessibleName(QStringLiteral("Question"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));
    question->addWidget(picture, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Are you sure you want to delete this campaign?"), box);
    text->setWordWrap(true);
    // The question alone does not say which campaign: its name stands beneath it.
    LabelDeleteCampaignName = newLabel(QStringLiteral("LabelDeleteCampaignName"), QString(), box);
    LabelDeleteCampaignName->setWordWrap(true);
    LabelDeleteCampaignName->setTextFormat(Qt::PlainText);
    QFont bold = LabelDeleteCampaignName->font();
    bold.setBold(true);
    LabelDeleteCampaignName->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(text);
    texts->addWidget(LabelDeleteCampaignName);
    texts->addStretch(1);
    question->addLayout(texts, 1);
    Button3 = newButton(QStringLiteral("Button3"), QStringLiteral("&Yes"), box);
    Button7 = newButton(QStringLiteral("Button7"), QStringLiteral("&No"), box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button7);
    // Return and Escape answer "No" unless "Yes" has been given the focus.
    RectangleDeleteCampaign->setDefaultButton(Button7);
    RectangleDeleteCampaign->setFirstControl(Button7);
    RectangleDeleteCampaign->content()->addLayout(question, 1);
    RectangleDeleteCampaign->content()->addLayout(buttons);
    overlays_.append(RectangleDeleteCampaign);
}

void TForm1::buildResultsOverlay() {
    RectangleCampaignResults =
        new Overlay(QStringLiteral("RectangleCampaignResults"), QStringLiteral("Campaign Results"),
                    QSize(840, 600), QStringLiteral("Button2"), this);
    QWidget* box = RectangleCampaignResults->box();
    auto* bar = new QHBoxLayout;
    Button13 = newButton(QStringLiteral("Button13"), QStringLiteral("&View Send Result"), box);
    bar->addWidget(Button13);
    bar->addStretch(1);
    TMSFMXLiveGrid1 = new QTableView(box);
    TMSFMXLiveGrid1->setObjectName(QStringLiteral("TMSFMXLiveGrid1"));
    TMSFMXLiveGrid1->setAccessibleName(QStringLiteral("Mailings"));
    const QList<GridColumn> columns = {
        {{QStringLiteral("patient_name"), QStringLiteral("Patient")}, 250},
        {{QStringLiteral("mailing_status"), QStringLiteral("Status")}, 50},
        {{QStringLiteral("mailing_ddate"), QStringLiteral("Date Sent"), shortDateTime}, 130},
        {{QStringLiteral("mailing_adate"), QStringLiteral("Action Date"), shortDateTime}, 130},
        {{QStringLiteral("target"), QStringLiteral("Target")}, 200},
    };
    resultsModel_ = new platform::DatasetModel(*data_.PgQueryCampaignResults, datasetColumns(columns), this);
    setUpGrid(TMSFMXLiveGrid1, resultsModel_, columns);
    TMSFMXLiveGrid1->horizontalHeader()->setSectionsClickable(true);
    TMSFMXLiveGrid1->horizontalHeader()->setSortIndicatorShown(false);
    // The list is what the overlay is opened for: its arrows scroll at once.
    RectangleCampaignResults->setFirstControl(TMSFMXLiveGrid1);
    RectangleCampaignResults->content()->addLayout(bar);
    RectangleCampaignResults->content()->addWidget(TMSFMXLiveGrid1, 1);
    overlays_.append(RectangleCampaignResults);
}

void TForm1::wireHandlers() {
    using platform::guarded;
    connect(ButtonChoosePractice, &QPushButton::clicked, this,
            guarded(this, &TForm1::ButtonChoosePracticeClick));
    connect(Button17, &QPushButton::clicked, this, guarded(this, &TForm1::Button17Click));
    connect(Button16, &QPushButton::clicked, this, guarded(this, &TForm1::Button16Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
    connect(RectangleNewCampaign, &NewCampaignWizard::campaignSent, this,
            guarded(this, &TForm1::highlightCampaign));
    connect(Button8, &QPushButton::clicked, this, guarded(this, &TForm1::Button8Click));
    // The figures and "Delete Campaign" follow the highlighted row however it moves (mouse,
    // keyboard, a re-read list); a click on the row already highlighted reads them afresh.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded(this, &TForm1::showHighlightedCampaign));
    connect(campaignsModel_, &QAbstractItemModel::modelReset, this,
            guarded(this, &TForm1::showHighlightedCampaign));
    connect(Grid1, &QTableView::clicked, this, guarded([this](const QModelIndex& index) {
                if (index.row() == rowBeforePress_)
                    Grid1CellClick(index.row());
            }));
    Grid1->viewport()->installEventFilter(this);
    Grid1->installEventFilter(this);
    connect(Grid1, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex&) { Grid1CellDblClick(); }));
    connect(ButtonDeleteCampaign, &QPushButton::clicked, this,
            guarded(this, &TForm1::ButtonDeleteCampaignClick));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm1::Button3Click));
    connect(Button7, &QPushButton::clicked, this, guarded(this, &TForm1::Button7Click));
    connect(RectangleDeleteCampaign->closeButton(), &QToolButton::clicked, this,
            guarded(this, &TForm1::Button7Click));
    connect(RectangleCampaignResults->closeButton(), &QToolButton::clicked, this,
            guarded(this, &TForm1::Button2Click));
    connect(Button13, &QPushButton::clicked, this, guarded(this, &TForm1::Button13Click));
    connect(TMSFMXLiveGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded(this, &TForm1::TMSFMXLiveGrid1CanSortColumn));
    Edit1->installEventFilter(this);
    for (Overlay* overlay : overlays_)
        overlay->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        rowBeforePress_ = Grid1->currentIndex().row();
    } else if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        // Return opens the highlighted campaign's results, as a double click does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Grid1->currentIndex().isValid()) {
            platform::guard([this] { Grid1CellDblClick(); });
            return true;
        }
    } else if (watched == Edit1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        platform::guard([&] { Edit1KeyUp(key); });
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
               std::find(overlays_.cbegin(), overlays_.cend(), watched) != overlays_.cend()) {
        updateBlocking();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::updateBlocking() {
    bool anyShown = false;
    for (const Overlay* overlay : overlays_)
        anyShown = anyShown || !overlay->isHidden();
    page_->setEnabled(!anyShown);
}

bool TForm1::FormCreate() {
    instanceLock_ = platform::InstanceLock::acquire(kInstanceName);
    if (!instanceLock_) {
        platform::dialogs().showMessage(kAlreadyRunning);
        platform::processEnd().exit(1);
        return false;
    }
    webServerAddr = readWebServerForCheck(platform::IniFile(settingsFilePath()));
    if (webServerAddr == kNoServer) {
        platform::dialogs().showMessage(kNotWithinOrivex);
        platform::processEnd().exit(1);
        return false;
    }
    for (Overlay* overlay : overlays_)
        overlay->hide();
    PracticeList.clear();
    ComboBoxSelectedPractice->clear();
    platform::guard([this] { loadPractices(); });
    return true;
}

void TForm1::loadPractices() {
    platform::Dataset& query = *data_.PgQuery1;
    query.close();
    query.setSql(kPracticeStatement);
    query.open();
    for (query.first(); !query.eof(); query.next()) {
        const QString id = query.field(QStringLiteral("practice_id")).text();
        const QString name = query.field(QStringLiteral("practice_name")).text();
        PracticeList.append({id, name});
        ComboBoxSelectedPractice->addItem(name);
    }
    query.close();
    ComboBoxSelectedPractice->setCurrentIndex(-1);

    if (PracticeList.size() == 1) {
        SelectedPractice = PracticeList.first().first;
        ButtonChoosePractice->setText(buttonCaption(PracticeList.first().second));
        data_.PgTableCampaigns->open();
    } else if (PracticeList.size() > 1) {
        RectangleChoosePractice->show();
    } else {
        // Nothing to choose from: say so instead of offering an empty choice that cannot be confirmed.
        ButtonChoosePractice->setText(kNoPracticeInDatabase);
        ButtonChoosePractice->setEnabled(false);
    }
    updateNewCampaignButton();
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
    Button1->setAccessibleDescription(why);
}

void TForm1::highlightCampaign(int campaignId) {
    const auto rowOf = [this, campaignId] {
        const platform::Dataset& campaigns = *data_.PgTableCampaigns;
        for (int row = 0; row < campaigns.rowCount(); ++row)
            if (campaigns.value(row, QStringLiteral("campaign_id")).integer() == campaignId)
                return row;
        return -1;
    };
    int row = rowOf();
    // A name search in force may hide the new campaign: it is cleared so that the campaign shows.
    if (row < 0 && !Edit1->text().isEmpty()) {
        Button8Click();
        row = rowOf();
    }
    if (row < 0)
        return;
    // The highlighted row's figures follow by themselves (the grid's current row handler).
    data_.PgTableCampaigns->setCurrentRow(row);
    Grid1->scrollTo(campaignsModel_->index(row, 0));
}

void TForm1::ButtonChoosePracticeClick() {
    RectangleChoosePractice->show();
}

void TForm1::Button17Click() {
    const int index = ComboBoxSelectedPractice->currentIndex();
    if (index < 0) {
        platform::dialogs().showMessage(kChoosePracticeFirst);
        return;
    }
    choosePractice(index);
    updateNewCampaignButton();
    RectangleChoosePractice->hide();
}

void TForm1::choosePractice(int index) {
    SelectedPractice = PracticeList.at(index).first;
    ButtonChoosePractice->setText(buttonCaption(PracticeList.at(index).second));
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    campaigns.close();
    const QString practice = SelectedPractice;
    campaigns.setFilter([practice](const platform::Record& row) {
        return row.value(QStringLiteral("practice_id")).text() == practice;
    });
    campaigns.open();
}

void TForm1::Button16Click() {
    TDocEditor editor(data_, this);
    editor.SelectedPractice = SelectedPractice;
    editor.FormCreate();
    editor.exec();
}

void TForm1::Button1Click() {
    RectangleNewCampaign->Button1Click();
}

void TForm1::Edit1KeyUp(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // The practice restriction is a local filter, so it stays in force whatever the condition.
    data_.PgTableCampaigns->setCondition(campaignSearchCondition(Edit1->text()));
}

void TForm1::Button8Click() {
    Edit1->clear();
    data_.PgTableCampaigns->setCondition(kCampaignsCondition);
}

void TForm1::showHighlightedCampaign() {
    const int row = Grid1->currentIndex().row();
    if (row >= 0 && row < data_.PgTableCampaigns->rowCount())
        Grid1CellClick(row);
    else
        clearFigures();
}

void TForm1::clearFigures() {
    ButtonDeleteCampaign->setEnabled(false);
    LabelCStatMC->setText(QStringLiteral("0"));
    LabelCStatPR->setText(QStringLiteral("£0"));
    LabelCStatDel->setText(QStringLiteral("0"));
    LabelCStatInv->setText(QStringLiteral("0"));
    TMSFMXChartSentFormat->showCounters(MailingCounters());
    TMSFMXChartDeliveryStatus->clear();
    TMSFMXChartActions->showActions({});
}

void TForm1::Grid1CellClick(int row) {
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    if (row < 0 || row >= campaigns.rowCount())
        return;
    selected_campaign = static_cast<int>(campaigns.value(row, QStringLiteral("campaign_id")).integer());
    ButtonDeleteCampaign->setEnabled(true);

    // The one-off statements run on PgQuery1, each replacing the one before.
    platform::Dataset& query = *data_.PgQuery1;
    const auto run = [&query](const QString& statement) -> platform::Dataset& {
        query.setSql(statement);
        query.open();
        return query;
    };
    run(campaignStatement(selected_campaign, SelectedPractice));
    if (query.rowCount() == 1) {
        LabelCStatPR->setText(potentialRevenueText(query.value(0, QStringLiteral("message_count")).number(),
                                                   query.value(0, QStringLiteral("campaign_rpr")).number()));
        LabelCStatMC->setText(query.value(0, QStringLiteral("message_count")).text());
    } else {
        // Not the chosen practice's campaign: no figures rather than those of the campaign before.
        LabelCStatPR->clear();
        LabelCStatMC->clear();
    }

    MailingCounters counters;
    run(mailingsByMethodAndStatusStatement(selected_campaign));
    for (int i = 0; i < query.rowCount(); ++i)
        counters.store(query.value(i, QStringLiteral("mailing_method")).text(),
                       query.value(i, QStringLiteral("mailing_status")).text(),
                       static_cast<int>(query.value(i, QStringLiteral("total")).integer()));
    LabelCStatDel->setText(QString::number(counters.deliveredOrRead()));
    LabelCStatInv->setText(QString::number(counters.failed()));
    TMSFMXChartSentFormat->showCounters(counters);

    TMSFMXChartDeliveryStatus->clear();
    run(mailingsByStatusStatement(selected_campaign));
    DeliveryTotals totals;
    for (int i = 0; i < query.rowCount(); ++i)
        totals.store(query.value(i, QStringLiteral("mailing_status")).text(),
                     static_cast<int>(query.value(i, QStringLiteral("total")).integer()));
    if (query.rowCount() > 0)
        TMSFMXChartDeliveryStatus->showTotals(totals.pending(), totals.failed(), totals.delivered());

    QList<QDate> days;
    QList<int> counts;
    run(actionsPerDayStatement(selected_campaign));
    for (int i = 0; i < query.rowCount(); ++i) {
        days.append(query.value(i, QStringLiteral("adate")).date());
        counts.append(static_cast<int>(query.value(i, QStringLiteral("acount")).integer()));
    }
    query.close();
    const QStringList labels = actionDayLabels(days);
    QList<std::pair<QString, int>> actions;
    for (qsizetype i = 0; i < labels.size(); ++i)
        actions.append({labels.at(i), counts.at(i)});
    TMSFMXChartActions->showActions(actions);
}

void TForm1::Grid1CellDblClick() {
    ShowCampaignResults(data_.PgTableCampaigns->field(QStringLiteral("campaign_id")).text());
}

void TForm1::ShowCampaignResults(const QString& campaignId) {
    CheckFeedback();
    platform::Dataset& results = *data_.PgQueryCampaignResults;
    results.close();
    results.setCondition(campaignResultsCondition(campaignId));
    // The sort is dropped before the rows are read rather than after: same rows, one pass fewer.
    sort_.reset();
    results.setSortFields(QString());
    results.open();
    TMSFMXLiveGrid1->horizontalHeader()->setSortIndicatorShown(false);
    RectangleCampaignResults->show();
}

void TForm1::CheckFeedback() {
    // Any failure is only told: the results are shown all the same, as they stand.
    try {
        const platform::BusyCursor busy;
        requestFeedbackCheck(data_.webBase());
    } catch (const std::exception& error) {
        platform::dialogs().showMessage(feedbackFailureMessage(error));
    }
}

void TForm1::ButtonDeleteCampaignClick() {
    // The campaign asked about is the highlighted one, named in the question; the overlay keeps
    // the list from moving until it is answered.
    const int row = Grid1->currentIndex().row();
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    if (row < 0 || row >= campaigns.rowCount())
        return;
    selected_campaign = static_cast<int>(campaigns.value(row, QStringLiteral("campaign_id")).integer());
    LabelDeleteCampaignName->setText(campaigns.value(row, QStringLiteral("campaign_name")).text());
    RectangleDeleteCampaign->show();
}

void TForm1::Button3Click() {
    data_.PgConnection1.execute(deleteCampaignStatement(selected_campaign));
    RectangleDeleteCampaign->hide();
    // The row that takes the deleted one's place is highlighted and its figures are shown.
    data_.PgTableCampaigns->refresh();
}

void TForm1::Button7Click() {
    RectangleDeleteCampaign->hide();
}

void TForm1::Button2Click() {
    RectangleCampaignResults->hide();
}

void TForm1::Button13Click() {
    tUrlOpen::Open(data_.webBase() + kSendReportPath +
                   data_.PgTableCampaigns->field(QStringLiteral("mailing_result")).text());
}

void TForm1::TMSFMXLiveGrid1CanSortColumn(int column) {
    platform::Dataset& results = *data_.PgQueryCampaignResults;
    // A new column replaces the sort at once; no pass through the unsorted order is needed.
    results.setSortFields(sort_.click(resultsModel_->fieldName(column)));
    QHeaderView* header = TMSFMXLiveGrid1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, sort_.order() == u"ASC" ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (results.rowCount() > 0)
        TMSFMXLiveGrid1->setCurrentIndex(resultsModel_->index(0, column));
}

} // namespace campaigns
