#include "campaigns/wizard/newcampaign.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/previewview.h"
#include "campaigns/wizard/revenuechart.h"
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/http.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace campaigns {

namespace {

const QString kStartRevenue = QStringLiteral("£00.00");
const QString kZero = QStringLiteral("0");
const QString kChooseAttachments = QStringLiteral("Choose attachments");
// Help contexts of the controls that change the hint.
constexpr int kNameHint = 1, kMethodHint = 2, kDocumentHint = 3, kMailingListHint = 4, kRevenueHint = 5;
constexpr int kDocumentListWidth = 250;

QPushButton* newButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QLabel* newLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A wizard page's layout, starting with its button bar: one button at the left, one at the right.
QVBoxLayout* pageWithButtonBar(QWidget* page, QPushButton* left, QPushButton* right) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(left);
    bar->addStretch(1);
    bar->addWidget(right);
    layout->addLayout(bar);
    return layout;
}

template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sets a tick box without running its change handler.
void setQuietly(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// Removes a drop-down list's entries, or only its selection, without running its change handler.
void clearQuietly(QComboBox* list) {
    const QSignalBlocker blocker(list);
    list->clear();
}

void unselectQuietly(QComboBox* list) {
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(-1);
}

// The open list is as wide as its longest entry (never narrower than minimum), so that no
// name is cut off however narrow the closed box is.
void widenToEntries(QComboBox* list, int minimum) {
    QAbstractItemView* view = list->view();
    const int widest = list->count() > 0 ? view->sizeHintForColumn(0) : 0;
    const int chrome = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    view->setMinimumWidth(std::max(minimum, widest + chrome));
}

} // namespace

NewCampaignWizard::NewCampaignWizard(TDataModule2& data, std::function<QString()> selectedPractice,
                                     QWidget* window)
    : Overlay(QStringLiteral("RectangleNewCampaign"), QStringLiteral("New Campaign"), QSize(900, 650),
              QStringLiteral("Button4"), window),
      data_(data), selectedPractice_(std::move(selectedPractice)) {
    TabControl2 = named(new QTabWidget(box()), "TabControl2");
    TabControl2->tabBar()->hide();
    TabControl2->setDocumentMode(true);
    TabControl2->addTab(buildSettingsPage(), QStringLiteral("Settings"));
    TabControl2->addTab(buildRecipientsPage(), QStringLiteral("Recipients"));
    TabControl2->addTab(buildDocumentsPage(), QStringLiteral("Documents"));
    content()->addWidget(TabControl2, 1);
    methods_ = {
        {CheckBoxSendSMS, ComboBoxDocSMS, &smsDocs, ButtonPreviewSMS, PreviewKind::Sms},
        {CheckBoxSendEmail, ComboBoxDocEmail, &emailDocs, ButtonPreviewEmail, PreviewKind::Email},
        {CheckBoxSendLetter, ComboBoxDocLetter, &postalDocs, ButtonPreviewLetter, PreviewKind::Letter},
    };
    wireHandlers();
}

NewCampaignWizard::~NewCampaignWizard() = default;

QWidget* NewCampaignWizard::buildSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemSettings"));
    QVBoxLayout* layout = pageWithButtonBar(
        page, Button12 = newButton("Button12", QStringLiteral("&Cancel"), page),
        ButtonNext1 = newButton("ButtonNext1", QStringLiteral("&Next (View Recipients)"), page));

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    auto* form = new QGridLayout;
    form->setVerticalSpacing(10);
    form->setColumnStretch(1, 1);
    int row = 0;
    // A caption names the control it stands before, for a screen reader.
    const auto caption = [&](const QString& text, QWidget* control = nullptr) {
        auto* label = new QLabel(text, page);
        label->setBuddy(control);
        form->addWidget(label, row, 0, Qt::AlignTop);
    };

    // The gold band lies behind the type row; the row's controls are drawn over it.
    RectangleHighlight1 = named(new QFrame(page), "RectangleHighlight1");
    RectangleHighlight1->setStyleSheet(
        QStringLiteral("#RectangleHighlight1 { background: #FFD966; border-radius: 4px; }"));
    form->addWidget(RectangleHighlight1, row, 0, 1, 2);
    caption(QStringLiteral("Campaign Type:"));
    campaignType = new QButtonGroup(page);
    campaignType->setObjectName(QStringLiteral("campaignType"));
    auto* types = new QHBoxLayout;
    types->setContentsMargins(4, 6, 4, 6);
    const QStringList typeTexts = {QStringLiteral("&Reminder"), QStringLiteral("R&ecall"),
                                   QStringLiteral("Ne&wsletter"), QStringLiteral("&Other")};
    for (size_t i = 0; i < campaignKinds().size(); ++i) {
        auto* button = named(new QRadioButton(typeTexts.at(qsizetype(i)), page), campaignKinds()[i].button);
        campaignType->addButton(button, int(i));
        typeButtons_.append(button);
        types->addWidget(button);
    }
    types->addStretch(1);
    form->addLayout(types, row++, 1);

    EditCampaignName = named(new QLineEdit(page), "EditCampaignName");
    caption(QStringLiteral("Cam&paign Name:"), EditCampaignName);
    form->addWidget(EditCampaignName, row++, 1);

    caption(QStringLiteral("Communication Method:"));
    auto* methods = new QGridLayout;
    CheckBoxSendSMS = named(new QCheckBox(QStringLiteral("&SMS"), page), "CheckBoxSendSMS");
    CheckBoxSendEmail = named(new QCheckBox(QStringLiteral("E&mail"), page), "CheckBoxSendEmail");
    CheckBoxSendLetter = named(new QCheckBox(QStringLiteral("&Letter"), page), "CheckBoxSendLetter");
    ComboBoxDocSMS = named(new QComboBox(page), "ComboBoxDocSMS");
    ComboBoxDocEmail = named(new QComboBox(page), "ComboBoxDocEmail");
    ComboBoxDocLetter = named(new QComboBox(page), "ComboBoxDocLetter");
    const QList<QCheckBox*> boxes = {CheckBoxSendSMS, CheckBoxSendEmail, CheckBoxSendLetter};
    const QList<QComboBox*> lists = {ComboBoxDocSMS, ComboBoxDocEmail, ComboBoxDocLetter};
    for (int i = 0; i < 3; ++i) {
        methods->addWidget(boxes.at(i), 0, i);
        QComboBox* list = lists.at(i);
        list->setAccessibleName(QString(boxes.at(i)->text()).remove(u'&') +
                                QStringLiteral(" document to send"));
        list->setEnabled(false);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(10);
        list->view()->setMinimumWidth(kDocumentListWidth);
        // The closed box may cut a name off; its tooltip holds the whole one.
        connect(list, &QComboBox::currentIndexChanged, list,
                [list] { list->setToolTip(list->currentText()); });
        methods->addWidget(list, 1, i);
    }
    form->addLayout(methods, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Document to Send:"), page), row - 1, 0, Qt::AlignBottom);

    auto* recipients = new QHBoxLayout;
    ComboBoxMailingList = named(new QComboBox(page), "ComboBoxMailingList");
    caption(QStringLiteral("Mailing L&ist:"), ComboBoxMailingList);
    ComboBoxMailingList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CheckBoxAllPatients =
        named(new QCheckBox(QStringLiteral("&All Active Patients"), page), "CheckBoxAllPatients");
    recipients->addWidget(ComboBoxMailingList, 1);
    recipients->addWidget(CheckBoxAllPatients);
    form->addLayout(recipients, row++, 1);

    EditRpR = named(new QLineEdit(page), "EditRpR");
    caption(QStringLiteral("Re&venue per Recipient:"), EditRpR);
    auto* validator = new QDoubleValidator(0, 10000000000.0, 2, EditRpR);
    validator->setNotation(QDoubleValidator::StandardNotation);
    EditRpR->setValidator(validator);
    EditRpR->setMaximumWidth(160);
    form->addWidget(EditRpR, row++, 1, Qt::AlignLeft);
    form->setRowStretch(row, 1);
    body->addLayout(form, 3);

    auto* right = new QVBoxLayout;
    auto* stats = named(new QFrame(page), "SendingStatistics");
    stats->setStyleSheet(QStringLiteral(
        "#SendingStatistics { background: #F4F7FB; border: 1px solid #D5DDE8; border-radius: 4px; }"));
    auto* grid = new QGridLayout(stats);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setVerticalSpacing(3);
    int statRow = 0;
    grid->addWidget(boldLabel(QStringLiteral("Sending Statistics"), stats), statRow++, 0, 1, 2);
    const auto addValue = [&](const QString& text, QLabel*& value, const char* name) {
        grid->addWidget(new QLabel(text, stats), statRow, 0);
        value = newLabel(name, kZero, stats);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, statRow++, 1);
    };
    addValue(QStringLiteral("SMS to Send:"), LabelSMSCount, "LabelSMSCount");
    addValue(QStringLiteral("Email to Send:"), LabelEmailCount, "LabelEmailCount");
    addValue(QStringLiteral("Letters to Send:"), LabelLetterCount, "LabelLetterCount");
    addValue(QStringLiteral("No preference / None:"), LabelNoneCount, "LabelNoneCount");
    addValue(QStringLiteral("Total to Send:"), LabelTotalCount, "LabelTotalCount");
    grid->addWidget(boldLabel(QStringLiteral("Costs"), stats), statRow++, 0, 1, 2);
    addValue(QStringLiteral("SMS Cost @ 10p:"), LabelSMSCost, "LabelSMSCost");
    grid->addWidget(boldLabel(QStringLiteral("Potential Revenue"), stats), statRow++, 0, 1, 2);
    LabelRevenue = newLabel("LabelRevenue", kStartRevenue, stats);
    QFont large = LabelRevenue->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.8);
    LabelRevenue->setFont(large);
    LabelRevenue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(LabelRevenue, statRow++, 0, 1, 2);
    right->addWidget(stats);
    TMSFMXChartPotential = new RevenueChart(page);
    TMSFMXChartPotential->setMinimumHeight(200);
    // The figures keep a fixed column; the settings take the rest, so the document lists stay readable.
    stats->setFixedWidth(290);
    TMSFMXChartPotential->setFixedWidth(290);
    right->addWidget(TMSFMXChartPotential, 1);
    body->addLayout(right);
    layout->addLayout(body, 1);

    auto* hintBar = named(new QFrame(page), "HintBar");
    hintBar->setStyleSheet(QStringLiteral("#HintBar { background: #87CEFA; border-radius: 4px; }"));
    auto* hint = new QHBoxLayout(hintBar);
    hint->setContentsMargins(8, 6, 8, 6);
    auto* icon = named(new QLabel(hintBar), "ImageHint");
    icon->setAccessibleName(QStringLiteral("Hint"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(28, 28));
    HelpText = named(new QLabel(hintBar), "HelpText");
    HelpText->setTextFormat(Qt::RichText);
    HelpText->setWordWrap(true);
    hint->addWidget(icon, 0, Qt::AlignTop);
    hint->addWidget(HelpText, 1);
    layout->addWidget(hintBar);
    return page;
}

