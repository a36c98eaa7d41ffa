/*
 * Drives the campaign manager's main window through the CampaignWindowTest fixture: widgets are
 * found by object name, clicked or typed into, and then labels, grids, charts and database rows
 * are checked. start(n) brings the program up on the fixture's scratch database; in the tests
 * below, n matches the number of practices the window then offers. Messages shown to the user are
 * read back through dialogLines, so most tests end by checking that no unexpected line appeared.
 * The first test builds the charts alone, with no window. The StartUp tests write their own
 * settings file, call startCampaignManager themselves, and mostly expect the program to end with
 * one message.
 */
#include "windowfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/main/charts.h"
#include "campaigns/main/feedback.h"
#include "campaigns/main/mainform.h"
#include "platform/processend.h"
#include "platform/singleinstance.h"

#include <QAccessible>
#include <QBarSet>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <functional>
#include <numeric>

using namespace campaigns;

namespace {

// Reads the text of every row and sorts it, so a comparison checks the contents whatever the
// grid's order. rows() is called again on each pass. The sort is case-sensitive, which puts "100%
// Smiles" first and "nov18 newsletter" after all the capitalised names.
QStringList campaignNames(const CampaignWindowTest* t, const std::function<int()>& rows,
                          const std::function<QString(int)>& text) {
    (void)t;
    QStringList names;
    for (int row = 0; row < rows(); ++row)
        names.append(text(row));
    names.sort();
    return names;
}

// The seeded campaigns: id and message count by name.
struct SeededCampaign {
    int id;
    // The message count as text, exactly as LabelCStatMC shows it.
    const char16_t* count;
};
// An unknown name gives id 0 and an empty count, so a check against a campaign outside this table
// fails instead of throwing. Campaign 6, the seed's deleted one, is not listed here.
SeededCampaign seeded(const QString& name) {
    static const QHash<QString, SeededCampaign> campaigns = {{u"Nov18 Newsletter"_qs, {1, u"120"}},
                                                             {u"nov18 newsletter"_qs, {2, u"0"}},
                                                             {u"O'Brien's Recall"_qs, {3, u"4"}},
                                                             {u"100% Smiles"_qs, {4, u"7"}},
                                                             {u"Spring Check-up"_qs, {5, u"2"}}};
    return campaigns.value(name, {0, u""});
}

// One y value per day point of the Email Opened series, in the series' own order.
QList<qreal> pointValues(const ActionsChart* chart) {
    QList<qreal> values;
    for (const QPointF& p : chart->emailOpened()->points())
        values.append(p.y());
    return values;
}

// Reads every value of a bar set by index. A set can hold fewer values than there are methods.
QList<qreal> setValues(const QBarSet* set) {
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(set->at(i));
    return values;
}

} // namespace

// The three chart widgets are built alone, with no database or window, so only their fixed look
// and the values pushed in below are checked.
TEST(DashboardCharts, CarryTheirTitlesSeriesColoursAndAxes) {
    SentFormatChart bars;
    DeliveryChart pie;
    ActionsChart actions;
    // Returns null unless there is exactly one axis in that orientation, so the ASSERT below also
    // catches a duplicated axis.
    const auto axis = [](QChartView& view, Qt::Orientation o) -> QAbstractAxis* {
        const QList<QAbstractAxis*> axes = view.chart()->axes(o);
        return axes.size() == 1 ? axes.first() : nullptr;
    };
    struct Case {
        QChartView* view;
        const char16_t* title; // as drawn: the pie's is not shown
        const char16_t* xTitle;
        const char16_t* yTitle;
    };
    // Only the bar and actions charts have axes; the pie is checked on its own after this loop.
    for (const Case& c : {Case{&bars, u"Sent by Format", u"Method Sent", u"Number Sent"},
                          Case{&actions, u"Messages Actioned", u"Date Actioned", u"Number of Actions"}}) {
        EXPECT_EQ(c.view->chart()->title(), QStringView(c.title));
        ASSERT_TRUE(axis(*c.view, Qt::Horizontal) && axis(*c.view, Qt::Vertical))
            << QString::fromUtf16(c.title).toStdString();
        EXPECT_EQ(axis(*c.view, Qt::Horizontal)->titleText(), QStringView(c.xTitle));
        auto* y = qobject_cast<QValueAxis*>(axis(*c.view, Qt::Vertical));
        ASSERT_TRUE(y);
        EXPECT_EQ(y->titleText(), QStringView(c.yTitle));
        EXPECT_EQ(y->labelFormat(), u"%.0f");
        EXPECT_EQ(y->min(), 0);
        EXPECT_FALSE(c.view->isInteractive());
    }
    // The pie has an empty title, no axes and a hidden legend.
    EXPECT_TRUE(pie.chart()->title().isEmpty());
    EXPECT_TRUE(pie.chart()->axes().isEmpty());
    EXPECT_FALSE(pie.chart()->legend()->isVisible());

    // Series: legend text and fill, in order.
    const auto look = [](const QString& name, const QColor& colour) -> QString {
        // The colour is written as #AARRGGBB in upper case, so alpha is compared as well and the
        // hex case cannot differ.
        return name + u' ' + colour.name(QColor::HexArgb).toUpper();
    };
    auto* stacked = qobject_cast<QStackedBarSeries*>(bars.chart()->series().value(0));
    ASSERT_TRUE(stacked);
    QStringList barLooks;
    for (QBarSet* set : stacked->barSets())
        barLooks.append(look(set->label(), set->color()));
    EXPECT_EQ(barLooks, (QStringList{u"Pending #FF0053A6"_qs, u"Read #FF20CA02"_qs, u"Failed #FFDE5D5D"_qs}));

    // The three arguments land in slice order Pending, Failed, Delivered, and each value is
    // carried over unchanged.
    pie.showTotals(15, 1, 12);
    EXPECT_EQ(pie.series()->name(), u"Status");
    QStringList sliceLooks;
    for (QPieSlice* slice : pie.series()->slices())
        sliceLooks.append(look(slice->label(), slice->color()) + u' ' + QString::number(slice->value()));
    EXPECT_EQ(sliceLooks, (QStringList{u"Pending #FF2D4DAA 15"_qs, u"Failed #FFEF2B2B 1"_qs,
                                       u"Delivered #FF18B348 12"_qs}));

    const QList<QAbstractSeries*> lines = actions.chart()->series();
    // Exactly two line series: Email Opened first, then SMS Link, which has no fill brush.
    ASSERT_EQ(lines.size(), 2);
    auto* opened = qobject_cast<QLineSeries*>(lines.at(0));
    ASSERT_TRUE(opened);
    EXPECT_EQ(look(opened->name(), opened->brush().color()), u"Email Opened #FF2187EC");
    EXPECT_EQ(opened->pen().color(), QColor::fromRgba(0xFF26B1E8));
    EXPECT_FALSE(opened->lightMarker().isNull()) << "points carry markers";
    EXPECT_EQ(lines.at(1)->name(), u"SMS Link");
    EXPECT_EQ(static_cast<QLineSeries*>(lines.at(1))->brush().style(), Qt::NoBrush);

    // The bar chart's Y maximum is the largest method total plus ten per cent.
    MailingCounters counters;
    // Worked example: postal has 40 sent and email 39 read, so the largest method total is 40, and
    // 40 × 1.1 gives the 44 checked below.
    counters.store(QStringLiteral("postal"), QStringLiteral("s"), 40);
    counters.store(QStringLiteral("email"), QStringLiteral("r"), 39);
    bars.showCounters(counters);
    EXPECT_DOUBLE_EQ(qobject_cast<QValueAxis*>(axis(bars, Qt::Vertical))->max(), 44);
}

