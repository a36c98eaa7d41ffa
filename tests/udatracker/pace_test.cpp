// Pace to target and the year-end settlement forecast: bank holidays, working days, the UDAs
// still to deliver and where a projection falls in the contract's band.
#include "udatracker/report/amounts.h"
#include "udatracker/report/forecast.h"
#include "udatracker/report/pace.h"
#include "udatracker/report/practice.h"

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
    EXPECT_EQ(low.toDeliver, udas("60"));
    EXPECT_DOUBLE_EQ(*low.perDay, 3);
    EXPECT_DOUBLE_EQ(*paceNeeded(100, 1000, udas("900"), 20).perDay, 5);
    // The last working day: all that is left falls on it.
    EXPECT_DOUBLE_EQ(*paceNeeded(100, 1000, udas("990"), 1).perDay, 10);
    // Exactly the share is reached: 96 % of 1,085 is 1,041.6.
    EXPECT_TRUE(paceNeeded(96, 1085, udas("1041.60"), 20).reached);
    EXPECT_FALSE(paceNeeded(96, 1085, udas("1041.59"), 20).reached);
    const PaceNeeded above = paceNeeded(100, 1000, udas("1010"), 20);
    EXPECT_TRUE(above.reached);
    EXPECT_EQ(above.toDeliver, ExactUdas{});
    // No working day left: no pace, only what is missing.
    const PaceNeeded none = paceNeeded(100, 1000, udas("900"), 0);
    EXPECT_EQ(none.toDeliver, udas("100"));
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
        const Settlement s = settlement(atYearEnd(c.projected), 1000, band, 2850);
        EXPECT_EQ(s.band, c.band) << c.projected;
        EXPECT_NEAR(s.udas, c.udas, 1e-9) << c.projected;
        EXPECT_EQ(*s.money, qRound64(c.udas * 2850)) << c.projected;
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
    // Part way through the year too: 12 June 2026 is working day 49 of 251, so 470.40 claimed
    // point to exactly 2,409.6, 96 % of 2,510.
    const auto june = projectYearEnd(QStringLiteral("2026-2027"), d("2026-06-12"), udas("470.40"));
    ASSERT_TRUE(june);
    EXPECT_EQ(settlement(*june, 2510, band, {}).band, SettlementBand::ShortfallCarried);
    EXPECT_EQ(settlement(*projectYearEnd(QStringLiteral("2026-2027"), d("2026-06-12"), udas("470.39")), 2510,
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
    in.target = {
        TargetOf::Kind::Allocations, 1085, in.contract, {QStringLiteral("Dr A"), QStringLiteral("Dr B")}, {}};
    in.delivered = udas("1041.60");
    in.udaValue = 2850;
    const auto line = [](const YearForecast& f, const char* label) {
        for (const auto& [name, text] : f.lines)
            if (name == QString::fromLatin1(label))
                return text;
        return QStringLiteral("(none)");
    };
    const YearForecast atLow = forecastYear(in);
    EXPECT_EQ(line(atLow, "Working days left"), QStringLiteral("0, the financial year has ended"));
    EXPECT_EQ(line(atLow, "Target"),
              QStringLiteral("The contract's target 1,085 (allocations of Dr A, Dr B)"));
    EXPECT_EQ(line(atLow, "To reach 96%"), QStringLiteral("reached"));
    EXPECT_EQ(line(atLow, "To reach 100%"), QStringLiteral("43 UDAs, no working days left"));
    EXPECT_EQ(line(atLow, "Projected year end"),
              QStringLiteral("1,042 UDAs, 96.0% of the contract's target 1,085 (allocations of Dr A, Dr B)"));
    EXPECT_EQ(line(atLow, "Forecast"),
              QStringLiteral("Between 96% and 100%: the shortfall of 43 UDAs is carried into next year"));
    // 43.4 UDAs at £28.50: £1,236.90.
    EXPECT_EQ(line(atLow, "Money at stake"), QStringLiteral("£1,236.90 at £28.50 a UDA"));
    EXPECT_EQ(atLow.projectionLabel(),
              QStringLiteral("Projected year end: 1,042 (96.0% of the contract's target)"));

    in.delivered = udas("1085");
    const YearForecast onTarget = forecastYear(in);
    EXPECT_EQ(line(onTarget, "Forecast"),
              QStringLiteral("Exactly 100%: on target, nothing is recovered or carried forward"));
    EXPECT_EQ(line(onTarget, "Money at stake"), QStringLiteral("none, on target"));
}

namespace {

QString panelLine(const YearForecast& f, const char* label) {
    for (const auto& [name, text] : f.lines)
        if (name == QString::fromLatin1(label))
            return text;
    return QStringLiteral("(none)");
}

ForecastInput runningYear(const char* today, const char* delivered, qint64 target) {
    ForecastInput in;
    in.yearItem = QStringLiteral("2026-2027");
    in.contract = QStringLiteral("A1234");
    in.performer = QStringLiteral("All Performers");
    in.today = d(today);
    in.target = {TargetOf::Kind::Setting, target, in.contract, {}, {}};
    in.delivered = udas(delivered);
    in.udaValue = 2850;
    return in;
}

} // namespace

// Every row of the table of changes either moves a computed holiday or adds a day: a row whose
// "from" is not a computed holiday would silently add a day instead of moving one.
TEST(UdaPace, HolidayTableRowsMoveComputedHolidays) {
    for (int year = 2020; year <= 2029; ++year) {
        qsizetype added = 0;
        for (const HolidayChange& change : holidayChanges())
            if (QString::fromLatin1(change.to).startsWith(QString::number(year)) && !*change.from)
                ++added;
        EXPECT_EQ(bankHolidays(year).size(), 8 + added) << year;
    }
    for (const HolidayChange& change : holidayChanges()) {
        if (!*change.from)
            continue;
        const QDate from = d(change.from), to = d(change.to);
        EXPECT_FALSE(bankHolidays(from.year()).contains(from)) << change.from;
        EXPECT_TRUE(bankHolidays(to.year()).contains(to)) << change.to;
    }
}

// The projection runs on working days: the rate per working day so far over the year's
// working days, the leap day and a moved bank holiday counted as the practice worked them.
TEST(UdaPace, ProjectionOnWorkingDays) {
    struct Case {
        const char* year;
        const char* today;
        qint64 gone, inYear;
    };
    const Case cases[] = {
        // 2027-2028 runs to 31 March 2028, 366 days with Tuesday 29 February: 256 working days.
        {"2027-2028", "2028-02-28", 232, 256},
        {"2027-2028", "2028-02-29", 233, 256},
        // 2022-2023: the spring holiday moved from Monday 30 May to Thursday 2 June, the Jubilee on
        // Friday 3 June: 30 May is worked, 2 and 3 June are not.
        {"2022-2023", "2022-05-31", 40, 251},
        {"2022-2023", "2022-06-03", 41, 251},
        // 1 April 2024 is Easter Monday: the first working day is the 2nd.
        {"2024-2025", "2024-04-02", 1, 254},
        {"2026-2027", "2026-12-11", 178, 251},
    };
    for (const Case& c : cases) {
        const auto p = projectYearEnd(QString::fromLatin1(c.year), d(c.today), udas("100"));
        ASSERT_TRUE(p) << c.today;
        EXPECT_EQ(p->workingDaysGone, c.gone) << c.today;
        EXPECT_EQ(p->workingDaysInYear, c.inYear) << c.today;
    }
    // Before the first working day there is no rate to go on; outside the year no projection.
    EXPECT_FALSE(projectYearEnd(QStringLiteral("2024-2025"), d("2024-04-01"), {}));
    EXPECT_FALSE(projectYearEnd(QStringLiteral("2028-2029"), d("2028-04-02"), {})); // a Sunday
    EXPECT_FALSE(projectYearEnd(QStringLiteral("2025-2026"), d("2025-03-31"), {}));
    // A practice open on Saturdays has more working days in the same year.
    WorkingCalendar saturdays;
    saturdays.week = {1, 2, 3, 4, 5, 6};
    EXPECT_GT(projectYearEnd(QStringLiteral("2026-2027"), d("2026-12-11"), udas("100"), saturdays)
                  ->workingDaysInYear,
              251);
}

// On one day the projection and the pace say the same: 4,272 UDAs in 178 working days is 24 a
// day; over all 251 that is 6,024, exactly 96 % of 6,275, so the 96 % pace is the rate so far.
TEST(UdaPace, ProjectionAndPaceAgreeOnTheSameDay) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const YearForecast f = forecastYear(runningYear("2026-12-11", "4272", 6275));
    EXPECT_EQ(panelLine(f, "Working days left"), QStringLiteral("73 (12/12/2026 to 31/03/2027)"));
    EXPECT_EQ(panelLine(f, "To reach 96%"), QStringLiteral("1,752 UDAs, 24.0 a working day"));
    EXPECT_EQ(panelLine(f, "Projected year end"),
              QStringLiteral("6,024 UDAs, 96.0% of the contract's target 6,275 (setting)"));
    EXPECT_TRUE(panelLine(f, "Forecast").startsWith(QStringLiteral("Between 96% and 100%")));
    ASSERT_TRUE(f.projection);
    EXPECT_EQ(f.projection->compare(shareOf(6275, 96)), 0);
}