QWidget* NewCampaignWizard::buildRecipientsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemRecipients"));
    QVBoxLayout* layout =
        pageWithButtonBar(page, Button10 = newButton("Button10", QStringLiteral("&Back"), page),
                          Button5 = newButton("Button5", QStringLiteral("&Next (View Documents)"), page));
    Grid2 = named(new QTableView(page), "Grid2");
    Grid2->setAccessibleName(QStringLiteral("Recipients"));
    recipientsModel_ = new platform::DatasetModel(*data_.PgQueryPatientList, {}, this);
    platform::bindView(Grid2, recipientsModel_);
    Grid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid2->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid2->verticalHeader()->hide();
    Grid2->verticalHeader()->setDefaultSectionSize(22);
    Grid2->setAlternatingRowColors(true);
    Grid2->horizontalHeader()->setStretchLastSection(true);
    // Arrows move between rows; Tab goes on to the next control.
    Grid2->setTabKeyNavigation(false);
    layout->addWidget(Grid2, 1);
    return page;
}

QWidget* NewCampaignWizard::buildDocumentsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemDocuments"));
    QVBoxLayout* layout =
        pageWithButtonBar(page, Button11 = newButton("Button11", QStringLiteral("&Back"), page),
                          Button6 = newButton("Button6", QStringLiteral("&Send"), page));

    auto* previews = new QHBoxLayout;
    ButtonPreviewSMS = newButton("ButtonPreviewSMS", QStringLiteral("Preview S&MS"), page);
    ButtonPreviewEmail = newButton("ButtonPreviewEmail", QStringLiteral("Set-up && Preview &Email"), page);
    ButtonPreviewLetter = newButton("ButtonPreviewLetter", QStringLiteral("Preview &Letter"), page);
    previews->addWidget(ButtonPreviewSMS);
    previews->addWidget(ButtonPreviewEmail);
    previews->addWidget(ButtonPreviewLetter);
    previews->addStretch(1);
    layout->addLayout(previews);

    auto* email = new QGridLayout;
    auto* subject = new QLabel(QStringLiteral("S&ubject:"), page);
    email->addWidget(subject, 0, 0);
    EditEmailSubject = named(new QLineEdit(page), "EditEmailSubject");
    subject->setBuddy(EditEmailSubject);
    email->addWidget(EditEmailSubject, 0, 1, 1, 2);
    auto* attachments = new QLabel(QStringLiteral("A&ttachments:"), page);
    email->addWidget(attachments, 1, 0, Qt::AlignTop);
    TMSFMXListEditorAttachments = named(new QListWidget(page), "TMSFMXListEditorAttachments");
    attachments->setBuddy(TMSFMXListEditorAttachments);
    // A list reads its own name only, not its label's.
    TMSFMXListEditorAttachments->setAccessibleName(QStringLiteral("Attachments"));
    TMSFMXListEditorAttachments->setFlow(QListView::LeftToRight);
    TMSFMXListEditorAttachments->setWrapping(true);
    TMSFMXListEditorAttachments->setSpacing(3);
    TMSFMXListEditorAttachments->setFixedHeight(56);
    email->addWidget(TMSFMXListEditorAttachments, 1, 1);
    Button9 = newButton("Button9", QStringLiteral("+"), page);
    Button9->setFixedWidth(32);
    Button9->setToolTip(QStringLiteral("Add attachments"));
    Button9->setAccessibleName(Button9->toolTip());
    email->addWidget(Button9, 1, 2, Qt::AlignTop);
    email->setColumnStretch(1, 1);
    layout->addLayout(email);

    auto* area = named(new QFrame(page), "PreviewArea");
    area->setFrameShape(QFrame::StyledPanel);
    previewArea_ = new QVBoxLayout(area);
    previewArea_->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(area, 1);
    return page;
}

