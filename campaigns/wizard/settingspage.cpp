// The wizard's first page: the campaign's type, name, methods, documents, recipients and
// revenue, with the counts by preference and the potential revenue.
#include "campaigns/wizard/newcampaign.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/wizard/revenuechart.h"
#include "campaigns/wizard/wizardwidgets.h"
#include "platform/dataset.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace campaigns {

// The page has a button bar with Cancel and Next, and a body with the settings form on the left
// and the figures column on the right. A hint bar runs along the bottom. The form widgets are
// stored in members that the handlers below read.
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
    // Only the control column stretches, so the captions keep their natural width.
    form->setColumnStretch(1, 1);
    // row is the form row being filled. caption places its label on the current row, so each
    // caption must come before the row++ of its control.
    int row = 0;
    // A caption names the control it stands before, for a screen reader.
    const auto caption = [&](const QString& text, QWidget* control = nullptr) {
        auto* label = new QLabel(text, page);
        // With no control the buddy is null, and the label is plain text with no mnemonic target.
        label->setBuddy(control);
        form->addWidget(label, row, 0, Qt::AlignTop);
    };

    // The gold band lies behind the type row; the row's controls are drawn over it.
    RectangleHighlight1 = named(new QFrame(page), "RectangleHighlight1");
    RectangleHighlight1->setStyleSheet(
        QStringLiteral("#RectangleHighlight1 { background: #FFD966; border-radius: 4px; }"));
    // The band spans both columns of row 0, the same cell range the caption and the type buttons
    // take. Widgets added later to that row draw over it.
    form->addWidget(RectangleHighlight1, row, 0, 1, 2);
    // There is no buddy here, because the caption stands for a group of four buttons, not one
    // control.
    caption(QStringLiteral("Campaign Type:"));
    campaignType = new QButtonGroup(page);
    campaignType->setObjectName(QStringLiteral("campaignType"));
    auto* types = new QHBoxLayout;
    types->setContentsMargins(4, 6, 4, 6);
    const QStringList typeTexts = {QStringLiteral("&Reminder"), QStringLiteral("R&ecall"),
                                   QStringLiteral("Ne&wsletter"), QStringLiteral("&Other")};
    // Each button's id in campaignType is its index in campaignKinds, which is how
    // chooseCampaignType and preferenceKey find the chosen kind. typeTexts must have at least as
    // many entries as campaignKinds, since at() is used.
    for (size_t i = 0; i < campaignKinds().size(); ++i) {
        auto* button = named(new QRadioButton(typeTexts.at(qsizetype(i)), page), campaignKinds()[i].button);
        campaignType->addButton(button, int(i));
        typeButtons_.append(button);
        types->addWidget(button);
    }
    types->addStretch(1);
    // The button row takes column 1, beside the caption in column 0.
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
    // Index i pairs the i-th check box with the i-th document list. The boxes go in the top row of
    // the inner grid and the lists in the row below, so each list sits under its box.
    for (int i = 0; i < 3; ++i) {
        methods->addWidget(boxes.at(i), 0, i);
        QComboBox* list = lists.at(i);
        // The mnemonic ampersand is removed, so "&SMS" gives the name "SMS document to send".
        list->setAccessibleName(QString(boxes.at(i)->text()).remove(u'&') +
                                QStringLiteral(" document to send"));
        // A list stays disabled until tickMethod sees its box ticked.
        list->setEnabled(false);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(10);
        // The closed box can be narrow, but the drop-down view is at least kDocumentListWidth wide
        // so that long names show in full.
        list->view()->setMinimumWidth(kDocumentListWidth);
        // The closed box may cut a name off; its tooltip holds the whole one.
        connect(list, &QComboBox::currentIndexChanged, list,
                [list] { list->setToolTip(list->currentText()); });
        methods->addWidget(list, 1, i);
    }
    form->addLayout(methods, row++, 1);
    // row has already moved past the methods row, so row - 1 puts this caption in column 0 of that
    // row. AlignBottom lines it up with the document lists, which are the bottom half of the inner
    // grid. The caption above it takes the top.
    form->addWidget(new QLabel(QStringLiteral("Document to Send:"), page), row - 1, 0, Qt::AlignBottom);

    auto* recipients = new QHBoxLayout;
    ComboBoxMailingList = named(new QComboBox(page), "ComboBoxMailingList");
    caption(QStringLiteral("Mailing L&ist:"), ComboBoxMailingList);
    ComboBoxMailingList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CheckBoxAllPatients =
        named(new QCheckBox(QStringLiteral("&All Active Patients"), page), "CheckBoxAllPatients");
    // The mailing list stretches and the check box keeps its own width.
    recipients->addWidget(ComboBoxMailingList, 1);
    recipients->addWidget(CheckBoxAllPatients);
    form->addLayout(recipients, row++, 1);

    EditRpR = named(new QLineEdit(page), "EditRpR");
    caption(QStringLiteral("Re&venue per Recipient:"), EditRpR);
    // Accepted values run from 0 to ten thousand million, with at most two decimals. Standard
    // notation rejects exponent forms such as 1e3.
    auto* validator = new QDoubleValidator(0, 10000000000.0, 2, EditRpR);
    validator->setNotation(QDoubleValidator::StandardNotation);
    EditRpR->setValidator(validator);
    EditRpR->setMaximumWidth(160);
    form->addWidget(EditRpR, row++, 1, Qt::AlignLeft);
    // The empty row after the last control takes the spare height, which keeps the form packed at
    // the top.
    form->setRowStretch(row, 1);
    // A stretch of 3 goes to the form; the right-hand column has fixed widths set below.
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
    // statRow is captured by reference, so each call fills the next row and moves on. value is a
    // reference to a member pointer, so the label made here is stored in that member.
    const auto addValue = [&](const QString& text, QLabel*& value, const char* name) {
        grid->addWidget(new QLabel(text, stats), statRow, 0);
        // Every figure starts at kZero; countRecipients puts them back to it whenever it runs.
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
    // The revenue figure spans both columns and is shown larger and bold, 1.8 times the base point
    // size.
    LabelRevenue = newLabel("LabelRevenue", kStartRevenue, stats);
    QFont large = LabelRevenue->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.8);
    LabelRevenue->setFont(large);
    LabelRevenue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(LabelRevenue, statRow++, 0, 1, 2);
    right->addWidget(stats);
    // The chart's minimum height of 200 applies while it takes the spare height of the right-hand
    // column, with a stretch of 1.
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
    // The hint icon is the style's standard information icon, scaled to 28 by 28.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(28, 28));
    HelpText = named(new QLabel(hintBar), "HelpText");
    // Rich text is needed because the help texts hold <b> and <br> markup.
    HelpText->setTextFormat(Qt::RichText);
    HelpText->setWordWrap(true);
    hint->addWidget(icon, 0, Qt::AlignTop);
    hint->addWidget(HelpText, 1);
    layout->addWidget(hintBar);
    return page;
}

