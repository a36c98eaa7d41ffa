// The UDA Tracker's window against a scratch database: start-up, the filters, the report with
// its chart, the drill-down, the faults it mends and the exports.
#include "trackerfixture.h"

#include "platform/dataset.h"
#include "platform/processend.h"
#include "platform/singleinstance.h"
#include "testenv.h"
#include "udatracker/app/practiceview.h"
#include "udatracker/app/startup.h"
#include "udatracker/report/chart.h"

#include <QAreaSeries>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

using udatracker::TForm1;

namespace {

QList<double> ys(const QLineSeries* series) {
    QList<double> values;
    for (const QPointF& p : series->points())
        values << p.y();
    return values;
}

// A line of the pace and forecast panel; empty when there is none.
QString lineOfPanel(const TForm1& form, const char* label) {
    for (const auto& [name, text] : form.forecast())
        if (name == QString::fromLatin1(label))
            return text;
    return {};
}

QString lineOf(const TForm1& form, const char* label) {
    const QString text = lineOfPanel(form, label);
    if (text.isEmpty())
        ADD_FAILURE() << "no line " << label;
    return text;
}

} // namespace

TEST_F(TrackerWindowTest, StartUpFillsTheListsAndDrawsOneReport) {
    ASSERT_TRUE(start());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("UDA Tracker for Orivex"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("DIR Azuzora for Orivex"));
    EXPECT_EQ(items("ComboBoxContract"),
              (QStringList{QStringLiteral("A123"), QStringLiteral("A1234"), QStringLiteral("B5678"),
                           QStringLiteral("C9012"), QStringLiteral("D3456"), QStringLiteral("Q'1")}));
    EXPECT_EQ(combo("ComboBoxContract")->currentIndex(), 0);
    // 15 March 2025: the year that began in 2024 is chosen.
    EXPECT_EQ(items("ComboBoxYear").size(), 9);
    EXPECT_EQ(items("ComboBoxYear").first(), QStringLiteral("2025-2026"));
    EXPECT_EQ(combo("ComboBoxYear")->currentText(), QStringLiteral("2024-2025"));
    EXPECT_EQ(combo("ComboBoxMonth")->currentText(), QStringLiteral("All Months"));
    EXPECT_EQ(combo("ComboBoxPerformer")->currentText(), QStringLiteral("All Performers"));
    EXPECT_TRUE(find<QFrame>("Rectangle5")->isHidden());
    EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->isHidden());
    EXPECT_EQ(form->months.size(), 12);
    // The contract, the year and the final call each asked for the report; it ran once.
    EXPECT_EQ(form->reportsRun(), 1);
    EXPECT_TRUE(memo().contains(QStringLiteral("h.fp17_value = 'A123'")));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

TEST_F(TrackerWindowTest, PerformersOfAContractBySubstringAndWithoutStaffRow) {
    ASSERT_TRUE(start());
    EXPECT_EQ(items("ComboBoxPerformer"),
              (QStringList{QStringLiteral("All Performers"), QStringLiteral("Dr James O'Connor"),
                           QStringLiteral("Dr Sarah Patel"), QStringLiteral("Mr Tom Baker"), QString()}));
    EXPECT_EQ(form->providers.first(),
              std::make_pair(QStringLiteral("All Performers"), QStringLiteral("-1")));
    EXPECT_EQ(form->providers.last().second, QStringLiteral("105")); // no staff row: an empty name

    choose("ComboBoxPerformer", QStringLiteral("Dr Sarah Patel"));
    choose("ComboBoxContract", QStringLiteral("B5678"));
    EXPECT_EQ(combo("ComboBoxPerformer")->currentIndex(), 0);
    EXPECT_EQ(items("ComboBoxPerformer").size(), 2);
    EXPECT_TRUE(memo().contains(QStringLiteral("h.fp17_value = 'B5678'")));
    EXPECT_FALSE(memo().contains(QStringLiteral("b.fp17_value =")));
    EXPECT_EQ(figures("date"), QStringList{QStringLiteral("Jan")});
}