void NewCampaignWizard::wireHandlers() {
    using platform::guarded;
    for (int i = 0; i < typeButtons_.size(); ++i)
        connect(typeButtons_.at(i), &QRadioButton::clicked, this, guarded([this, i] { typeButtonClick(i); }));
    for (int i = 0; i < methods_.size(); ++i) {
        connect(methods_.at(i).box, &QCheckBox::toggled, this, guarded([this, i] { methodBoxChange(i); }));
        connect(methods_.at(i).documents, &QComboBox::currentIndexChanged, this,
                guarded(this, &NewCampaignWizard::UpdateNextButton));
        connect(methods_.at(i).preview, &QPushButton::clicked, this, guarded([this, i] { previewClick(i); }));
    }
    connect(ComboBoxMailingList, &QComboBox::currentIndexChanged, this,
            guarded(this, &NewCampaignWizard::ComboBoxMailingListChange));
    connect(CheckBoxAllPatients, &QCheckBox::toggled, this,
            guarded(this, &NewCampaignWizard::CheckBoxAllPatientsChange));
    connect(ButtonNext1, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::ButtonNext1Click));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button5Click));
    connect(Button10, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button10Click));
    connect(Button11, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button11Click));
    connect(Button12, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button12Click));
    connect(closeButton(), &QToolButton::clicked, this, guarded(this, &NewCampaignWizard::Button12Click));
    connect(Button9, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button9Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::Button6Click));

    TabControl2->installEventFilter(this);
    // Key releases and the hints shown when a control takes the focus.
    const QList<std::pair<QWidget*, int>> hints = {
        {EditCampaignName, kNameHint},
        {CheckBoxSendSMS, kMethodHint},
        {CheckBoxSendEmail, kMethodHint},
        {CheckBoxSendLetter, kMethodHint},
        {ComboBoxDocSMS, kDocumentHint},
        {ComboBoxDocEmail, kDocumentHint},
        {ComboBoxDocLetter, kDocumentHint},
        {ComboBoxMailingList, kMailingListHint},
        {EditRpR, kRevenueHint},
    };
    for (const auto& [control, context] : hints) {
        control->setProperty("helpContext", context);
        control->installEventFilter(this);
    }
}