// kind is a button id from campaignType, so it indexes campaignKinds. A value outside the array
// makes at() throw std::out_of_range. The document query is closed before its condition changes;
// loadDocumentLists then reopens it with the new condition.
void NewCampaignWizard::chooseCampaignType(int kind) {
    const CampaignKind& chosen = campaignKinds().at(size_t(kind));
    campaign_type = chosen.campaignType;
    data_.PgQueryDocs->close();
    data_.PgQueryDocs->setCondition(chosen.documentsCondition);
    loadDocumentLists();
}

// Resets the whole settings page for the chosen campaign type. It enables the controls, sets
// default ticks, and refills the three document lists and the mailing list with nothing selected.
// It then recounts recipients and updates the Next button.
void NewCampaignWizard::loadDocumentLists() {
    // The gold band, which draws attention to the type row, goes once a type is chosen.
    RectangleHighlight1->hide();
    EditCampaignName->setEnabled(true);
    for (const Method& method : methods_)
        method.box->setEnabled(true);
    ComboBoxMailingList->setEnabled(true);
    EditRpR->setEnabled(true);

    // A news campaign can only go by email, and only news can use All Active Patients. For other
    // kinds, the recipients come from a mailing list, and SMS plus email are the default methods.
    const bool news = campaign_type == kNewsType;
    CheckBoxSendSMS->setChecked(!news);
    CheckBoxSendSMS->setEnabled(!news);
    CheckBoxSendEmail->setChecked(true);
    CheckBoxSendEmail->setEnabled(true);
    CheckBoxSendLetter->setChecked(false);
    CheckBoxSendLetter->setEnabled(!news);
    CheckBoxAllPatients->setChecked(false);
    CheckBoxAllPatients->setEnabled(news);

    // Each method's pairs list and its combo box are emptied together, so an entry's index in one
    // matches its index in the other.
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
        // A document can join more than one list. Each list gets the "name (lang)" text, and the
        // matching pairs list gets the name and id at the same index. That shared index is what
        // selectedId relies on.
        for (docs.first(); !docs.eof(); docs.next()) {
            const QString name = docs.field(QStringLiteral("doc_name")).text();
            const QString id = docs.field(QStringLiteral("doc_id")).text();
            const QString entry = documentEntryText(name, docs.field(QStringLiteral("doc_lang")).text());
            const DocumentLists lists =
                documentListsFor(int(docs.field(QStringLiteral("doc_media")).integer()),
                                 int(docs.field(QStringLiteral("doc_type")).integer()));
            // The flags go to methods_ entries 0, 1 and 2 as SMS, email and letter. This order has
            // to match the order in which methods_ holds its boxes and lists.
            const std::pair<bool, const Method*> targets[] = {
                {lists.sms, &methods_[0]}, {lists.email, &methods_[1]}, {lists.letter, &methods_[2]}};
            for (const auto& [wanted, method] : targets) {
                if (!wanted)
                    continue;
                method->documents->addItem(entry);
                method->pairs->append({name, id});
            }
        }
        // This is still inside the blockers, so unselecting emits no index change and the tooltip
        // connection does not run. The tooltip is therefore cleared by hand here.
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
        // With signals blocked, filling the list and unselecting it give no index change. The only
        // selection left is one the user makes.
        const QSignalBlocker blocker(ComboBoxMailingList);
        for (lists.first(); !lists.eof(); lists.next()) {
            const QString name = lists.field(QStringLiteral("mailing_list_name")).text();
            mailingLists.append({name, lists.field(QStringLiteral("run_id")).text()});
            ComboBoxMailingList->addItem(name);
        }
        // The list starts unselected, so recipientsChosen stays false until a list or All Active
        // Patients is picked.
        ComboBoxMailingList->setCurrentIndex(-1);
    }
    lists.close();
    widenToEntries(ComboBoxMailingList, 0);

    // All boxes and lists were just reset. The counts and the Next button are worked out again
    // from that state.
    countRecipients();
    updateNextButton();
}