TEST_F(TrackerWindowTest, YearViewFiguresTargetAndChart) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    EXPECT_TRUE(memo().contains(QStringLiteral("c.fp17_value >= '20240401' and c.fp17_value <= '20250331'")));
    EXPECT_EQ(figures("date"), (QStringList{QStringLiteral("Apr"), QStringLiteral("Jun"),
                                            QStringLiteral("Jan"), QStringLiteral("Mar")}));
    EXPECT_EQ(figures("claimed_total"), (QStringList{QStringLiteral("5.00"), QStringLiteral("17.00"),
                                                     QStringLiteral("31.50"), QStringLiteral("34.50")}));
    // A claim last answered DAILYS counts as expected even after a schedule; one never answered
    // counts only as claimed.
    EXPECT_EQ(figures("expected_total").last(), QStringLiteral("14.50"));
    EXPECT_EQ(figures("confirmed_total").last(), QStringLiteral("6.00"));
    EXPECT_EQ(figures("noreply_total"), (QStringList{QStringLiteral("1.00"), QStringLiteral("13.00"),
                                                     QStringLiteral("14.00"), QStringLiteral("14.00")}));
    EXPECT_EQ(find<QLabel>("LabelUDATarget")->text(), QStringLiteral("5400"));
    EXPECT_EQ(find<QLabel>("LabelUDARange")->text(), QStringLiteral("5400"));

    udatracker::UdaChart* chart = form->chart();
    EXPECT_EQ(chart->chart()->title(), QStringLiteral("UDAs completed in 2024-2025"));
    const char16_t* names[] = {u"Confirmed (SCHED)", u"Expected (DAILYS)", u"Claimed"};
    const QRgb fills[] = {0xFF9ACD32, 0xFF0000FF, 0xFF8B0000};
    const QRgb strokes[] = {0xFF008000, 0xFF00008B, 0xFFFF0000};
    // The running totals read as whole numbers, halves to even: 31.5 -> 32, 34.5 -> 34, 14.5 -> 14.
    const QList<double> tops[] = {{3, 3, 3, 6}, {4, 4, 17, 20}, {5, 17, 32, 34}};
    for (int i = 0; i < 3; ++i) {
        QAreaSeries* area = chart->area(i);
        ASSERT_TRUE(area);
        EXPECT_EQ(area->name(), QString::fromUtf16(names[i]));
        EXPECT_EQ(area->color().rgba(), fills[i]);
        EXPECT_EQ(area->borderColor().rgba(), strokes[i]);
        EXPECT_DOUBLE_EQ(area->opacity(), 0.5);
        EXPECT_EQ(ys(area->upperSeries()), tops[i]) << i;
        EXPECT_EQ(area->lowerSeries() ? ys(area->lowerSeries()) : QList<double>(4, 0),
                  i == 0 ? QList<double>(4, 0) : tops[i - 1]);
    }
    QLineSeries* target = chart->targetSeries();
    EXPECT_EQ(target->name(), QStringLiteral("Target: all staff"));
    EXPECT_EQ(target->pen().color().rgba(), 0xFFFFA500);
    EXPECT_EQ(target->pen().widthF(), 3);
    EXPECT_EQ(target->points(), (QList<QPointF>{QPointF(0, 450), QPointF(3, 1800)}));
    EXPECT_EQ(chart->xLabels().mid(0, 4), figures("date"));
    const auto* y = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).first());
    EXPECT_EQ(y->titleText(), QStringLiteral("UDAs"));
    EXPECT_EQ(y->min(), 0);
    EXPECT_EQ(chart->chart()->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("Month"));
}

TEST_F(TrackerWindowTest, ToleranceBandAndProjectionInTheRunningYear) {
    ASSERT_TRUE(start(QStringLiteral("[Contract A1234]\r\ntolerance=95,100,103\r\ntarget=5400\r\n")));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    udatracker::UdaChart* chart = form->chart();
    // The band across the whole year, months to come included.
    EXPECT_EQ(chart->xLabels(), (QStringList{QStringLiteral("Apr"), QStringLiteral("Jun"),
                                             QStringLiteral("Jan"), QStringLiteral("Mar")}));
    for (const auto& [name, udas] :
         {std::pair{"95% contract target", 5130.0}, std::pair{"103% contract target", 5562.0}}) {
        QLineSeries* line = chart->outlookLine(QString::fromLatin1(name));
        ASSERT_TRUE(line) << name;
        EXPECT_EQ(ys(line), (QList<double>{udas, udas}));
    }
    // 15 March is working day 243 of 254 (1 April 2024 was Easter Monday): the 34.50 claimed
    // point to 34.5 * 254 / 243, the line starting from the top of the stack (34.5 read as a
    // whole number, halves to even).
    QLineSeries* projection = chart->outlookLine(udatracker::kProjectionName);
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->points().first(), QPointF(3, 34));
    EXPECT_NEAR(projection->points().last().y(), 34.5 * 254 / 243, 1e-9);
    EXPECT_EQ(projection->pen().style(), Qt::DashLine);
    EXPECT_EQ(find<QLabel>("LabelUDAProjection")->text(),
              QStringLiteral("Projected year end: 36 (0.7% of the contract's target)"));

    // A past year has no projection; a month view has neither band nor projection.
    choose("ComboBoxYear", QStringLiteral("2023-2024"));
    EXPECT_TRUE(chart->outlookLine(QStringLiteral("100% contract target")));
    EXPECT_FALSE(chart->outlookLine(udatracker::kProjectionName));
    EXPECT_TRUE(find<QLabel>("LabelUDAProjection")->isHidden());
    choose("ComboBoxMonth", QStringLiteral("February"));
    EXPECT_FALSE(chart->outlookLine(QStringLiteral("100% contract target")));
}