bool NewCampaignWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabControl2 && event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        // A tab control changes pages on Ctrl+Tab even with its tabs hidden: that would skip a
        // step (the recipient list is built only by "Next").
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    if (event->type() == QEvent::FocusIn && watched->property("helpContext").isValid()) {
        showHint(watched->property("helpContext").toInt());
    } else if (event->type() == QEvent::KeyRelease) {
        if (watched == EditCampaignName)
            platform::guard([this] { UpdateNextButton(); });
        else if (watched == EditRpR)
            platform::guard([this] { EditRpRKeyUp(); });
    }
    return Overlay::eventFilter(watched, event);
}

void NewCampaignWizard::showHint(int index) {
    if (index >= 0 && index < helpTextArray.size())
        HelpText->setText(helpTextArray.at(index));
}

void NewCampaignWizard::Button1Click() {
    show();
    ResetNewCampaign();
}

void NewCampaignWizard::showPage(int page) {
    TabControl2->setCurrentIndex(page);
    const std::array<QPushButton*, 3> next = {ButtonNext1, Button5, nullptr};
    setDefaultButton(next.at(size_t(page)));
    if (isVisible())
        focusFirstControl();
}

QWidget* NewCampaignWizard::firstControl() const {
    QWidget* first = nullptr;
    switch (TabControl2->currentIndex()) {
    case 0: {
        const int kind = campaignType->checkedId();
        first = kind >= 0 ? typeButtons_.at(kind) : typeButtons_.first();
        break;
    }
    case 1:
        first = Grid2;
        break;
    default:
        for (const Method& method : methods_)
            if (!first && method.preview->isEnabled())
                first = method.preview;
        if (!first)
            first = EditEmailSubject;
    }
    return first->isVisible() && first->isEnabled() ? first : Overlay::firstControl();
}