// Amounts rounded once: shown lines add up, and a difference under one UDA keeps its decimals.
TEST(UdaPace, RoundedOnceAndSmallAmountsWithDecimals) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the workstation's own plays no part
    const std::pair<const char*, const char*> shown[] = {{"5514.5", "5,515"}, {"0.3", "0.30"},
                                                         {"0.004", "0.00"},   {"0.995", "1.00"},
                                                         {"1", "1"},          {"2585.5", "2,586"}};
    for (const auto& [amount, text] : shown)
        EXPECT_EQ(udasText(udas(amount)), QString::fromLatin1(text)) << amount;
    // 5,514.5 delivered of 8,100: "5,515" and "2,585", not 2,586.
    EXPECT_EQ(udasToGoText(udas("8100"), udas("5514.5")), QStringLiteral("2,585"));
    EXPECT_EQ(udasToGoText(udas("1000"), udas("999.6")), QStringLiteral("0.40"));

    // On the last day: half a UDA or less over or under the target is not "0 UDAs".
    const YearForecast over = forecastYear(runningYear("2027-03-31", "1000.3", 1000));
    EXPECT_EQ(panelLine(over, "Forecast"),
              QStringLiteral("Between 100% and 102%: the excess of 0.30 UDAs is carried forward"));
    EXPECT_EQ(panelLine(over, "Money at stake"), QStringLiteral("£8.55 at £28.50 a UDA"));
    const YearForecast under = forecastYear(runningYear("2027-03-31", "5514.5", 8100));
    EXPECT_EQ(panelLine(under, "Delivered (claimed)"), QStringLiteral("5,515 UDAs"));
    EXPECT_EQ(panelLine(under, "To reach 100%"), QStringLiteral("2,585 UDAs, no working days left"));
    EXPECT_TRUE(panelLine(under, "Forecast").contains(QStringLiteral("the shortfall of 2,585 UDAs")));
    // Above the band: the UDAs over 102 % and those carried add up to the excess shown.
    const YearForecast above = forecastYear(runningYear("2027-03-31", "1030.5", 1000));
    EXPECT_EQ(
        panelLine(above, "Forecast"),
        QStringLiteral("Above 102%: 11 UDAs are neither paid nor carried (20 UDAs up to 102% are carried "
                       "forward)"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Money in pence, halves up, always in pounds.
TEST(UdaPace, MoneyToThePenny) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    struct Case {
        const char* udas;
        qint64 pencePerUda;
        qint64 pence;
        const char* text;
    };
    const Case cases[] = {
        {"44.87", 2850, 127880, "£1,278.80"}, // 1,278.795: the half penny goes up
        {"44.86", 2850, 127851, "£1,278.51"},
        {"0.01", 2850, 29, "£0.29"}, // 0.285
        {"0.30", 2850, 855, "£8.55"},
        {"0", 2850, 0, "£0.00"},
        {"1000", 2850, 2850000, "£28,500.00"},
        {"43.4", 2850, 123690, "£1,236.90"},
        {"123456.78", 3333, 411481448, "£4,114,814.48"}, // 4,114,814.4774
    };
    for (const Case& c : cases) {
        const qint64 pence = moneyPence(udas(c.udas), c.pencePerUda);
        EXPECT_EQ(pence, c.pence) << c.udas;
        EXPECT_EQ(moneyText(pence), QString::fromUtf8(c.text)) << c.udas;
    }
    // A projection's fraction is kept: a third of a UDA at £3.00 is exactly £1.00.
    EXPECT_EQ(moneyPence(10000, 3, 300), 100);
    EXPECT_EQ(moneyPence(10000, 3, 100), 33);
    const std::pair<const char*, std::optional<qint64>> values[] = {
        {"28.50", 2850},          {"28.5", 2850},         {"28", 2800},         {" 0.05 ", 5},
        {"28.505", std::nullopt}, {"lots", std::nullopt}, {"-1", std::nullopt}, {".5", std::nullopt},
        {"28.", std::nullopt},    {"1,000", std::nullopt}};
    for (const auto& [text, pence] : values)
        EXPECT_EQ(parsePence(QString::fromLatin1(text)), pence) << text;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

namespace {

// A practice's settings: 103 works on two contracts; 105 claims on one it is not named on.
QList<StaffMember> practiceStaff() {
    return {{QStringLiteral("101"), QStringLiteral("Dr Patel"), {QStringLiteral("A1234")}, 3200},
            {QStringLiteral("102"), QStringLiteral("Dr O'Connor"), {QStringLiteral("A1234")}, 2800},
            {QStringLiteral("103"),
             QStringLiteral("Dr Chen"),
             {QStringLiteral("A1234"), QStringLiteral("B5678")},
             1500},
            {QStringLiteral("104"), QStringLiteral("Mr Baker"), {QStringLiteral("B5678")}, 2000},
            {QStringLiteral("105"), QStringLiteral("staff member 105"), {QStringLiteral("X1")}, 600},
            {QStringLiteral("201"), QStringLiteral("Dr Khan"), {QStringLiteral("C9012")}, 3000},
            {QStringLiteral("202"), QStringLiteral("Dr Novak"), {QStringLiteral("C9012")}, 2500},
            {QStringLiteral("106"), QStringLiteral("Ms Green"), {}, std::nullopt}};
}

ClaimTotals claims(const char* contract, const char* staff, const char* claimed) {
    return {QString::fromLatin1(contract), QString::fromLatin1(staff), udas(claimed), {}};
}

} // namespace

// An allocation belongs to a performer: a contract's target counts nobody twice.
TEST(UdaTargets, AContractsTargetNeverCountsAPerformerTwice) {
    const QList<StaffMember> staff = practiceStaff();
    const QList<ClaimTotals> year = {claims("A1234", "101", "2000"), claims("A1234", "103", "600"),
                                     claims("B5678", "103", "400"),  claims("B5678", "104", "1300"),
                                     claims("C9012", "201", "2000"), claims("X1", "105", "10"),
                                     claims("Y2", "105", "5")};
    // Dr Chen works on both A1234 and B5678: neither contract's target can be derived.
    const TargetOf b = contractTarget(QStringLiteral("B5678"), std::nullopt, staff, year);
    EXPECT_EQ(b.kind, TargetOf::Kind::Shared);
    EXPECT_FALSE(b.known());
    EXPECT_EQ(b.names, QStringList{QStringLiteral("Dr Chen")});
    EXPECT_EQ(b.otherContracts, QStringList{QStringLiteral("A1234")});
    EXPECT_TRUE(b.description().startsWith(QStringLiteral("not known: Dr Chen also works on A1234")));
    EXPECT_TRUE(b.description().contains(QStringLiteral("target= in a [Contract B5678] section")));
    EXPECT_EQ(contractTarget(QStringLiteral("A1234"), std::nullopt, staff, year).kind,
              TargetOf::Kind::Shared);
    // The practice's setting decides.
    const TargetOf set = contractTarget(QStringLiteral("B5678"), 3000, staff, year);
    EXPECT_EQ(set.udas, 3000);
    EXPECT_EQ(set.phrase(), QStringLiteral("the contract's target 3,000 (setting)"));
    // Nobody shared: the allocations, whether or not anyone has claimed yet (1 April).
    for (const QList<ClaimTotals>& claimed : {year, QList<ClaimTotals>{}}) {
        const TargetOf c = contractTarget(QStringLiteral("C9012"), std::nullopt, staff, claimed);
        EXPECT_EQ(c.kind, TargetOf::Kind::Allocations);
        EXPECT_EQ(c.udas, 5500);
        EXPECT_EQ(c.phrase(),
                  QStringLiteral("the contract's target 5,500 (allocations of Dr Khan, Dr Novak)"));
    }
    // Claims on a contract the settings do not name make a performer shared as well.
    EXPECT_EQ(contractTarget(QStringLiteral("X1"), std::nullopt, staff, year).kind, TargetOf::Kind::Shared);
    EXPECT_EQ(contractTarget(QStringLiteral("Z9"), std::nullopt, staff, year).kind, TargetOf::Kind::None);

    // A performer chosen: their allocation against their claims on all contracts.
    const TargetOf chen = performerTarget(QStringLiteral("B5678"), QStringLiteral("103"), staff, year);
    EXPECT_EQ(chen.udas, 1500);
    EXPECT_EQ(chen.otherContracts, QStringList{QStringLiteral("A1234")});
    EXPECT_EQ(performerTotals(QStringLiteral("103"), year).claimed, udas("1000"));
    EXPECT_EQ(contractTotals(QStringLiteral("B5678"), year).claimed, udas("1700"));
    TrackerSettings settings;
    const ForecastInput in =
        forecastInput(QStringLiteral("2026-2027"), d("2026-12-11"), QStringLiteral("B5678"),
                      QStringLiteral("103"), QStringLiteral("Dr Chen"), staff, year, settings);
    EXPECT_EQ(in.delivered, udas("1000"));
    const YearForecast f = forecastYear(in);
    EXPECT_FALSE(f.chartScope);
    EXPECT_EQ(panelLine(f, "Pace and forecast"),
              QStringLiteral("2026-2027, Dr Chen on all contracts (B5678, A1234)"));
    EXPECT_EQ(panelLine(f, "Target"),
              QStringLiteral(
                  "1,500 UDAs, the allocation of Dr Chen, against the claims on all contracts (B5678 and "
                  "A1234)"));
}

// The practice view: every contract, most at risk first, each followed by its performers.
TEST(UdaTargets, PracticeLinesMostAtRiskFirst) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QList<StaffMember> staff = practiceStaff();
    // 11 December 2026 is working day 178 of 251: a claimed total of 178 points to 251 at year end.
    const QList<ClaimTotals> year = {claims("A1234", "101", "2000"), claims("A1234", "102", "1900"),
                                     claims("A1234", "103", "1800"), claims("B5678", "103", "400"),
                                     claims("B5678", "104", "1300"), claims("C9012", "201", "2100"),
                                     claims("C9012", "202", "1780")};
    TrackerSettings settings;
    settings.contracts = {{QStringLiteral("A1234"), {std::nullopt, 2850, 8100}}};
    const QList<PracticeLine> lines =
        practiceLines({QStringLiteral("A1234"), QStringLiteral("B5678"), QStringLiteral("C9012")},
                      QStringLiteral("2026-2027"), d("2026-12-11"), staff, year, settings);
    QStringList order;
    for (const PracticeLine& line : lines)
        order << (line.staffId.isEmpty() ? line.contract : QStringLiteral("  ") + line.staffId);
    // A1234: 5,700 point to 8,037.6, 99.2 % of 8,100; B5678 has no target (Dr Chen is shared);
    // C9012: 3,880 point to 5,471, 99.5 % of 5,500, Dr Khan at 98.7 % of hers, Dr Novak at
    // 100.4 %. Under A1234 Dr Patel is furthest behind her allocation (88.1 %), Dr O'Connor next
    // (95.7 %); Dr Chen is at 206.8 % on her two contracts.
    EXPECT_EQ(order.join(u'|'),
              QStringLiteral("B5678|  104|  103|A1234|  101|  102|  103|C9012|  201|  202"));
    EXPECT_EQ(lines.at(3).cells.join(u'|'),
              QStringLiteral("A1234||5,700|8,038|8,100 (setting)|99.2% (shortfall carried)|£1,777.25|28.4"));
    EXPECT_EQ(lines.at(0).cells.at(5), QStringLiteral("no target: shared performers"));
    EXPECT_EQ(lines.at(0).cells.at(6), QString());
    EXPECT_EQ(practiceHeader().size(), lines.at(0).cells.size());
}