TEST_F(TrackerWindowTest, MonthViewsAndTheirTargets) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    choose("ComboBoxYear", QStringLiteral("2023-2024"));
    choose("ComboBoxMonth", QStringLiteral("February"));
    EXPECT_TRUE(memo().contains(QStringLiteral("c.fp17_value >= '20240201' and c.fp17_value <= '20240229'")));
    EXPECT_EQ(figures("date"), QStringList{QStringLiteral("29")});
    EXPECT_EQ(find<QLabel>("LabelUDATarget")->text(), QStringLiteral("5400"));
    EXPECT_EQ(find<QLabel>("LabelUDARange")->text(), QStringLiteral("450"));
    EXPECT_EQ(form->udaTarget, 450);
    EXPECT_EQ(form->chart()->chart()->axes(Qt::Horizontal).first()->titleText(),
              QStringLiteral("February 2024"));
    EXPECT_EQ(form->chart()->targetSeries()->points(),
              (QList<QPointF>{QPointF(0, 450.0 / 29), QPointF(0, 450)}));

    choose("ComboBoxYear", QStringLiteral("2024-2025"));
    choose("ComboBoxMonth", QStringLiteral("April"));
    EXPECT_TRUE(memo().contains(QStringLiteral("c.fp17_value >= '20240401' and c.fp17_value <= '20240430'")));
    EXPECT_EQ(figures("date"),
              (QStringList{QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("10")}));
    EXPECT_EQ(form->chart()->area(0)->upperSeries()->count(), 3);
}

TEST_F(TrackerWindowTest, PerformerNarrowsFiguresAndTarget) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    choose("ComboBoxPerformer", QStringLiteral("Dr Sarah Patel"));
    EXPECT_TRUE(memo().contains(QStringLiteral(" and h.fp17_value = 'A1234'  and b.fp17_value = '101' ) q")));
    EXPECT_EQ(figures("claimed_total"),
              (QStringList{QStringLiteral("4.00"), QStringLiteral("16.00"), QStringLiteral("29.50")}));
    EXPECT_EQ(find<QLabel>("LabelUDATarget")->text(), QStringLiteral("3000"));
    // The month keeps the performer; the contract resets it.
    choose("ComboBoxMonth", QStringLiteral("January"));
    EXPECT_EQ(combo("ComboBoxPerformer")->currentText(), QStringLiteral("Dr Sarah Patel"));
    EXPECT_EQ(find<QLabel>("LabelUDARange")->text(), QStringLiteral("250"));
    choose("ComboBoxContract", QStringLiteral("A123"));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    EXPECT_EQ(combo("ComboBoxPerformer")->currentText(), QStringLiteral("All Performers"));
    EXPECT_EQ(find<QLabel>("LabelUDATarget")->text(), QStringLiteral("5400"));
    EXPECT_EQ(combo("ComboBoxMonth")->currentText(), QStringLiteral("January"));
}