class StartedWindow : public CampaignWindowTest {
protected:
    QStringList listed() {
        return campaignNames(
            this, [this] { return gridRows("Grid1"); },
            [this](int row) { return gridText("Grid1", row, 0); });
    }
    // Only the Return key runs the search; setText on its own leaves the list alone, as the
    // name-search test shows.
    void search(const QString& text) {
        auto* edit = find<QLineEdit>("Edit1");
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString label(const char* name) { return find<QLabel>(name)->text(); }
    // Every column of a grid as its header text and width.
    QStringList columnLayout(const char* grid) {
        // The width is read from the header, so a resized or hidden column changes the text, for
        // example "Campaign 160".
        auto* view = find<QTableView>(grid);
        QStringList columns;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            columns.append(view->model()->headerData(c, Qt::Horizontal).toString() + u' ' +
                           QString::number(view->horizontalHeader()->sectionSize(c)));
        return columns;
    }
};

TEST_F(StartedWindow, OnePracticeIsChosenAtOnceWithoutTheDialog) {
    // With one practice, it is chosen at once and the choose-practice dialog stays hidden.
    ASSERT_TRUE(start(1));
    EXPECT_EQ(program->form->windowTitle(), kApplicationTitle);
    EXPECT_EQ(program->form->size(), QSize(943, 682));
    EXPECT_EQ(program->form->SelectedPractice, u"1");
    EXPECT_EQ(find<QPushButton>("ButtonChoosePractice")->text(), u"Riverside Dental");
    EXPECT_TRUE(find<QWidget>("RectangleChoosePractice")->isHidden());
    // The list opens on its first row, highlighted with its own figures.
    ASSERT_FALSE(highlightedCampaign().isEmpty());
    // The highlighted row decides both selected_campaign and the message-count label, checked
    // against the seed table.
    EXPECT_EQ(program->form->selected_campaign, seeded(highlightedCampaign()).id);
    EXPECT_EQ(find<QLabel>("LabelCStatMC")->text(), seeded(highlightedCampaign()).count);
    EXPECT_TRUE(find<QPushButton>("ButtonDeleteCampaign")->isEnabled());
    // Deleted campaigns are never listed.
    EXPECT_EQ(listed(), QStringList({u"100% Smiles"_qs, u"Nov18 Newsletter"_qs, u"O'Brien's Recall"_qs,
                                     u"Spring Check-up"_qs, u"nov18 newsletter"_qs}));
    EXPECT_EQ(columnLayout("Grid1"), (QStringList{u"Campaign 160"_qs, u"Date 76"_qs, u"Count 60"_qs}));
    // The date column is shown as day/month/year with leading zeros.
    EXPECT_EQ(gridText("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")), 1), u"26/01/2026");
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, SeveralPracticesWaitForAChoiceAndKeepItThroughSearches) {
    ASSERT_TRUE(start(3));
    auto* dialog = find<QWidget>("RectangleChoosePractice");
    EXPECT_TRUE(dialog->isVisible());
    // While the dialog is up, the page beneath it is disabled, the grid is empty and delete is
    // off.
    EXPECT_FALSE(find<QWidget>("Page")->isEnabled()) << "the window beneath the dialog must not be usable";
    EXPECT_EQ(gridRows("Grid1"), 0);
    EXPECT_FALSE(find<QPushButton>("ButtonDeleteCampaign")->isEnabled());
    // With no campaign shown the money label reads "£0" without decimals, unlike the "£0.00" of a
    // shown campaign that has no mailings.
    EXPECT_EQ(label("LabelCStatPR"), u"£0");
    EXPECT_EQ(find<QPushButton>("ButtonChoosePractice")->text(), u"No practice selected");
    EXPECT_TRUE(program->form->SelectedPractice.isEmpty());

    // Button17 is the dialog's OK. With no entry chosen it only adds the message, and the dialog
    // stays open.
    click("Button17");
    EXPECT_EQ(dialogLines(), QStringList{u"You need to choose a practice before sending"_qs});
    EXPECT_TRUE(dialog->isVisible());

    auto* combo = find<QComboBox>("ComboBoxSelectedPractice");
    ASSERT_EQ(combo->count(), 3);
    combo->setCurrentIndex(1); // the name holding "=" is chosen like any other
    click("Button17");
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_TRUE(find<QWidget>("Page")->isEnabled());
    // Combo index 1 maps to practice id "2"; the id is kept as text.
    EXPECT_EQ(program->form->SelectedPractice, u"2");
    EXPECT_EQ(find<QPushButton>("ButtonChoosePractice")->text(), u"Hill Street = Smiles");
    EXPECT_EQ(listed(), QStringList({u"100% Smiles"_qs, u"Spring Check-up"_qs}));

    // "%" is a LIKE wildcard, so the search matches every campaign of practice 2 rather than only
    // names holding a percent sign.
    search(QStringLiteral("%"));
    EXPECT_EQ(listed(), QStringList({u"100% Smiles"_qs, u"Spring Check-up"_qs}));
    search(QStringLiteral("Spring"));
    EXPECT_EQ(listed(), QStringList{u"Spring Check-up"_qs});
    // Button8 empties the search box and lists all campaigns again.
    click("Button8");
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_EQ(listed(), QStringList({u"100% Smiles"_qs, u"Spring Check-up"_qs}));

    // The search stays in force across a change of practice; the list keeps its last choice.
    // The figures and the delete are those of the new list's highlighted campaign.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Spring Check-up")));
    EXPECT_EQ(program->form->selected_campaign, 5);
    search(QStringLiteral("Nov18"));
    // Reopening the dialog shows the practice chosen before.
    click("ButtonChoosePractice");
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->setCurrentIndex(0);
    click("Button17");
    // The earlier "Nov18" search now filters practice 1's list, and the first listed row becomes
    // highlighted with that campaign's figures.
    EXPECT_EQ(listed(), QStringList{u"Nov18 Newsletter"_qs});
    EXPECT_EQ(highlightedCampaign(), u"Nov18 Newsletter");
    EXPECT_EQ(program->form->selected_campaign, 1);
    EXPECT_EQ(label("LabelCStatMC"), u"120");
    // An empty search matches every campaign of the current practice.
    search(QString());
    EXPECT_EQ(listed(),
              QStringList({u"Nov18 Newsletter"_qs, u"O'Brien's Recall"_qs, u"nov18 newsletter"_qs}));

    // A name holding "&" shows and reads as written, not as a key letter.
    click("ButtonChoosePractice");
    combo->setCurrentIndex(2);
    click("Button17");
    // The accessible name is read instead of the button text, so a "&" taken as a key-letter mark
    // would show up here as a missing character.
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(find<QWidget>("ButtonChoosePractice"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(QAccessible::Name), u"Oak & Lane Dental Care");
}

TEST_F(StartedWindow, NameSearchIsTheDatabasesLikeOnEnterOnly) {
    ASSERT_TRUE(start(1));
    // Every campaign of practice 1, in sorted order, kept for the wildcard cases below.
    const QStringList all = listed();
    struct Case {
        QString text;
        QStringList found;
    };
    // The text reaches the database's case-sensitive LIKE as a value. For example, "n_v18" matches
    // "nov18 newsletter" through the one-character wildcard but not "Nov18 Newsletter", whose
    // capital N differs; "100%" keeps only names starting with 100.
    const Case cases[] = {
        {u"Nov18"_qs, {u"Nov18 Newsletter"_qs}}, // case-sensitive
        {u"O'Brien"_qs, {u"O'Brien's Recall"_qs}},
        {u"%"_qs, all},
        {u"100%"_qs, all.filter(QStringLiteral("100"))},
        {u"n_v18"_qs, {u"nov18 newsletter"_qs}},
        {u"'; delete from marketing_campaigns; --"_qs, {}},
    };
    for (const Case& c : cases) {
        search(c.text);
        EXPECT_EQ(listed(), c.found) << c.text.toStdString();
    }
    // Other keys leave the list alone.
    auto* edit = find<QLineEdit>("Edit1");
    edit->clear();
    // Typing without Return does not search: the list keeps the empty result of the last case.
    QTest::keyClicks(edit, QStringLiteral("zzz"));
    EXPECT_EQ(listed(), QStringList());
    // Return now searches for "zzz", which matches nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(listed(), QStringList());
    // Clearing shows every campaign again, which also shows that the quoted delete text in the
    // last case removed no rows.
    click("Button8");
    EXPECT_EQ(listed(), all);
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, ClickingACampaignShowsItsFiguresAndCharts) {
    ASSERT_TRUE(start(1));
    // Campaign 1's figures: 120 messages, £300.00, 12 delivered and 1 with the LabelCStatInv
    // count.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    EXPECT_EQ(program->form->selected_campaign, 1);
    EXPECT_TRUE(find<QPushButton>("ButtonDeleteCampaign")->isEnabled());
    EXPECT_EQ(label("LabelCStatMC"), u"120");
    EXPECT_EQ(label("LabelCStatPR"), u"£300.00");
    EXPECT_EQ(label("LabelCStatDel"), u"12");
    EXPECT_EQ(label("LabelCStatInv"), u"1");

    auto* bars = find<SentFormatChart>("TMSFMXChartSentFormat");
    // Method totals are email 2+7+1=10, SMS 10+5+0=15 and postal 3, so the axis top is 15 × 1.1 =
    // 16.5.
    EXPECT_DOUBLE_EQ(bars->yMaximum(), 16.5);
    // Set 0 holds pending values per method: email, SMS, postal. Sets 1 and 2 hold only two values
    // because postal has no read or failed entry.
    EXPECT_EQ(setValues(bars->set(0)), (QList<qreal>{2, 10, 3}));
    EXPECT_EQ(setValues(bars->set(1)), (QList<qreal>{7, 5}));
    EXPECT_EQ(setValues(bars->set(2)), (QList<qreal>{1, 0}));

    QPieSeries* pie = find<DeliveryChart>("TMSFMXChartDeliveryStatus")->series();
    ASSERT_EQ(pie->count(), 3);
    EXPECT_EQ(pie->slices().at(0)->label(), u"Pending");
    // The pie totals match the bars: pending 2+10+3=15, failed 1+0=1, and Delivered 12 is the 7+5
    // read.
    EXPECT_EQ(pie->slices().at(0)->value(), 15);
    EXPECT_EQ(pie->slices().at(1)->value(), 1);
    EXPECT_EQ(pie->slices().at(2)->label(), u"Delivered");
    EXPECT_EQ(pie->slices().at(2)->value(), 12);
    EXPECT_EQ(pie->slices().at(2)->color(), QColor::fromRgba(0xFF18B348));

    // One point per day from the campaign's first opened email to its last, in calendar order.
    auto* actions = find<ActionsChart>("TMSFMXChartActions");
    // Seven consecutive days over a month boundary, shown without a year. Days with no opened
    // email are still present, with zero.
    EXPECT_EQ(actions->labels(), QStringList({u"28 Jan"_qs, u"29 Jan"_qs, u"30 Jan"_qs, u"31 Jan"_qs,
                                              u"1 Feb"_qs, u"2 Feb"_qs, u"3 Feb"_qs}));
    EXPECT_EQ(pointValues(actions), (QList<qreal>{2, 0, 1, 0, 3, 0, 1}));
    // What a screen reader reads for each chart: its figures.
    EXPECT_EQ(bars->accessibleDescription(),
              u"Email: 2 pending, 7 read, 1 failed; SMS: 10 pending, 5 read, 0 failed; Postal: 3 pending");
    EXPECT_EQ(find<DeliveryChart>("TMSFMXChartDeliveryStatus")->accessibleDescription(),
              u"Pending 15, Failed 1, Delivered 12");
    EXPECT_EQ(actions->accessibleDescription(),
              u"Email Opened per day: 28 Jan 2, 29 Jan 0, 30 Jan 1, 31 Jan 0, 1 Feb 3, 2 Feb 0, 3 Feb 1");

    // A campaign without mailings: zeros, zero bars, an empty pie and no days to show.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")));
    EXPECT_EQ(label("LabelCStatMC"), u"0");
    EXPECT_EQ(label("LabelCStatPR"), u"£0.00");
    EXPECT_EQ(label("LabelCStatDel"), u"0");
    EXPECT_EQ(label("LabelCStatInv"), u"0");
    // With no mailings, the axis top is 0 × 1.1 = 0, and the pending set still holds three zero
    // values.
    EXPECT_DOUBLE_EQ(bars->yMaximum(), 0);
    EXPECT_EQ(setValues(bars->set(0)), (QList<qreal>{0, 0, 0}));
    EXPECT_EQ(pie->count(), 0);
    EXPECT_EQ(actions->emailOpened()->count(), 0);
    EXPECT_EQ(find<DeliveryChart>("TMSFMXChartDeliveryStatus")->accessibleDescription(), u"No mailings");
    EXPECT_EQ(actions->accessibleDescription(), u"No emails opened");
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, TheActionsChartKeepsDaysAYearApartApart) {
    ASSERT_TRUE(start(1));
    // Campaign 3's emails opened a year apart, and a letter "read" in between that is not counted.
    db->exec(QStringLiteral(
        "insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, "
        "mailing_adate) values (3, 'P1', 'email', 'r', '2025-01-30 10:00'), "
        "(3, 'P2', 'email', 'r', '2026-01-30 18:00'), (3, 'P3', 'postal', 'r', '2024-06-01 10:00')"));
    // The inserted rows give campaign 3 two emails read a year apart and one postal read between
    // them.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("O'Brien's Recall")));
    auto* actions = find<ActionsChart>("TMSFMXChartActions");
    // From 30 Jan 2025 to 30 Jan 2026 inclusive is 365 + 1 = 366 days, one point each. The labels
    // carry the year because the span crosses a year.
    ASSERT_EQ(actions->labels().size(), 366);
    EXPECT_EQ(actions->labels().first(), u"30 Jan 2025");
    // Index 2 is 1 Feb, so 31 Jan sits between 30 Jan and 1 Feb and no day is skipped.
    EXPECT_EQ(actions->labels().at(2), u"1 Feb 2025");
    EXPECT_EQ(actions->labels().last(), u"30 Jan 2026");
    const QList<qreal> counts = pointValues(actions);
    EXPECT_EQ(counts.first(), 1);
    EXPECT_EQ(counts.last(), 1);
    // The counts add up to 2, so the postal row added nothing to Email Opened.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 2);
    // Another campaign's chart keeps its own days.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    // The chart is rebuilt for campaign 1's seven days, not extended from the year-long one.
    EXPECT_EQ(actions->labels().size(), 7);
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, FiguresAndDeleteFollowTheHighlightedRow) {
    ASSERT_TRUE(start(1));
    auto* grid = find<QTableView>("Grid1");
    // Checks the highlighted row against the seed table. when names the step in any failure
    // message.
    const auto expectShown = [this](const char* when) {
        const QString name = highlightedCampaign();
        ASSERT_FALSE(name.isEmpty()) << when;
        EXPECT_EQ(program->form->selected_campaign, seeded(name).id) << when;
        EXPECT_EQ(label("LabelCStatMC"), seeded(name).count) << when << ": " << name.toStdString();
        EXPECT_TRUE(find<QPushButton>("ButtonDeleteCampaign")->isEnabled()) << when;
    };
    clickCell("Grid1", 0);
    expectShown("clicked");
    // Moving with the keyboard changes the current row, and the figures follow without a click.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    expectShown("moved down");
    QTest::keyClick(grid, Qt::Key_End);
    expectShown("moved to the end");

    // A click on the highlighted row reads its figures afresh.
    const QString last = highlightedCampaign();
    // The count is changed behind the window, so the click below can only show 999 if it reads the
    // database again.
    db->exec(QStringLiteral("update marketing_campaigns set message_count = 999 where campaign_id = %1")
                 .arg(seeded(last).id));
    clickCell("Grid1", grid->currentIndex().row());
    EXPECT_EQ(label("LabelCStatMC"), u"999");
    // The seeded count is put back, so later steps still match the seed table.
    db->exec(QStringLiteral("update marketing_campaigns set message_count = %1 where campaign_id = %2")
                 .arg(QString::fromUtf16(seeded(last).count))
                 .arg(seeded(last).id));

    // The question names the highlighted campaign, and that one is deleted.
    QTest::keyClick(grid, Qt::Key_Home);
    // Home highlights the first row. That campaign is the one the question must name and the one
    // that must be deleted.
    const QString doomed = highlightedCampaign();
    click("ButtonDeleteCampaign");
    EXPECT_EQ(label("LabelDeleteCampaignName"), doomed);
    click("Button3");
    EXPECT_EQ(rowOfCampaign(doomed), -1);
    // Campaign 6 is the seed's own deleted campaign, so it is left out to count only this delete.
    const auto deleted = db->db().query(QStringLiteral(
        "select campaign_id from marketing_campaigns where campaign_deleted and campaign_id <> 6"));
    ASSERT_EQ(deleted.rowCount(), 1); // besides the seed's deleted campaign, only this one
    EXPECT_EQ(deleted.value(0, 0).integer(), seeded(doomed).id);
    // The row now highlighted shows its own figures, not the deleted campaign's.
    expectShown("after the delete");

    // A search highlights its first match, and its figures and delete button follow.
    search(QStringLiteral("Spring"));
    EXPECT_EQ(highlightedCampaign(), u"Spring Check-up");
    expectShown("after a search");
    // Nothing listed: nothing shown and nothing to delete.
    search(QStringLiteral("no such campaign"));
    // With nothing listed, nothing is highlighted, delete is off and the labels fall back to their
    // empty-list texts.
    EXPECT_TRUE(highlightedCampaign().isEmpty());
    EXPECT_FALSE(find<QPushButton>("ButtonDeleteCampaign")->isEnabled());
    EXPECT_EQ(label("LabelCStatMC"), u"0");
    EXPECT_EQ(label("LabelCStatPR"), u"£0");
    EXPECT_EQ(find<ActionsChart>("TMSFMXChartActions")->emailOpened()->count(), 0);
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, ALockedTableTimesOutInPlainWordsAndTheWindowStaysUsable) {
    // The extra line limits each statement to 1 s, so the lock below ends in a timeout instead of
    // a long wait.
    ASSERT_TRUE(start(1, QStringLiteral("pgtimeout=1\r\n")));
    platform::Database& connection = program->data->PgConnection1;
    QList<bool> waitCursorShown;
    // The earlier hook is captured and called first, so the cursor change still happens. After it,
    // each busy start records whether the wait cursor is the override cursor at that moment.
    connection.setBusyHook([&waitCursorShown, shown = connection.busyHook()](bool busy) {
        shown(busy);
        if (busy)
            waitCursorShown.append(QGuiApplication::overrideCursor() &&
                                   QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    // Another session holds the mailings until it ends.
    db->exec(QStringLiteral("begin"));
    // The lock is taken inside an open transaction on the test's own connection and is held until
    // the rollback below.
    db->exec(QStringLiteral("lock table marketing_mailings in access exclusive mode"));
    QElapsedTimer waited;
    waited.start();
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    // Well under 10 s shows the 1 s limit was applied.
    EXPECT_LT(waited.elapsed(), 10'000);
    EXPECT_EQ(dialogLines(), QStringList{platform::statementTimeoutMessage(1)});
    EXPECT_FALSE(waitCursorShown.isEmpty());
    EXPECT_FALSE(waitCursorShown.contains(false)) << "every statement shows the wait cursor";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone afterwards";

    // The rollback releases the lock, so the same click now succeeds.
    db->exec(QStringLiteral("rollback"));
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    EXPECT_EQ(label("LabelCStatDel"), u"12");
    // Still one line: the successful retry added no message.
    EXPECT_EQ(dialogLines().size(), 1);
}

TEST_F(StartedWindow, AnotherPracticesCampaignShowsNoMoneyFiguresRatherThanStaleOnes) {
    ASSERT_TRUE(start(1));
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    // A row of practice 1 moved to another practice: the campaign statement finds no row for it.
    db->exec(QStringLiteral("insert into practice values (9, 'Elsewhere');"
                            "update marketing_campaigns set practice_id = 9 where campaign_id = 3"));
    // The campaign stays in the grid, but its own statement finds no row for practice 1. The count
    // and money labels turn empty rather than keep campaign 1's values, and deliveries read 0.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("O'Brien's Recall")));
    EXPECT_EQ(program->form->selected_campaign, 3);
    EXPECT_EQ(label("LabelCStatMC"), QString());
    EXPECT_EQ(label("LabelCStatPR"), QString());
    EXPECT_EQ(label("LabelCStatDel"), u"0");
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, DeletingMarksTheCampaignAndHidesIt) {
    ASSERT_TRUE(start(1));
    const int row = rowOfCampaign(QStringLiteral("O'Brien's Recall"));
    clickCell("Grid1", row);
    auto* dialog = find<QWidget>("RectangleDeleteCampaign");
    // "No" and the close button close the dialog and delete nothing.
    for (const char* closer : {"Button7", "Button18"}) {
        click("ButtonDeleteCampaign");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(find<QLabel>("LabelDeleteCampaignName")->text(), u"O'Brien's Recall");
        click(closer);
        EXPECT_TRUE(dialog->isHidden()) << closer;
        EXPECT_NE(rowOfCampaign(QStringLiteral("O'Brien's Recall")), -1) << closer;
    }
    click("ButtonDeleteCampaign");
    click("Button3");
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(rowOfCampaign(QStringLiteral("O'Brien's Recall")), -1);
    // The row is still in the table with campaign_deleted set, so the delete only marks it and
    // hides it from the list.
    const auto kept = db->db().query(QStringLiteral("select campaign_deleted from marketing_campaigns where "
                                                    "campaign_id = 3"));
    ASSERT_EQ(kept.rowCount(), 1);
    EXPECT_TRUE(kept.value(0, 0).boolean());
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, ThePracticeDialogAndTheDeleteQuestionWorkFromTheKeyboard) {
    ASSERT_TRUE(start(3));
    // No practice yet: "New Campaign" is not offered, and says why.
    auto* newCampaign = find<QPushButton>("Button1");
    // Button1 is "New Campaign"; with no practice chosen it is disabled and its tooltip explains
    // why.
    EXPECT_FALSE(newCampaign->isEnabled());
    EXPECT_TRUE(newCampaign->toolTip().startsWith(u"Choose a practice first"_qs))
        << newCampaign->toolTip().toStdString();

    auto* combo = find<QComboBox>("ComboBoxSelectedPractice");
    // Focus is on the combo when the dialog opens, and again at each reopening below.
    ASSERT_EQ(focused(), combo) << "the dialog's first control has the focus";
    // Tab and Shift+Tab go round the dialog's two controls only.
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), find<QWidget>("Button17"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), combo);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), find<QWidget>("Button17"));
    // Escape leaves the dialog without a practice: "New Campaign" is still not offered.
    auto* dialog = find<QWidget>("RectangleChoosePractice");
    // Escape hides the dialog and enables the page, but chooses no practice.
    press(Qt::Key_Escape);
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_TRUE(find<QWidget>("Page")->isEnabled());
    EXPECT_FALSE(newCampaign->isEnabled());
    click("ButtonChoosePractice");
    EXPECT_EQ(focused(), combo);
    // Return presses OK wherever the focus is in the dialog.
    press(Qt::Key_Return);
    EXPECT_EQ(dialogLines(), QStringList{u"You need to choose a practice before sending"_qs});
    // Two Down presses from no selection reach index 1, which is practice "2" once Return confirms
    // it.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 1);
    press(Qt::Key_Return);
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(program->form->SelectedPractice, u"2");
    EXPECT_TRUE(newCampaign->isEnabled());

    // The delete question starts on "No": Return and Escape both keep the campaign.
    auto* question = find<QWidget>("RectangleDeleteCampaign");
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Spring Check-up")));
    // Each key is tried on a freshly opened question. Focus starts on Button7 ("No"), so both keys
    // keep the campaign.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        click("ButtonDeleteCampaign");
        ASSERT_TRUE(question->isVisible());
        EXPECT_EQ(focused(), find<QWidget>("Button7"));
        press(key);
        EXPECT_TRUE(question->isHidden()) << key;
        // After the question closes, focus goes back to the delete button.
        EXPECT_EQ(focused(), find<QWidget>("ButtonDeleteCampaign")) << "the focus is given back";
        EXPECT_NE(rowOfCampaign(QStringLiteral("Spring Check-up")), -1) << key;
    }
    // Return on "Yes" once it has the focus deletes.
    click("ButtonDeleteCampaign");
    // Backtab from "No" reaches Button3 ("Yes").
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), find<QWidget>("Button3"));
    press(Qt::Key_Return);
    EXPECT_TRUE(question->isHidden());
    EXPECT_EQ(rowOfCampaign(QStringLiteral("Spring Check-up")), -1);
    // The only line is the earlier "choose a practice" message; the delete itself adds none.
    EXPECT_EQ(dialogLines().size(), 1);
}