void NewCampaignWizard::cancel() {
    if (campaignType->checkedId() >= 0 &&
        platform::dialogs().ask(kCloseWizardQuestion, platform::Dialogs::Button::No) !=
            platform::Dialogs::Button::Yes)
        return;
    Button12Click();
}

void NewCampaignWizard::ResetNewCampaign() {
    helpTextArray = helpTexts();
    campaignType->setExclusive(false);
    for (QRadioButton* button : typeButtons_)
        button->setChecked(false);
    campaignType->setExclusive(true);
    for (const Method& method : methods_)
        method.box->setChecked(false);

    EditCampaignName->setEnabled(false);
    for (const Method& method : methods_)
        method.box->setEnabled(false);
    ComboBoxMailingList->setEnabled(false);
    EditRpR->setEnabled(false);
    CheckBoxAllPatients->setChecked(false);
    CheckBoxAllPatients->setEnabled(false);

    RectangleHighlight1->show();

    EditCampaignName->clear();
    EditRpR->clear();
    LabelRevenue->setText(kStartRevenue);
    TMSFMXListEditorAttachments->clear();
    EditEmailSubject->clear();
    TMSFMXChartPotential->clear();

    showHint(0);
    ButtonNext1->setEnabled(false);
    showPage(0);
}

void NewCampaignWizard::typeButtonClick(int kind) {
    const CampaignKind& chosen = campaignKinds().at(size_t(kind));
    campaign_type = chosen.campaignType;
    data_.PgQueryDocs->close();
    data_.PgQueryDocs->setCondition(chosen.documentsCondition);
    LoadDocumentLists();
}