TEST_F(TrackerWindowTest, DrillDownListsTheClaimsOfTheDay) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    auto* grid = find<QTableView>("StringGrid1");
    // In the year view a double-click does nothing.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       grid->visualRect(grid->model()->index(2, 0)).center());
    EXPECT_TRUE(find<QFrame>("Rectangle5")->isHidden());

    // With a performer chosen the day still lists the claims of all the contract's performers.
    choose("ComboBoxPerformer", QStringLiteral("Dr Sarah Patel"));
    choose("ComboBoxMonth", QStringLiteral("January"));
    ASSERT_EQ(figures("date"), (QStringList{QStringLiteral("07"), QStringLiteral("08")}));
    const QPoint day07 = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, day07);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, day07);
    EXPECT_FALSE(find<QFrame>("Rectangle5")->isHidden());
    platform::Dataset* claims = form->PgQueryDetail;
    EXPECT_TRUE(
        claims->sql().contains(QStringLiteral("c.fp17_value >= '20250107' AND c.fp17_value <= '20250107'")));
    QStringList ids;
    for (int r = 0; r < claims->rowCount(); ++r) {
        ids << claims->value(r, QStringLiteral("fp17_id")).text();
        EXPECT_EQ(claims->value(r, QStringLiteral("completed")).text(), QStringLiteral("07/01/2025"));
    }
    ids.sort();
    // 5 is Dr O'Connor's; 6 is another contract's, and the second practice's 4 and 5 are its own.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("4"), QStringLiteral("5")}));
    EXPECT_FALSE(claims->sql().contains(QStringLiteral("b.fp17_value =")));
    EXPECT_EQ(find<QTableView>("StringGrid2")->model()->columnCount(), 10);

    QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(find<QFrame>("Rectangle5")->isHidden());
    EXPECT_EQ(figures("date").size(), 2);
}

TEST_F(TrackerWindowTest, ContractHoldingAQuoteNeitherBreaksNorChangesTheStatements) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("Q'1"));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
    EXPECT_EQ(items("ComboBoxPerformer"),
              (QStringList{QStringLiteral("All Performers"), QStringLiteral("Dr Liam O'Neil")}));
    EXPECT_TRUE(memo().contains(QStringLiteral("h.fp17_value = 'Q''1'")));
    EXPECT_EQ(figures("date"), QStringList{QStringLiteral("Aug")});
    choose("ComboBoxPerformer", QStringLiteral("Dr Liam O'Neil"));
    EXPECT_EQ(figures("claimed_total"), QStringList{QStringLiteral("1.00")});

    // A value written to widen the statement only finds itself.
    db->exec(
        QStringLiteral("update staff_config set configvalue = $$A1234'or'1'='1$$ where staff_id = '107'"));
    form.reset();
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234'or'1'='1"));
    EXPECT_TRUE(figures("date").isEmpty());
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

TEST_F(TrackerWindowTest, NoContractDrawsNoReportAndSaysWhy) {
    ASSERT_TRUE(db->ready());
    db->exec(QStringLiteral("delete from staff_config where configname = 'nhsedi_cno'"));
    ASSERT_TRUE(start());
    EXPECT_EQ(combo("ComboBoxContract")->count(), 0);
    EXPECT_FALSE(find<QLabel>("LabelNoContract")->isHidden());
    EXPECT_EQ(form->reportsRun(), 0);
    choose("ComboBoxMonth", QStringLiteral("May"));
    EXPECT_EQ(form->reportsRun(), 0);
    EXPECT_TRUE(form->chart()->chart()->series().isEmpty());
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(TrackerWindowTest, IdenticalRefreshesRunOnce) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    const int runs = form->reportsRun();
    form->RefreshReport();
    form->ComboBoxYearChange();
    EXPECT_EQ(form->reportsRun(), runs);
    choose("ComboBoxMonth", QStringLiteral("May"));
    choose("ComboBoxMonth", QStringLiteral("All Months"));
    EXPECT_EQ(form->reportsRun(), runs + 2);
    EXPECT_EQ(form->chart()->area(2)->upperSeries()->count(), 4);
}

TEST_F(TrackerWindowTest, MemoShowsTheStatementOnDemand) {
    ASSERT_TRUE(start());
    QTest::mouseClick(find<QToolButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(find<QPlainTextEdit>("Memo1")->isHidden());
    EXPECT_TRUE(memo().startsWith(QStringLiteral("select *, claimed_total-confirmed_total-expected_total")));
    QTest::mouseClick(find<QToolButton>("Button1"), Qt::LeftButton);
    EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->isHidden());
}

TEST_F(TrackerWindowTest, SecondCopyShowsTheMessageAndLeavesTheFirstRunning) {
    ASSERT_TRUE(start());
    auto second = udatracker::startUdaTracker();
    EXPECT_FALSE(second);
    EXPECT_EQ(dialogLines(),
              QStringList{QStringLiteral("The DIR azuzora is already running, check your start bar.")});
    EXPECT_TRUE(platform::processEnd().ended());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    EXPECT_EQ(figures("date").size(), 4);
    EXPECT_FALSE(platform::InstanceLock::acquire(udatracker::kInstanceName));
}