// method indexes methods_. The document list follows its box, and the counts are redone because
// the total only adds ticked methods.
void NewCampaignWizard::tickMethod(int method) {
    const Method& changed = methods_.at(method);
    changed.documents->setEnabled(changed.box->isChecked());
    countRecipients();
    updateNextButton();
}

bool NewCampaignWizard::recipientsChosen() const {
    return ComboBoxMailingList->currentIndex() >= 0 || CheckBoxAllPatients->isChecked();
}

// The checks are independent. Any ticked method and any chosen document pass, even when the
// document is in another method's list.
void NewCampaignWizard::updateNextButton() {
    bool anyMethod = false;
    bool anyDocument = false;
    for (const Method& method : methods_) {
        anyMethod = anyMethod || method.box->isChecked();
        anyDocument = anyDocument || method.documents->currentIndex() >= 0;
    }
    ButtonNext1->setEnabled(
        pageOneComplete(EditCampaignName->text(), anyMethod, anyDocument, recipientsChosen()));
}

// checkedId gives -1 while no type is checked, and that gives an empty key.
QString NewCampaignWizard::preferenceKey() const {
    const int kind = campaignType->checkedId();
    return kind >= 0 ? campaignKinds().at(size_t(kind)).preferenceKey : QString();
}

// This returns an empty string when nothing is selected or when the index is outside pairs.
// Otherwise it returns the id stored at the same index as the combo entry.
QString NewCampaignWizard::selectedId(const QComboBox* list,
                                      const QList<std::pair<QString, QString>>& pairs) const {
    const int index = list->currentIndex();
    return index >= 0 && index < pairs.size() ? pairs.at(index).second : QString();
}

// The total and all count labels are zeroed first, so with no recipients chosen they read zero. A
// chosen mailing list takes precedence over All Active Patients. Each result row is one preference
// value with its count. For example, with SMS and email ticked, the rows sms 40, email 25 and an
// empty value 10 give a total of 65, with 10 shown as no preference.
void NewCampaignWizard::countRecipients() {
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
    // The cost comes from the SMS label text, so it is worked out even when nothing was counted.
    // "40" gives "4" and "0" gives "0".
    LabelSMSCost->setText(smsCostText(LabelSMSCount->text()));
}

// Choosing a list unticks All Active Patients, so only one recipient source is selected at a time.
void NewCampaignWizard::chooseMailingList() {
    setQuietly(CheckBoxAllPatients, false);
    countRecipients();
    updateNextButton();
}

// Ticking clears the list selection. Unticking leaves no recipients chosen, which disables Next.
void NewCampaignWizard::tickAllPatients() {
    if (CheckBoxAllPatients->isChecked())
        unselectQuietly(ComboBoxMailingList);
    countRecipients();
    updateNextButton();
}

// The label always follows the box. The chart is only redrawn when the box holds text, so emptying
// it leaves the last chart in place. The value is revenue per recipient times the total; "12.50"
// with 65 recipients plots 812.5.
void NewCampaignWizard::showRevenue() {
    const QString text = EditRpR->text();
    LabelRevenue->setText(revenueText(text, send_total));
    if (text.isEmpty())
        return;
    TMSFMXChartPotential->showRevenue(send_total, revenueValue(text) * send_total);
}

} // namespace campaigns
