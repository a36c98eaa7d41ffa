// The campaign list: the name search, the highlighted campaign with its figures, and Delete.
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

// The same text is the label shown in the delete overlay and, with the campaign's name appended,
// the question the overlay is given in askToDeleteCampaign, so a change here alters both.
const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete this campaign?");

} // namespace

// Takes a key code rather than an event: only Return or Enter run the search, so typing in Edit1
// does not requery the campaigns on every key.
void TForm1::searchByName(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // The practice restriction is a local filter, so it stays in force whatever the condition.
    data_.PgTableCampaigns->setCondition(campaignSearchCondition(Edit1->text()));
}

// Empties the search box and puts back kCampaignsCondition, the condition used when no name is
// searched.
void TForm1::clearSearch() {
    Edit1->clear();
    data_.PgTableCampaigns->setCondition(kCampaignsCondition);
}

// Makes the campaign with the given id the current row of the list, clearing a name search if that
// is what hides it; nothing changes when the id is not found at all.
void TForm1::highlightCampaign(int campaignId) {
    // Linear scan of the campaigns dataset; for example, id 42 held on row 3 gives 3.
    const auto rowOf = [this, campaignId] {
        const platform::Dataset& campaigns = *data_.PgTableCampaigns;
        for (int row = 0; row < campaigns.rowCount(); ++row)
            if (campaigns.value(row, QStringLiteral("campaign_id")).integer() == campaignId)
                return row;
        // -1 means no row holds the id.
        return -1;
    };
    int row = rowOf();
    // A name search in force may hide the new campaign: it is cleared so that the campaign shows.
    if (row < 0 && !Edit1->text().isEmpty()) {
        clearSearch();
        row = rowOf();
    }
    // Still not found after the search was cleared: the current row is left as it was.
    if (row < 0)
        return;
    // The highlighted row's figures follow by themselves (the grid's current row handler).
    data_.PgTableCampaigns->setCurrentRow(row);
    // Column 0 is enough to bring the whole row into view.
    Grid1->scrollTo(campaignsModel_->index(row, 0));
}

// The grid's current row can be -1 when nothing is highlighted, or past the end once the dataset
// has fewer rows, so it is checked before any figures are read.
void TForm1::showHighlightedCampaign() {
    const int row = Grid1->currentIndex().row();
    if (row >= 0 && row < data_.PgTableCampaigns->rowCount())
        showCampaignFigures(row);
    else
        clearFigures();
}

// Disabling Delete here means the delete question cannot be asked while no campaign's figures are
// shown.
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