// Another session holding the claims locked: the report gives up at the time limit with a
// message, and the window works again once the lock is gone.
TEST_F(TrackerWindowTest, ALockedTableStopsTheReportAtTheTimeLimitAndTheWindowStaysUsable) {
    ASSERT_TRUE(start(QStringLiteral("pgtimeout=1\r\n")));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    const int shown = figures("date").size();
    ASSERT_GT(shown, 0);
    {
        platform::Transaction holder(db->db());
        db->exec(QStringLiteral("lock table nhs_fp17 in access exclusive mode"));
        QElapsedTimer timer;
        timer.start();
        choose("ComboBoxContract", QStringLiteral("B5678"));
        EXPECT_LT(timer.elapsed(), 5000);
        ASSERT_EQ(dialogLines().size(), 1) << dialogLines().join(u'|').toStdString();
        EXPECT_TRUE(dialogLines().first().startsWith(
            QStringLiteral("The practice database did not answer within 1 second")))
            << dialogLines().first().toStdString();
    }
    choose("ComboBoxContract", QStringLiteral("A1234"));
    EXPECT_EQ(figures("date").size(), shown);
}

TEST_F(TrackerWindowTest, RefusedConnectionIsShownAndTheProgramEnds) {
    ASSERT_TRUE(db->ready());
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents"));
    QFile ini(QDir::homePath() + QStringLiteral("/Documents/ovAdmin.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Config]\npgserver=127.0.0.1\npgport=1\n");
    ini.close();
    EXPECT_FALSE(udatracker::startUdaTracker());
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().first().contains(QStringLiteral("127.0.0.1")))
        << dialogLines().first().toStdString();
    EXPECT_TRUE(platform::processEnd().ended());
}

TEST_F(TrackerWindowTest, ExportsFiguresAsCsvAndChartAsPng) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    const QString csv = QDir::homePath() + QStringLiteral("/figures.csv");
    const QString png = QDir::homePath() + QStringLiteral("/chart.png");
    QFile answers(QDir::homePath() + QStringLiteral("/answers"));
    ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
    answers.write((csv + u'\n' + png + u'\n').toUtf8());
    answers.close();
    form->ExportFiguresCsv();
    form->ExportChartPng();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    EXPECT_EQ(lines.first(),
              QByteArray("date,claimed,claimed_total,confirmed,confirmed_total,expected,expected_total,"
                         "noreply_total\r"));
    EXPECT_EQ(lines.at(1), QByteArray("Apr,5.00,5.00,3.00,3.00,1.00,1.00,1.00\r"));
    QImage picture(png);
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), form->chart()->grab().size());
    // Cancelled (no answer left): nothing written, nothing said.
    form->ExportFiguresCsv();
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(TrackerWindowTest, PaceAndForecastPanelForTheRunningYear) {
    ASSERT_TRUE(start(QStringLiteral("[Contract A1234]\r\nudavalue=28.50\r\ntarget=5400\r\n")));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    const auto line = [this](const char* label) {
        for (const auto& [name, text] : form->forecast())
            if (name == QString::fromLatin1(label))
                return text;
        ADD_FAILURE() << "no line " << label;
        return QString();
    };
    EXPECT_EQ(line("Pace and forecast"), QStringLiteral("2024-2025, contract A1234, All Performers"));
    // 16 to 31 March 2025: eleven weekdays, no bank holiday.
    EXPECT_EQ(line("Working days left"), QStringLiteral("11 (16/03/2025 to 31/03/2025)"));
    EXPECT_EQ(line("Confirmed"), QStringLiteral("6 UDAs"));
    EXPECT_TRUE(line("To reach 100%").endsWith(QStringLiteral(" a working day")));
    EXPECT_TRUE(line("Forecast").startsWith(QStringLiteral("Below 96%: the commissioner recovers")));
    EXPECT_TRUE(line("Money at stake").endsWith(QStringLiteral(" at £28.50 a UDA")));
    EXPECT_TRUE(line("Note").startsWith(QStringLiteral("A forecast, not a statement")));
    EXPECT_TRUE(find<QLabel>("PanelForecast")->text().contains(QStringLiteral("Working days left")));

    // Another range on screen: the panel still speaks of the running year, read on its own.
    // It is worked out once for the contract and performer: a month view sends only its own two.
    const auto yearView = form->forecast();
    choose("ComboBoxYear", QStringLiteral("2023-2024"));
    const qsizetype sent = form->statementsSent().size();
    choose("ComboBoxMonth", QStringLiteral("February"));
    EXPECT_EQ(form->forecast(), yearView);
    EXPECT_EQ(form->statementsSent().size(), sent + 2);

    // The panel is part of the CSV export.
    const QString csv = QDir::homePath() + QStringLiteral("/figures.csv");
    QFile answers(QDir::homePath() + QStringLiteral("/answers"));
    ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
    answers.write(csv.toUtf8() + '\n');
    answers.close();
    form->ExportFiguresCsv();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\r\nWorking days left,11 (16/03/2025 to 31/03/2025)\r\n"));
}

