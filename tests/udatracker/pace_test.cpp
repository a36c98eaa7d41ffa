// Pace to target and the year-end settlement forecast: bank holidays, working days, the UDAs
// still to deliver and where a projection falls in the contract's band.
#include "udatracker/report/forecast.h"
#include "udatracker/report/pace.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace udatracker;

namespace {

QDate d(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

const std::set<int> kWeekdays = {1, 2, 3, 4, 5};

ExactUdas udas(const char* text) {
    return parseUdas(QString::fromLatin1(text));
}

// A projection made on the year's last day: the claimed total itself.
Projection atYearEnd(const QString& claimed) {
    return *projectYearEnd(QStringLiteral("2026-2027"), QDate(2027, 3, 31), parseUdas(claimed));
}
Projection atYearEnd(const char* claimed) {
    return atYearEnd(QString::fromLatin1(claimed));
}

} // namespace

TEST(UdaPace, BankHolidaysOfEnglandAndWalesAsPublished) {
    struct Case {
        int year;
        std::vector<const char*> days;
    };
    const Case cases[] = {
        // The early May holiday moved to Friday 8 May for VE Day; Boxing Day on a Saturday.
        {2020,
         {"2020-01-01", "2020-04-10", "2020-04-13", "2020-05-08", "2020-05-25", "2020-08-31", "2020-12-25",
          "2020-12-28"}},
        // Christmas Day on a Saturday, Boxing Day on a Sunday: Monday 27 and Tuesday 28.
        {2021,
         {"2021-01-01", "2021-04-02", "2021-04-05", "2021-05-03", "2021-05-31", "2021-08-30", "2021-12-27",
          "2021-12-28"}},
        // New Year's Day on a Saturday; the spring holiday moved to 2 June, the Jubilee on 3 June
        // and the State Funeral added; Christmas Day on a Sunday is held on Tuesday 27.
        {2022,
         {"2022-01-03", "2022-04-15", "2022-04-18", "2022-05-02", "2022-06-02", "2022-06-03", "2022-08-29",
          "2022-09-19", "2022-12-26", "2022-12-27"}},
        // New Year's Day on a Sunday: Monday 2 January; the Coronation added.
        {2023,
         {"2023-01-02", "2023-04-07", "2023-04-10", "2023-05-01", "2023-05-08", "2023-05-29", "2023-08-28",
          "2023-12-25", "2023-12-26"}},
        {2024,
         {"2024-01-01", "2024-03-29", "2024-04-01", "2024-05-06", "2024-05-27", "2024-08-26", "2024-12-25",
          "2024-12-26"}},
        {2025,
         {"2025-01-01", "2025-04-18", "2025-04-21", "2025-05-05", "2025-05-26", "2025-08-25", "2025-12-25",
          "2025-12-26"}},
        // Boxing Day on a Saturday: the substitute day is Monday 28 December.
        {2026,
         {"2026-01-01", "2026-04-03", "2026-04-06", "2026-05-04", "2026-05-25", "2026-08-31", "2026-12-25",
          "2026-12-28"}},
        {2027,
         {"2027-01-01", "2027-03-26", "2027-03-29", "2027-05-03", "2027-05-31", "2027-08-30", "2027-12-27",
          "2027-12-28"}},
        // By the same rule: New Year's Day on a Saturday moves to Monday 3 January.
        {2028,
         {"2028-01-03", "2028-04-14", "2028-04-17", "2028-05-01", "2028-05-29", "2028-08-28", "2028-12-25",
          "2028-12-26"}},
    };
    for (const Case& c : cases) {
        QList<QDate> expected;
        for (const char* day : c.days)
            expected << d(day);
        EXPECT_EQ(bankHolidays(c.year), expected) << c.year;
    }
    // A holiday at a weekend closes its own day as well as its substitute; a moved one only the new day.
    const std::set<QDate> closed2027 = bankHolidayClosures(2027);
    for (const char* day : {"2027-12-25", "2027-12-26", "2027-12-27", "2027-12-28"})
        EXPECT_TRUE(closed2027.count(d(day))) << day;
    EXPECT_TRUE(bankHolidayClosures(2028).count(d("2028-01-01")));
    EXPECT_FALSE(bankHolidayClosures(2020).count(d("2020-05-04")));
    EXPECT_FALSE(bankHolidayClosures(2022).count(d("2022-05-30")));
}

TEST(UdaPace, WorkingDaysFromTomorrowToTheYearEnd) {
    struct Case {
        const char* today;
        const char* lastDay;
        std::set<int> week;
        std::vector<const char*> open;
        int expected;
    };
    const std::set<int> sixDays = {1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        // March 2025: 21 weekdays, no bank holiday; today itself never counts.
        {"2025-02-28", "2025-03-31", kWeekdays, {}, 21},
        {"2025-03-28", "2025-03-31", kWeekdays, {}, 1},
        {"2025-03-30", "2025-03-31", kWeekdays, {}, 1},
        {"2025-03-31", "2025-03-31", kWeekdays, {}, 0},
        // 24 and 29-31 December (25 and 28 are bank holidays), January less New Year's Day,
        // February, March less Good Friday and Easter Monday.
        {"2026-12-23", "2027-03-31", kWeekdays, {}, 4 + 20 + 20 + 21},
        // Six days a week with holidays on a Saturday: Boxing Day 2026 (Saturday 26) and its
        // Monday 28 are both closed, leaving 24, 29, 30 and 31.
        {"2026-12-23", "2026-12-31", sixDays, {}, 4},
        // Christmas Day 2027 and New Year's Day 2028 on Saturdays, each with its substitute
        // Monday (and Tuesday 28 for Boxing Day): 24, 29, 30, 31 December and 4 January.
        {"2027-12-23", "2028-01-04", sixDays, {}, 5},
        // A computed holiday the practice opens on.
        {"2027-05-02", "2027-05-07", kWeekdays, {}, 4},
        {"2027-05-02", "2027-05-07", kWeekdays, {"2027-05-03"}, 5},
    };
    for (const Case& c : cases) {
        std::set<QDate> open;
        for (const char* day : c.open)
            open.insert(d(day));
        EXPECT_EQ(workingDaysLeft(d(c.today), d(c.lastDay), c.week, {}, open), c.expected) << c.today;
    }
    // A practice's own closed days.
    EXPECT_EQ(workingDaysLeft(d("2025-03-23"), d("2025-03-31"), sixDays, {d("2025-03-24")}), 6);
}

TEST(UdaPace, StillToDeliverAndPerWorkingDay) {
    // 1,000 UDAs target, 900 delivered, 20 working days left.
    const PaceNeeded low = paceNeeded(96, 1000, udas("900"), 20);
    EXPECT_DOUBLE_EQ(low.toDeliver, 60);
    EXPECT_DOUBLE_EQ(*low.perDay, 3);
    EXPECT_DOUBLE_EQ(*paceNeeded(100, 1000, udas("900"), 20).perDay, 5);
    // The last working day: all that is left falls on it.
    EXPECT_DOUBLE_EQ(*paceNeeded(100, 1000, udas("990"), 1).perDay, 10);
    // Exactly the share is reached: 96 % of 1,085 is 1,041.6.
    EXPECT_TRUE(paceNeeded(96, 1085, udas("1041.60"), 20).reached);
    EXPECT_FALSE(paceNeeded(96, 1085, udas("1041.59"), 20).reached);
    const PaceNeeded above = paceNeeded(100, 1000, udas("1010"), 20);
    EXPECT_TRUE(above.reached);
    EXPECT_DOUBLE_EQ(above.toDeliver, 0);
    // No working day left: no pace, only what is missing.
    const PaceNeeded none = paceNeeded(100, 1000, udas("900"), 0);
    EXPECT_DOUBLE_EQ(none.toDeliver, 100);
    EXPECT_FALSE(none.perDay);
}

TEST(UdaPace, SettlementBandsAndMoney) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const ToleranceBand band;
    struct Case {
        const char* projected;
        SettlementBand band;
        double udas;
        const char* text;
    };
    const Case cases[] = {
        {"900", SettlementBand::Recovered, 100,
         "Below 96%: the commissioner recovers the shortfall of 100 UDAs to 100%"},
        {"970", SettlementBand::ShortfallCarried, 30,
         "Between 96% and 100%: the shortfall of 30 UDAs is carried into next year"},
        {"1000", SettlementBand::OnTarget, 0,
         "Exactly 100%: on target, nothing is recovered or carried forward"},
        {"1010", SettlementBand::ExcessCarried, 10,
         "Between 100% and 102%: the excess of 10 UDAs is carried forward"},
        {"1050", SettlementBand::ExcessUnpaid, 30,
         "Above 102%: 30 UDAs are neither paid nor carried (20 UDAs up to 102% are carried forward)"},
    };
    for (const Case& c : cases) {
        const Settlement s = settlement(atYearEnd(c.projected), 1000, band, 28.5);
        EXPECT_EQ(s.band, c.band) << c.projected;
        EXPECT_NEAR(s.udas, c.udas, 1e-9) << c.projected;
        EXPECT_NEAR(*s.money, c.udas * 28.5, 1e-9) << c.projected;
        EXPECT_EQ(settlementText(s, band), QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(settlement(atYearEnd("900"), 1000, band, std::nullopt).money);
}

// Every target from 5 to 20,000 UDAs in steps of 5, a projection exactly on each edge and a
// hundredth of a UDA either side: the edge itself lands in the band the rule gives it.
TEST(UdaPace, BandEdgesAreExactForEveryTarget) {
    const ToleranceBand band;
    const auto text = [](qint64 hundredths) {
        return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    };
    struct Edge {
        int percent;
        SettlementBand below, at, above;
    };
    const Edge edges[] = {
        {96, SettlementBand::Recovered, SettlementBand::ShortfallCarried, SettlementBand::ShortfallCarried},
        {100, SettlementBand::ShortfallCarried, SettlementBand::OnTarget, SettlementBand::ExcessCarried},
        {102, SettlementBand::ExcessCarried, SettlementBand::ExcessCarried, SettlementBand::ExcessUnpaid},
    };
    int wrong = 0;
    for (qint64 target = 5; target <= 20000; target += 5)
        for (const Edge& e : edges) {
            const qint64 at = target * e.percent; // hundredths of a UDA
            wrong += settlement(atYearEnd(text(at - 1)), target, band, {}).band != e.below;
            wrong += settlement(atYearEnd(text(at)), target, band, {}).band != e.at;
            wrong += settlement(atYearEnd(text(at + 1)), target, band, {}).band != e.above;
        }
    EXPECT_EQ(wrong, 0);
    // Part way through the year too: 12 June 2026 is day 73 of 365, a fifth of the year, so
    // 208.32 claimed point to exactly 1,041.6, 96 % of 1,085.
    const auto june = projectYearEnd(QStringLiteral("2026-2027"), d("2026-06-12"), udas("208.32"));
    ASSERT_TRUE(june);
    EXPECT_EQ(settlement(*june, 1085, band, {}).band, SettlementBand::ShortfallCarried);
    EXPECT_EQ(settlement(*projectYearEnd(QStringLiteral("2026-2027"), d("2026-06-12"), udas("208.31")), 1085,
                         band, {})
                  .band,
              SettlementBand::Recovered);
}

TEST(UdaPace, ShareShownNeverCrossesAnEdge) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const ToleranceBand band;
    // Of 1,000 UDAs: 959.6 is 95.96 % and 999.6 is 99.96 %, short of the edges they round to;
    // 1,000.1 and 1,020.4 are past the edges they round to.
    const std::pair<const char*, const char*> cases[] = {
        {"983.4", "98.3"},   {"960", "96.0"},   {"959.6", "95.9"},   {"999.6", "99.9"}, {"1000", "100.0"},
        {"1000.1", "100.1"}, {"1020", "102.0"}, {"1020.4", "102.1"}, {"1022", "102.2"}};
    for (const auto& [projected, shown] : cases)
        EXPECT_EQ(percentText(atYearEnd(projected), 1000, band), QString::fromLatin1(shown)) << projected;
}

// The panel's words at the year's last day: the example of 1,041.6 UDAs claimed against 1,085,
// exactly 96 %, and a contract exactly on target.
TEST(UdaPace, ForecastWordsOnTheLastDay) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ForecastInput in;
    in.yearItem = QStringLiteral("2026-2027");
    in.contract = QStringLiteral("A1234");
    in.performer = QStringLiteral("All Performers");
    in.today = d("2027-03-31");
    in.target = allocationsTarget(1085, 3, in.contract, in.yearItem);
    in.delivered = udas("1041.60");
    in.udaValue = 28.5;
    const auto line = [](const YearForecast& f, const char* label) {
        for (const auto& [name, text] : f.lines)
            if (name == QString::fromLatin1(label))
                return text;
        return QStringLiteral("(none)");
    };
    const YearForecast atLow = forecastYear(in);
    EXPECT_EQ(line(atLow, "Working days left"), QStringLiteral("0, the financial year has ended"));
    EXPECT_EQ(line(atLow, "Target"),
              QStringLiteral(
                  "1,085 UDAs, the allocations of the 3 performer(s) who claimed on A1234 in 2026-2027"));
    EXPECT_EQ(line(atLow, "To reach 96%"), QStringLiteral("reached"));
    EXPECT_EQ(line(atLow, "To reach 100%"), QStringLiteral("43 UDAs, no working days left"));
    EXPECT_EQ(line(atLow, "Projected year end"), QStringLiteral("1,042 UDAs (96.0% of target)"));
    EXPECT_EQ(line(atLow, "Forecast"),
              QStringLiteral("Between 96% and 100%: the shortfall of 43 UDAs is carried into next year"));
    EXPECT_EQ(atLow.projectionLabel(), QStringLiteral("Projected year end: 1,042 (96.0% of target)"));

    in.delivered = udas("1085");
    const YearForecast onTarget = forecastYear(in);
    EXPECT_EQ(line(onTarget, "Forecast"),
              QStringLiteral("Exactly 100%: on target, nothing is recovered or carried forward"));
    EXPECT_EQ(line(onTarget, "Money at stake"), QStringLiteral("none, on target"));
}