// Reads four statements in turn on the shared PgQuery1; each run replaces the rows of the one
// before, so every result is read into labels, counters or lists before the next statement runs.
void TForm1::showCampaignFigures(int row) {
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    if (row < 0 || row >= campaigns.rowCount())
        return;
    // This id is the one each of the statements below is built from.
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
    // Exactly one row is expected; any other count leaves the revenue and message count blank.
    if (query.rowCount() == 1) {
        // The revenue text is derived from the message count together with campaign_rpr.
        LabelCStatPR->setText(potentialRevenueText(query.value(0, QStringLiteral("message_count")).number(),
                                                   query.value(0, QStringLiteral("campaign_rpr")).number()));
        LabelCStatMC->setText(query.value(0, QStringLiteral("message_count")).text());
    } else {
        // Not the chosen practice's campaign: no figures rather than those of the campaign before.
        LabelCStatPR->clear();
        LabelCStatMC->clear();
    }

    // One row per method and status pair is stored; the delivered-or-read and failed totals are
    // then derived from the same counters the bar chart shows.
    MailingCounters counters;
    run(mailingsByMethodAndStatusStatement(selected_campaign));
    for (int i = 0; i < query.rowCount(); ++i)
        counters.store(query.value(i, QStringLiteral("mailing_method")).text(),
                       query.value(i, QStringLiteral("mailing_status")).text(),
                       static_cast<int>(query.value(i, QStringLiteral("total")).integer()));
    LabelCStatDel->setText(QString::number(counters.deliveredOrRead()));
    LabelCStatInv->setText(QString::number(counters.failed()));
    TMSFMXChartSentFormat->showCounters(counters);

    // showTotals appends slices, so the pie is emptied first or slices from the campaign before
    // would remain.
    TMSFMXChartDeliveryStatus->clear();
    run(mailingsByStatusStatement(selected_campaign));
    DeliveryTotals totals;
    for (int i = 0; i < query.rowCount(); ++i)
        totals.store(query.value(i, QStringLiteral("mailing_status")).text(),
                     static_cast<int>(query.value(i, QStringLiteral("total")).integer()));
    // With no rows the pie stays empty instead of showing three zero slices.
    if (query.rowCount() > 0)
        TMSFMXChartDeliveryStatus->showTotals(totals.pending(), totals.failed(), totals.delivered());

    // days and counts are parallel lists: entry i of each comes from row i.
    QList<QDate> days;
    QList<int> counts;
    run(actionsPerDayStatement(selected_campaign));
    for (int i = 0; i < query.rowCount(); ++i) {
        days.append(query.value(i, QStringLiteral("adate")).date());
        counts.append(static_cast<int>(query.value(i, QStringLiteral("acount")).integer()));
    }
    // The query is closed once the last statement's rows have been read.
    query.close();
    const QStringList labels = actionDayLabels(days);
    QList<std::pair<QString, int>> actions;
    // Pairs the i-th day label with the i-th count for the actions chart.
    for (qsizetype i = 0; i < labels.size(); ++i)
        actions.append({labels.at(i), counts.at(i)});
    TMSFMXChartActions->showActions(actions);
}

// Builds the delete overlay: question icon on the left, the question and the campaign's name in
// bold beside it, and Yes then No aligned to the right beneath.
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
    auto* text = new QLabel(kDeleteQuestion, box);
    text->setWordWrap(true);
    // The question alone does not say which campaign: its name stands beneath it.
    LabelDeleteCampaignName = newLabel(QStringLiteral("LabelDeleteCampaignName"), QString(), box);
    LabelDeleteCampaignName->setWordWrap(true);
    // Plain text, so characters in a campaign's name that look like markup are shown as written.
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
    // Focus starts on No as well, so a key pressed as soon as the overlay opens cannot confirm the
    // delete.
    RectangleDeleteCampaign->setFirstControl(Button7);
    RectangleDeleteCampaign->content()->addLayout(question, 1);
    RectangleDeleteCampaign->content()->addLayout(buttons);
    // Kept in overlays_ with the form's other overlays.
    overlays_.append(RectangleDeleteCampaign);
}

void TForm1::askToDeleteCampaign() {
    // The campaign asked about is the highlighted one, named in the question; the overlay keeps
    // the list from moving until it is answered.
    const int row = Grid1->currentIndex().row();
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    // Without a valid highlighted row the overlay is not shown at all.
    if (row < 0 || row >= campaigns.rowCount())
        return;
    // The id is taken again here so that the campaign deleted is the one named in the question.
    selected_campaign = static_cast<int>(campaigns.value(row, QStringLiteral("campaign_id")).integer());
    LabelDeleteCampaignName->setText(campaigns.value(row, QStringLiteral("campaign_name")).text());
    // The overlay's question is the fixed text plus the name, for example the question followed by
    // a space and the campaign's name.
    RectangleDeleteCampaign->setQuestion(kDeleteQuestion + u' ' + LabelDeleteCampaignName->text());
    RectangleDeleteCampaign->show();
}

// Runs the delete for selected_campaign directly on the connection, then hides the overlay and
// rereads the list.
void TForm1::deleteCampaign() {
    data_.PgConnection1.execute(deleteCampaignStatement(selected_campaign));
    RectangleDeleteCampaign->hide();
    // The row that takes the deleted one's place is highlighted and its figures are shown.
    data_.PgTableCampaigns->refresh();
}

// Hides the overlay without touching any data; selected_campaign keeps its value.
void TForm1::keepCampaign() {
    RectangleDeleteCampaign->hide();
}

} // namespace campaigns