TEST_F(TrackerWindowTest, PanelWithoutATargetSaysSo) {
    ASSERT_TRUE(db->ready());
    db->exec(QStringLiteral("delete from staff_config where configname = 'nhsedi_alloc'"));
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("A1234"));
    EXPECT_TRUE(lineOfPanel(*form, "Target")
                    .startsWith(QStringLiteral("none: no UDA allocation is set for the "
                                               "performers of A1234")));
    EXPECT_EQ(lineOfPanel(*form, "Forecast"), QString());
    EXPECT_TRUE(dialogLines().isEmpty());
}

// Claim ids the second practice uses as well: each claim meets only its own practice's fields,
// batches and answers, in the figures, the drill-down and the contract's target.
TEST_F(TrackerWindowTest, ASecondPracticeWithTheSameClaimIdsKeepsToItsOwn) {
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("C9012"));
    EXPECT_EQ(figures("date"),
              (QStringList{QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jan")}));
    EXPECT_EQ(figures("claimed_total"),
              (QStringList{QStringLiteral("1.00"), QStringLiteral("13.00"), QStringLiteral("19.00")}));
    EXPECT_EQ(figures("confirmed_total"),
              (QStringList{QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("4.00")}));
    EXPECT_EQ(figures("expected_total"),
              (QStringList{QStringLiteral("0.00"), QStringLiteral("12.00"), QStringLiteral("12.00")}));
    EXPECT_EQ(figures("noreply_total").last(), QStringLiteral("3.00"));

    choose("ComboBoxMonth", QStringLiteral("January"));
    auto* grid = find<QTableView>("StringGrid1");
    ASSERT_EQ(figures("date"), (QStringList{QStringLiteral("07"), QStringLiteral("09")}));
    const QPoint day07 = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, day07);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, day07);
    platform::Dataset* claims = form->PgQueryDetail;
    ASSERT_EQ(claims->rowCount(), 1);
    EXPECT_EQ(claims->value(0, QStringLiteral("fp17_id")).text(), QStringLiteral("2"));
    EXPECT_EQ(claims->value(0, QStringLiteral("batch_id")).text(), QStringLiteral("222"));
    EXPECT_EQ(claims->value(0, QStringLiteral("confirmed_udas")).text(), QStringLiteral("3.00"));
    EXPECT_EQ(claims->value(0, QStringLiteral("staff_id")).text(), QStringLiteral("107"));
}

// An allocation belongs to a performer: a contract whose performer also works on another has no
// derived target, and the panel says so and what to do; a chosen performer's claims on all
// contracts are compared with their allocation.
TEST_F(TrackerWindowTest, ForecastTargetIsTheContractsAndThePanelSaysWhose) {
    ASSERT_TRUE(db->ready());
    db->exec(QStringLiteral(
        "insert into staff_config (staff_id, configname, configvalue) values ('108', 'nhsedi_alloc', '50')"));
    ASSERT_TRUE(start(QStringLiteral("[Contract C9012]\r\ntarget=20\r\n")));
    choose("ComboBoxContract", QStringLiteral("B5678"));
    // Dr O'Connor (1,800) is named on A1234 and B5678 and claims on both: counted whole in each,
    // the two targets would add up to more than is allocated. The label keeps all staff's sum.
    EXPECT_EQ(find<QLabel>("LabelUDATarget")->text(), QStringLiteral("5450"));
    EXPECT_FALSE(form->yearForecast().target.known());
    EXPECT_TRUE(lineOf(*form, "Target")
                    .startsWith(QStringLiteral(
                        "not known: Dr James O'Connor also works on A1234, and an allocation belongs to the "
                        "performer")))
        << lineOf(*form, "Target").toStdString();
    EXPECT_EQ(lineOfPanel(*form, "Forecast"), QString());
    EXPECT_EQ(lineOfPanel(*form, "Money at stake"), QString());
    EXPECT_FALSE(form->chart()->outlookLine(QStringLiteral("100% contract target")));

    // His claims on both contracts (2, 5 on A1234 and 6 on B5678: 5 UDAs) against his allocation.
    choose("ComboBoxPerformer", QStringLiteral("Dr James O'Connor"));
    EXPECT_EQ(lineOf(*form, "Target"),
              QStringLiteral("1,800 UDAs, the allocation of Dr James O'Connor, against the claims on all "
                             "contracts (B5678 and A1234)"));
    EXPECT_EQ(lineOf(*form, "Delivered (claimed)"), QStringLiteral("5 UDAs"));
    EXPECT_FALSE(form->chart()->outlookLine(QStringLiteral("100% of allocation")));

    choose("ComboBoxContract", QStringLiteral("C9012"));
    EXPECT_EQ(lineOf(*form, "Target"), QStringLiteral("The contract's target 20 (setting)"));
    choose("ComboBoxContract", QStringLiteral("Q'1"));
    EXPECT_EQ(lineOf(*form, "Target"),
              QStringLiteral("The contract's target 50 (allocations of Dr Liam O'Neil)"));
    EXPECT_EQ(form->chart()->outlookLine(QStringLiteral("100% contract target"))->points().first().y(), 50);
}