TEST_F(StartedWindow, ResultsOpenAfterAFeedbackCheckAndSortByHeaderClicks) {
    ASSERT_TRUE(start(1));
    // Unlike the other clicks, this one opens the results overlay, and with it a feedback check.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")), 0, true);
    auto* overlay = find<QWidget>("RectangleCampaignResults");
    ASSERT_TRUE(overlay->isVisible());
    // One GET to the check_feedback action, built from the web server address and protocol in the
    // fixture's settings.
    ASSERT_EQ(http->requests().size(), 1);
    EXPECT_EQ(http->requests().at(0).method, "GET");
    EXPECT_EQ(http->requests().at(0).url,
              u"http://127.0.0.1:8282/orivex_air/php/marketing/list_manager.php?action=check_feedback");
    // The window waits for the check, so it is given up well before an upload would be.
    const platform::HttpOptions& bound = http->requests().at(0).options;
    // The check's whole request is limited to 10 s, and its connect limit is no larger than that.
    EXPECT_LE(bound.totalTimeoutMs, 10'000);
    EXPECT_LE(bound.connectTimeoutMs, bound.totalTimeoutMs);
    // 28 result rows for campaign 1, laid out in the five columns below.
    EXPECT_EQ(gridRows("TMSFMXLiveGrid1"), 28);
    EXPECT_EQ(columnLayout("TMSFMXLiveGrid1"),
              (QStringList{u"Patient 250"_qs, u"Status 50"_qs, u"Date Sent 130"_qs, u"Action Date 130"_qs,
                           u"Target 200"_qs}));

    const auto column = [this](int c) {
        QStringList values;
        for (int row = 0; row < gridRows("TMSFMXLiveGrid1"); ++row)
            values.append(gridText("TMSFMXLiveGrid1", row, c));
        return values;
    };
    // Reversing a stable sort also reverses the order of names that differ only in case. For that
    // reason only the first value is compared for the descending order.
    const auto caseInsensitively = [](QStringList values, bool descending) {
        std::stable_sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        if (descending)
            std::reverse(values.begin(), values.end());
        return values;
    };
    auto* header = find<QTableView>("TMSFMXLiveGrid1")->horizontalHeader();
    const QStringList names = column(0);
    // A lower-case forename would sort after every capitalised name if the sort were
    // case-sensitive, so this row tells the two sorts apart.
    EXPECT_TRUE(names.contains(u"anna Taylor"_qs)) << "the first forename, a blank and the surname";
    // The clicks land 10 pixels inside the Patient section, 5 pixels down, so they hit that header
    // section.
    const int patientX = header->sectionViewportPosition(0) + 10;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(patientX, 5));
    EXPECT_EQ(column(0), caseInsensitively(names, false));
    EXPECT_EQ(program->form->resultsSort().order(), u"ASC");
    // After a sort, the current cell goes back to the grid's first cell.
    EXPECT_EQ(find<QTableView>("TMSFMXLiveGrid1")->currentIndex(),
              find<QTableView>("TMSFMXLiveGrid1")->model()->index(0, 0));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(patientX, 5));
    // A second click on the same header turns the order to DESC.
    EXPECT_EQ(column(0).first(), caseInsensitively(names, true).first());
    EXPECT_EQ(program->form->resultsSort().order(), u"DESC");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, 5));
    // The Status column sorts by the mailing_status field, and "b" comes first in ascending order.
    EXPECT_EQ(program->form->resultsSort().field(), u"mailing_status");
    EXPECT_EQ(column(1).first(), u"b");

    // Button13 opens the report page for campaign 1 through the URL opener, under the web server
    // address.
    click("Button13");
    EXPECT_EQ(urls->opened,
              QStringList{u"http://127.0.0.1:8282/orivex_docs/document_results/camp1-report.html"_qs});

    // Opened afresh: a new feedback check with a new client, and no sort.
    click("Button2");
    EXPECT_TRUE(overlay->isHidden());
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")), 0, true);
    EXPECT_EQ(http->requests().size(), 2);
    EXPECT_EQ(http->clientsCreated(), 2);
    EXPECT_TRUE(program->form->resultsSort().field().isEmpty());
    EXPECT_EQ(column(0), names);
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(StartedWindow, AFailedFeedbackCheckIsToldAndTheResultsShowAllTheSame) {
    ASSERT_TRUE(start(1));
    http->setResponder([](const platform::FakeHttp::Request&) -> platform::HttpReply {
        throw platform::HttpStatusError(500, QStringLiteral("Internal Server Error"),
                                        QStringLiteral("HTTP/1.1 500 Internal Server Error"), {});
    });
    // Every check now throws a 500 status error, yet the results still open.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")), 0, true);
    // One line in the log: the message's line break became a blank.
    EXPECT_EQ(dialogLines(), QStringList{u"HttpStatusError: HTTP/1.1 500 Internal Server Error "_qs +
                                         kResultsMayBeOutOfDate});
    // The results open in spite of the failed check.
    EXPECT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());
    // A campaign without mailings still has its one row of empty mailing fields.
    EXPECT_EQ(gridRows("TMSFMXLiveGrid1"), 1);
    EXPECT_EQ(gridText("TMSFMXLiveGrid1", 0, 0), QString());

    // A failure of any other kind is told the same way and does not keep the results closed.
    click("Button2");
    // A different error type, to show that any failure is reported the same way.
    http->setResponder([](const platform::FakeHttp::Request&) -> platform::HttpReply {
        throw platform::IoError(QStringLiteral("no socket left"));
    });
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")), 0, true);
    EXPECT_EQ(dialogLines().value(1), u"IoError: no socket left "_qs + kResultsMayBeOutOfDate);
    EXPECT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());
    // This time campaign 1's 28 rows are shown after the failure.
    EXPECT_EQ(gridRows("TMSFMXLiveGrid1"), 28);
}