void NewCampaignWizard::LoadDocumentLists() {
    RectangleHighlight1->hide();
    EditCampaignName->setEnabled(true);
    for (const Method& method : methods_)
        method.box->setEnabled(true);
    ComboBoxMailingList->setEnabled(true);
    EditRpR->setEnabled(true);

    const bool news = campaign_type == kNewsType;
    CheckBoxSendSMS->setChecked(!news);
    CheckBoxSendSMS->setEnabled(!news);
    CheckBoxSendEmail->setChecked(true);
    CheckBoxSendEmail->setEnabled(true);
    CheckBoxSendLetter->setChecked(false);
    CheckBoxSendLetter->setEnabled(!news);
    CheckBoxAllPatients->setChecked(false);
    CheckBoxAllPatients->setEnabled(news);

    for (const Method& method : methods_) {
        method.pairs->clear();
        clearQuietly(method.documents);
    }
    mailingLists.clear();
    clearQuietly(ComboBoxMailingList);

    platform::Dataset& docs = *data_.PgQueryDocs;
    docs.open();
    {
        // Filling an empty list would select its first entry; the lists start unselected.
        const QSignalBlocker sms(ComboBoxDocSMS), email(ComboBoxDocEmail), letter(ComboBoxDocLetter);
        for (docs.first(); !docs.eof(); docs.next()) {
            const QString name = docs.field(QStringLiteral("doc_name")).text();
            const QString id = docs.field(QStringLiteral("doc_id")).text();
            const QString entry = documentEntryText(name, docs.field(QStringLiteral("doc_lang")).text());
            const DocumentLists lists =
                documentListsFor(int(docs.field(QStringLiteral("doc_media")).integer()),
                                 int(docs.field(QStringLiteral("doc_type")).integer()));
            const std::pair<bool, const Method*> targets[] = {
                {lists.sms, &methods_[0]}, {lists.email, &methods_[1]}, {lists.letter, &methods_[2]}};
            for (const auto& [wanted, method] : targets) {
                if (!wanted)
                    continue;
                method->documents->addItem(entry);
                method->pairs->append({name, id});
            }
        }
        for (const Method& method : methods_) {
            method.documents->setCurrentIndex(-1);
            method.documents->setToolTip(QString());
            widenToEntries(method.documents, kDocumentListWidth);
        }
    }
    docs.close();

    platform::Dataset& lists = *data_.PgTableMailingLists;
    lists.open();
    {
        const QSignalBlocker blocker(ComboBoxMailingList);
        for (lists.first(); !lists.eof(); lists.next()) {
            const QString name = lists.field(QStringLiteral("mailing_list_name")).text();
            mailingLists.append({name, lists.field(QStringLiteral("run_id")).text()});
            ComboBoxMailingList->addItem(name);
        }
        ComboBoxMailingList->setCurrentIndex(-1);
    }
    lists.close();
    widenToEntries(ComboBoxMailingList, 0);

    CountRecipients();
    UpdateNextButton();
}

void NewCampaignWizard::methodBoxChange(int method) {
    const Method& changed = methods_.at(method);
    changed.documents->setEnabled(changed.box->isChecked());
    CountRecipients();
    UpdateNextButton();
}

bool NewCampaignWizard::recipientsChosen() const {
    return ComboBoxMailingList->currentIndex() >= 0 || CheckBoxAllPatients->isChecked();
}

void NewCampaignWizard::UpdateNextButton() {
    bool anyMethod = false;
    bool anyDocument = false;
    for (const Method& method : methods_) {
        anyMethod = anyMethod || method.box->isChecked();
        anyDocument = anyDocument || method.documents->currentIndex() >= 0;
    }
    ButtonNext1->setEnabled(
        pageOneComplete(EditCampaignName->text(), anyMethod, anyDocument, recipientsChosen()));
}

QString NewCampaignWizard::preferenceKey() const {
    const int kind = campaignType->checkedId();
    return kind >= 0 ? campaignKinds().at(size_t(kind)).preferenceKey : QString();
}