// On 1 April, before anyone has claimed, the target is what it will be the day after.
TEST_F(TrackerWindowTest, TargetOnTheFirstOfAprilBeforeAnyClaim) {
    ASSERT_TRUE(db->ready());
    db->exec(QStringLiteral(
        "insert into staff_config (staff_id, configname, configvalue) values ('108', 'nhsedi_alloc', '50')"));
    now = QDateTime(QDate(2025, 4, 1), QTime(8, 0));
    ASSERT_TRUE(start());
    choose("ComboBoxContract", QStringLiteral("Q'1"));
    EXPECT_EQ(combo("ComboBoxYear")->currentText(), QStringLiteral("2025-2026"));
    EXPECT_EQ(lineOf(*form, "Delivered (claimed)"), QStringLiteral("0 UDAs"));
    EXPECT_EQ(lineOf(*form, "Target"),
              QStringLiteral("The contract's target 50 (allocations of Dr Liam O'Neil)"));
    EXPECT_EQ(lineOf(*form, "To reach 100%"), QStringLiteral("50 UDAs, 0.2 a working day"));
}

// The label under the targets, the panel and the dashed line show one projection, from the
// claimed total as the database gives it (34.50, where the chart's stack rounds to 34).
TEST_F(TrackerWindowTest, LabelPanelAndDashedLineShowOneProjection) {
    ASSERT_TRUE(start(QStringLiteral("[Contract A1234]\r\ntarget=40\r\n")));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    const double projected = 34.5 * 254 / 243; // 36.06, 90.2 % of 40
    EXPECT_EQ(find<QLabel>("LabelUDAProjection")->text(),
              QStringLiteral("Projected year end: 36 (90.2% of the contract's target)"));
    EXPECT_EQ(lineOf(*form, "Projected year end"),
              QStringLiteral("36 UDAs, 90.2% of the contract's target 40 (setting)"));
    QLineSeries* line = form->chart()->outlookLine(udatracker::kProjectionName);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->points().last().y(), projected, 1e-9);
    EXPECT_EQ(lineOf(*form, "Forecast"),
              QStringLiteral("Below 96%: the commissioner recovers the shortfall of 4 UDAs to 100%"));
}