TEST_F(StartedWindow, AFailingStatementIsShownAndTheWindowStaysUsable) {
    ASSERT_TRUE(start(1));
    // Renaming the table makes every statement on marketing_mailings fail while the rest of the
    // database still works.
    db->exec(QStringLiteral("alter table marketing_mailings rename to marketing_mailings_away"));
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    // Exactly one message names the missing table, and ended() shows the program kept running.
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).contains(u"marketing_mailings"_qs)) << dialogLines().at(0).toStdString();
    EXPECT_FALSE(ended());
    // The handler stopped at the failing statement, after the figures it had already set.
    EXPECT_EQ(label("LabelCStatMC"), u"120");
    db->exec(QStringLiteral("alter table marketing_mailings_away rename to marketing_mailings"));
    // With the table back, the same click fills the delivered figure. No new message is added, so
    // the count stays at one.
    clickCell("Grid1", rowOfCampaign(QStringLiteral("Nov18 Newsletter")));
    EXPECT_EQ(label("LabelCStatDel"), u"12");
    EXPECT_EQ(dialogLines().size(), 1);
}

TEST_F(CampaignWindowTest, AnEmptyPracticeTableSaysSoAndStaysUsable) {
    // With no practice, the choose button is disabled with its own text, and no dialog is shown.
    ASSERT_TRUE(start(0));
    auto* button = find<QPushButton>("ButtonChoosePractice");
    EXPECT_EQ(button->text(), u"No practice in the database");
    EXPECT_FALSE(button->isEnabled());
    // A campaign is sent for a practice: without one "New Campaign" is not offered, and says why.
    auto* newCampaign = find<QPushButton>("Button1");
    EXPECT_FALSE(newCampaign->isEnabled());
    EXPECT_EQ(newCampaign->toolTip(), u"No campaign can be sent: the practice database holds no practice.");
    EXPECT_TRUE(find<QWidget>("RectangleChoosePractice")->isHidden());
    EXPECT_EQ(gridRows("Grid1"), 0);
    EXPECT_TRUE(dialogLines().isEmpty());
}