QString NewCampaignWizard::selectedId(const QComboBox* list,
                                      const QList<std::pair<QString, QString>>& pairs) const {
    const int index = list->currentIndex();
    return index >= 0 && index < pairs.size() ? pairs.at(index).second : QString();
}

void NewCampaignWizard::CountRecipients() {
    send_total = 0;
    for (QLabel* label : {LabelSMSCount, LabelEmailCount, LabelLetterCount, LabelNoneCount, LabelTotalCount})
        label->setText(kZero);
    if (recipientsChosen()) {
        const QString list = selectedId(ComboBoxMailingList, mailingLists);
        const QString statement = ComboBoxMailingList->currentIndex() >= 0
                                      ? countStatementForList(preferenceKey(), list)
                                      : countStatementForAllActive(preferenceKey());
        platform::Dataset& query = *data_.PgQuerySendCount;
        query.close();
        query.setSql(statement);
        query.open();
        RecipientCounts counts(CheckBoxSendSMS->isChecked(), CheckBoxSendEmail->isChecked(),
                               CheckBoxSendLetter->isChecked());
        for (int row = 0; row < query.rowCount(); ++row)
            counts.add(query.value(row, QStringLiteral("pref_value")).text(),
                       int(query.value(row, QStringLiteral("count")).integer()));
        query.close();
        LabelSMSCount->setText(counts.smsText());
        LabelEmailCount->setText(counts.emailText());
        LabelLetterCount->setText(counts.letterText());
        LabelNoneCount->setText(counts.noneText());
        send_total = counts.total();
        LabelTotalCount->setText(QString::number(send_total));
    }
    LabelSMSCost->setText(smsCostText(LabelSMSCount->text()));
}

void NewCampaignWizard::ComboBoxMailingListChange() {
    setQuietly(CheckBoxAllPatients, false);
    CountRecipients();
    UpdateNextButton();
}

void NewCampaignWizard::CheckBoxAllPatientsChange() {
    if (CheckBoxAllPatients->isChecked())
        unselectQuietly(ComboBoxMailingList);
    CountRecipients();
    UpdateNextButton();
}

void NewCampaignWizard::EditRpRKeyUp() {
    const QString text = EditRpR->text();
    LabelRevenue->setText(revenueText(text, send_total));
    if (text.isEmpty())
        return;
    TMSFMXChartPotential->showRevenue(send_total, revenueValue(text) * send_total);
}

void NewCampaignWizard::ButtonNext1Click() {
    const QString methods = methodList(CheckBoxSendSMS->isChecked(), CheckBoxSendEmail->isChecked(),
                                       CheckBoxSendLetter->isChecked());
    platform::Dataset& recipients = *data_.PgQueryPatientList;
    if (ComboBoxMailingList->currentIndex() >= 0)
        recipients.setSql(recipientsStatementForList(preferenceKey(),
                                                     selectedId(ComboBoxMailingList, mailingLists), methods));
    else if (CheckBoxAllPatients->isChecked())
        recipients.setSql(recipientsStatementForAllActive(preferenceKey(), methods));
    recipients.open();
    showPage(1);
}

void NewCampaignWizard::Button5Click() {
    if (WebBrowserPreview)
        WebBrowserPreview->hide();
    for (const Method& method : methods_)
        method.preview->setEnabled(method.documents->isEnabled());
    EditEmailSubject->setText(EditCampaignName->text());
    showPage(2);
}

void NewCampaignWizard::Button10Click() {
    showPage(0);
}

void NewCampaignWizard::Button11Click() {
    showPage(1);
}

void NewCampaignWizard::Button12Click() {
    hide();
}

void NewCampaignWizard::previewClick(int method) {
    const Method& chosen = methods_.at(method);
    const QString docId = selectedId(chosen.documents, *chosen.pairs);
    const platform::Dataset& recipients = *data_.PgQueryPatientList;
    const QString patientId =
        recipients.currentRow() >= 0 ? recipients.field(QStringLiteral("patient_id")).text() : QString();
    if (!WebBrowserPreview) {
        WebBrowserPreview = createPreviewView(previewArea_->parentWidget());
        WebBrowserPreview->setObjectName(QStringLiteral("WebBrowserPreview"));
        WebBrowserPreview->hide();
        previewArea_->addWidget(WebBrowserPreview);
        qobject_cast<PreviewView*>(WebBrowserPreview)->setLoadFinishedHandler([this] {
            platform::guard([this] { WebBrowserPreviewDidFinishLoad(); });
        });
    }
    qobject_cast<PreviewView*>(WebBrowserPreview)
        ->navigate(QUrl(previewUrl(data_.webBase(), chosen.kind, docId, patientId)));
}

