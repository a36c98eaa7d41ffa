// The new-campaign wizard: its frame, the way between its pages, and the keyboard. Each page
// is built and handled in a file of its own (settingspage, recipientspage, documentspage).
#include "campaigns/wizard/newcampaign.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/wizard/revenuechart.h"
#include "campaigns/wizard/wizardwidgets.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/http.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace campaigns {

// The three pages go into a tab widget whose tab bar is hidden, so pages change only through
// showPage. methods_ is filled after the pages because it holds their widgets, and wireHandlers
// needs both.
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
    // This order fixes the method index used everywhere: 0 is SMS, 1 is email and 2 is letter,
    // which matches documentId(0), (1) and (2) in campaignRow.
    methods_ = {
        {CheckBoxSendSMS, ComboBoxDocSMS, &smsDocs, ButtonPreviewSMS, PreviewKind::Sms},
        {CheckBoxSendEmail, ComboBoxDocEmail, &emailDocs, ButtonPreviewEmail, PreviewKind::Email},
        {CheckBoxSendLetter, ComboBoxDocLetter, &postalDocs, ButtonPreviewLetter, PreviewKind::Letter},
    };
    wireHandlers();
}

NewCampaignWizard::~NewCampaignWizard() = default;

void NewCampaignWizard::wireHandlers() {
    using platform::guarded;
    // Each handler captures its own index i by value, so every button acts on its own type or
    // method.
    for (int i = 0; i < typeButtons_.size(); ++i)
        connect(typeButtons_.at(i), &QRadioButton::clicked, this,
                guarded([this, i] { chooseCampaignType(i); }));
    for (int i = 0; i < methods_.size(); ++i) {
        connect(methods_.at(i).box, &QCheckBox::toggled, this, guarded([this, i] { tickMethod(i); }));
        connect(methods_.at(i).documents, &QComboBox::currentIndexChanged, this,
                guarded(this, &NewCampaignWizard::updateNextButton));
        connect(methods_.at(i).preview, &QPushButton::clicked, this, guarded([this, i] { showPreview(i); }));
    }
    connect(ComboBoxMailingList, &QComboBox::currentIndexChanged, this,
            guarded(this, &NewCampaignWizard::chooseMailingList));
    connect(CheckBoxAllPatients, &QCheckBox::toggled, this,
            guarded(this, &NewCampaignWizard::tickAllPatients));
    connect(ButtonNext1, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::showRecipients));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::showDocuments));
    connect(Button10, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::backToSettings));
    connect(Button11, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::backToRecipients));
    connect(Button12, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::closeWizard));
    connect(closeButton(), &QToolButton::clicked, this, guarded(this, &NewCampaignWizard::closeWizard));
    connect(Button9, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::addAttachments));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &NewCampaignWizard::sendCampaign));

    // Ctrl+Tab is blocked on the tab control. Each listed control carries its hint index in a
    // helpContext property, which eventFilter reads on focus.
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

// Returns true only to swallow Ctrl+Tab and Ctrl+Shift+Tab (Key_Backtab) on the tab control. Every
// other event, including the focus and key-release events handled here, still goes on to
// Overlay::eventFilter.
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
            platform::guard([this] { updateNextButton(); });
        else if (watched == EditRpR)
            platform::guard([this] { showRevenue(); });
    }
    return Overlay::eventFilter(watched, event);
}

// Out-of-range indices are ignored and leave the current hint as it is.
void NewCampaignWizard::showHint(int index) {
    if (index >= 0 && index < helpTextArray.size())
        HelpText->setText(helpTextArray.at(index));
}

void NewCampaignWizard::startNewCampaign() {
    // Shown before the reset, because showPage moves the focus only while the wizard is visible.
    show();
    resetNewCampaign();
}

void NewCampaignWizard::showPage(int page) {
    TabControl2->setCurrentIndex(page);
    // Page 2 gets nullptr, so Return on the documents page presses no default button.
    const std::array<QPushButton*, 3> next = {ButtonNext1, Button5, nullptr};
    setDefaultButton(next.at(size_t(page)));
    if (isVisible())
        focusFirstControl();
}

// On page 0 this is the checked type button, or the first one when none is checked. On page 1 it
// is the recipient grid. On page 2 it is the first enabled preview button, or else the subject. A
// hidden or disabled choice falls back to the overlay's own.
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
    closeWizard();
}

void NewCampaignWizard::resetNewCampaign() {
    helpTextArray = helpTexts();
    // An exclusive group keeps one button checked, so exclusivity is turned off while all type
    // buttons are cleared.
    campaignType->setExclusive(false);
    for (QRadioButton* button : typeButtons_)
        button->setChecked(false);
    campaignType->setExclusive(true);
    // Unticking a ticked box emits toggled, which runs tickMethod for that method before the boxes
    // are disabled.
    for (const Method& method : methods_)
        method.box->setChecked(false);

    // Every input except the type buttons starts disabled, so a type must be chosen first.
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

    // Hint 0 and page 0 come last, after every input has been cleared.
    showHint(0);
    ButtonNext1->setEnabled(false);
    showPage(0);
}

void NewCampaignWizard::backToSettings() {
    showPage(0);
}

void NewCampaignWizard::backToRecipients() {
    showPage(1);
}

void NewCampaignWizard::closeWizard() {
    // With no type chosen, the wizard hides without asking. The question defaults to No, and any
    // answer other than Yes keeps the wizard open.
    if (campaignType->checkedId() >= 0 &&
        platform::dialogs().ask(kCloseWizardQuestion, platform::Dialogs::Button::No) !=
            platform::Dialogs::Button::Yes)
        return;
    hide();
}

} // namespace campaigns