class StartUp : public CampaignWindowTest {};

TEST_F(StartUp, WithoutTheSettingsFileTheProgramEndsAtOnce) {
    // With no settings file written, startCampaignManager returns null and the process end is
    // recorded, along with one message.
    program = startCampaignManager();
    EXPECT_FALSE(program);
    EXPECT_TRUE(ended());
    EXPECT_EQ(dialogLines(), QStringList{u"This program can only be run from within Orivex"_qs});
}

TEST_F(StartUp, ASettingsFileWithoutTheWebServerEndsAfterConnecting) {
    // The database is ready and its port and name are set, so the connection can succeed. Ending
    // here then comes from the missing webserver key alone.
    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    writeSettingsFile(QStringLiteral("[Server]\npgport=%1\npgname=%2\n").arg(db->port()).arg(db->name()));
    program = startCampaignManager();
    EXPECT_FALSE(program);
    EXPECT_TRUE(ended());
    EXPECT_EQ(dialogLines(), QStringList{u"This program can only be run from within Orivex"_qs});
}

TEST_F(StartUp, ARefusedConnectionShowsTheDriversTextAndEnds) {
    struct Case {
        QString settings;
        QString expected; // part of the driver's text
    };
    // pgport=1 gets a refused connection. In the second case "localhost" is replaced by a host
    // that cannot be resolved, so the driver's text names that host.
    const Case cases[] = {
        {u"[Server]\npgserver=127.0.0.1\nwebserver=127.0.0.1:8282\npgport=1\n"_qs, u"Connection refused"_qs},
        // "localhost" follows the web server's host: an unknown one cannot be resolved.
        {u"[Server]\npgserver=localhost\nwebserver=no-such-host.invalid:8282\npgport=1\n"_qs,
         u"no-such-host.invalid"_qs},
    };
    for (const Case& c : cases) {
        // The message log and the recorded process end are reset each time, so dialogLines and
        // ended() reflect only the current case.
        QFile::remove(dialogLog);
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        writeSettingsFile(c.settings);
        program = startCampaignManager();
        EXPECT_FALSE(program);
        EXPECT_TRUE(ended());
        ASSERT_EQ(dialogLines().size(), 1);
        EXPECT_TRUE(dialogLines().at(0).contains(c.expected)) << dialogLines().at(0).toStdString();
    }
}