// At the size the window starts with, the whole panel, at least a quarter's rows of the grid
// and every legend entry in full are in view.
TEST_F(TrackerWindowTest, StartSizeShowsTheWholePanelAQuartersRowsAndTheWholeLegend) {
    ASSERT_TRUE(start(QStringLiteral("[Contract A1234]\r\nudavalue=28.50\r\ntarget=5400\r\n")));
    choose("ComboBoxContract", QStringLiteral("A1234"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    auto* scroll = find<QScrollArea>("ScrollForecast");
    auto* panel = find<QLabel>("PanelForecast");
    EXPECT_GE(scroll->viewport()->height(), panel->height());
    EXPECT_GE(scroll->viewport()->width(), panel->width());
    EXPECT_TRUE(panel->text().contains(QStringLiteral("Money at stake")));

    auto* grid = find<QTableView>("StringGrid1");
    ASSERT_GE(grid->model()->rowCount(), 3);
    EXPECT_LE(grid->rowViewportPosition(2) + grid->rowHeight(2), grid->viewport()->height());

    // Every series' name stands in the legend as it is, not shortened.
    QStringList shown;
    QList<QGraphicsItem*> items = form->chart()->chart()->legend()->childItems();
    while (!items.isEmpty()) {
        QGraphicsItem* item = items.takeFirst();
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            shown << text->toPlainText();
        items << item->childItems();
    }
    const QList<QAbstractSeries*> series = form->chart()->chart()->series();
    EXPECT_EQ(series.size(), 8); // three areas, the target, the band's three lines, the projection
    for (const QAbstractSeries* s : series)
        EXPECT_TRUE(shown.contains(s->name()))
            << s->name().toStdString() << " shown as " << shown.join(u'|').toStdString();
}

// The practice view lists every contract of the running year, most at risk first, with its
// performers; it exports as CSV and a double-click opens the contract's report.
TEST_F(TrackerWindowTest, PracticeViewListsEveryContractAndOpensOne) {
    ASSERT_TRUE(db->ready());
    db->exec(QStringLiteral(
        "insert into staff_config (staff_id, configname, configvalue) values ('108', 'nhsedi_alloc', '50')"));
    ASSERT_TRUE(start(QStringLiteral("[Contract A1234]\r\ntarget=40\r\nudavalue=28.50\r\n")));
    const qsizetype before = form->statementsSent().size();
    QTest::mouseClick(find<QPushButton>("ButtonPractice"), Qt::LeftButton);
    udatracker::PracticeView* view = form->practiceView();
    ASSERT_TRUE(view->isVisible());
    // Two statements: the staff settings and the year's claims per contract and performer.
    EXPECT_EQ(form->statementsSent().size(), before + 2);
    QStringList contracts;
    for (const udatracker::PracticeLine& line : view->lines())
        if (line.staffId.isEmpty())
            contracts << line.contract;
    // 15 March 2025: Q'1 (1 UDA of 50) and A1234 (36 of 40) head for recovery, the lowest share
    // first; then the contracts without a target, in their order: A123 and C9012 (no allocation),
    // B5678 (Dr O'Connor is shared), D3456.
    EXPECT_EQ(contracts,
              (QStringList{QStringLiteral("Q'1"), QStringLiteral("A1234"), QStringLiteral("A123"),
                           QStringLiteral("B5678"), QStringLiteral("C9012"), QStringLiteral("D3456")}));
    EXPECT_EQ(view->lines().at(1).staffId, QStringLiteral("108"));
    EXPECT_EQ(view->lines().at(1).cells.at(1), QStringLiteral("Dr Liam O'Neil"));

    const QString csv = QDir::homePath() + QStringLiteral("/practice.csv");
    QFile answers(QDir::homePath() + QStringLiteral("/answers"));
    ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
    answers.write(csv.toUtf8() + '\n');
    answers.close();
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("ButtonPracticeExport")), Qt::LeftButton);
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = saved.readAll().split('\n');
    EXPECT_EQ(rows.first(), QByteArray("Contract,Performer,Delivered,Projected year end,Target,Band,Money at "
                                       "stake,\"To reach the band, a working day\"\r"));
    EXPECT_EQ(rows.at(1),
              QByteArray("Q'1,,1,1,50 (allocations),2.1% (shortfall recovered),no UDA value set,4.3\r"));

    // A double-click on A1234's line: its report for the running year.
    choose("ComboBoxMonth", QStringLiteral("May"));
    QTableView* grid = view->grid();
    const QPoint a1234 = grid->visualRect(grid->model()->index(2, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, a1234);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, a1234);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(combo("ComboBoxContract")->currentText(), QStringLiteral("A1234"));
    EXPECT_EQ(combo("ComboBoxMonth")->currentText(), QStringLiteral("All Months"));
    EXPECT_EQ(figures("date").size(), 4);
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

// The start-size layout once more under a Wayland compositor, where the window's real size and
// fonts come from the compositor rather than the offscreen platform.
TEST(TrackerWaylandTest, StartSizeLayoutUnderWayland) {
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    if (qgetenv("QT_QPA_PLATFORM") == "wayland")
        GTEST_SKIP() << "already running under Wayland";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    env.remove(QStringLiteral("DISPLAY"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=TrackerWindowTest.StartSizeShowsTheWholePanelAQuartersRowsAndTheWholeLegend")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray said = run.readAllStandardOutput() + run.readAllStandardError();
    EXPECT_EQ(run.exitCode(), 0) << said.constData();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
}