void NewCampaignWizard::WebBrowserPreviewDidFinishLoad() {
    WebBrowserPreview->show();
}

void NewCampaignWizard::Button9Click() {
    const auto files = platform::dialogs().openFiles(kChooseAttachments, QDir::currentPath(), QString());
    if (!files) {
        platform::dialogs().showMessage(kOpenFileCancelled);
        return;
    }
    TMSFMXListEditorAttachments->addItems(*files);
}

void NewCampaignWizard::Button6Click() {
    CampaignRow row;
    row.campaignType = campaign_type;
    row.campaignName = EditCampaignName->text();
    if (ComboBoxMailingList->currentIndex() >= 0)
        row.reportRunId = selectedId(ComboBoxMailingList, mailingLists);
    row.revenuePerRecipient = revenueValue(EditRpR->text());
    const auto documentId = [this](int method) {
        const QString id = selectedId(methods_.at(method).documents, *methods_.at(method).pairs);
        return id.isEmpty() ? kNoDocument : id;
    };
    row.smsDoc = documentId(0);
    row.emailDoc = documentId(1);
    row.postalDoc = documentId(2);
    row.emailSubject = EditEmailSubject->text();
    row.messageCount = send_total;
    row.practiceId = selectedPractice_();

    QStringList files;
    for (int i = 0; i < TMSFMXListEditorAttachments->count(); ++i)
        files.append(TMSFMXListEditorAttachments->item(i)->text());
    if (!files.isEmpty()) {
        const QString stamp = attachmentStamp(platform::clock().now());
        if (!IdHTTP1) {
            platform::HttpOptions options;
            options.accept = platform::kBrowserLikeAccept;
            IdHTTP1 = platform::makeHttpClient(options);
        }
        const QStringList names =
            uploadAttachments(*IdHTTP1, data_.webBase(), files, stamp,
                              [](const QString& message) { platform::dialogs().showMessage(message); });
        row.emailAttachments = attachmentText(stamp, names);
    }

    QList<Recipient> recipients;
    const platform::Dataset& list = *data_.PgQueryPatientList;
    for (int i = 0; list.isOpen() && i < list.rowCount(); ++i)
        recipients.append({list.value(i, QStringLiteral("patient_id")).text(),
                           list.value(i, QStringLiteral("pref_value")).text()});

    std::optional<int> written;
    try {
        written = writeRows(row, recipients);
    } catch (const platform::DatabaseError& error) {
        // The transaction left nothing behind; the wizard stays open for another Send.
        platform::dialogs().showError(sendFailureMessage(error));
        return;
    }
    if (!written) {
        platform::dialogs().showMessage(kSendStopped);
        return;
    }
    data_.PgTableCampaigns->refresh();
    hide();
    Q_EMIT campaignSent(*written);
}

std::optional<int> NewCampaignWizard::writeRows(const CampaignRow& row, const QList<Recipient>& recipients) {
    if (recipients.size() <= kProgressAbove)
        return writeCampaign(data_.PgConnection1, row, recipients);
    QProgressDialog progress(QStringLiteral("Saving the campaign's mailings..."), QStringLiteral("Cancel"), 0,
                             int(recipients.size()), window());
    progress.setObjectName(QStringLiteral("SendProgress"));
    progress.setWindowTitle(QStringLiteral("Sending"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    return writeCampaign(data_.PgConnection1, row, recipients, [&progress](int done, int total) {
        progress.setLabelText(
            QStringLiteral("Saving the campaign's mailings: %1 of %2").arg(done).arg(total));
        progress.setValue(done);
        // Repaints the window and takes a click on Cancel between two round trips.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
}

} // namespace campaigns