TEST_F(StartUp, ALocalDatabaseSettingFollowsTheWebServersHost) {
    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    writeSettingsFile(QStringLiteral("[Server]\npgserver=localhost\nwebserver=127.0.0.1:8282\nhttp=https://\n"
                                     "pgport=%1\npgname=%2\n")
                          .arg(db->port())
                          .arg(db->name()));
    program = startCampaignManager();
    ASSERT_TRUE(program);
    // The database host came from the web server's address, because the setting was the exact text
    // "localhost".
    EXPECT_EQ(program->data->connectionSettings.host, u"127.0.0.1");
    // webBase puts the http key's value in front of the web server address.
    EXPECT_EQ(program->data->webBase(), u"https://127.0.0.1:8282");
    EXPECT_EQ(program->form->webServerAddr, u"127.0.0.1:8282");
}

TEST_F(StartUp, ASecondCopyShowsItsMessageAndNeverItsWindow) {
    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    writeSettingsFile(settingsFor(*db));
    // The test holds the instance lock under the program's name, so the program sees a copy
    // already running. It ends before any window is made.
    const auto running = platform::InstanceLock::acquire(QStringLiteral("OrivexMarketing"));
    ASSERT_TRUE(running);
    program = startCampaignManager();
    EXPECT_FALSE(program);
    EXPECT_TRUE(ended());
    EXPECT_EQ(dialogLines(),
              QStringList{u"The marketing program is already running, check your start bar."_qs});
}
