// Pace to target and the year-end settlement forecast: bank holidays, working days, the UDAs
// still to deliver and where a projection falls in the contract's band.
#include "udatracker/report/pace.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace udatracker;

namespace {

QDate d(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

const std::set<int> kWeekdays = {1, 2, 3, 4, 5};

} // namespace

TEST(UdaPace, BankHolidaysOfEnglandAndWalesAsPublished) {
    struct Case {
        int year;
        std::vector<const char*> days;
    };
    const Case cases[] = {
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
        // Christmas Day on a Saturday: Monday 27 and Tuesday 28 December.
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
}

TEST(UdaPace, WorkingDaysFromTomorrowToTheYearEnd) {
    struct Case {
        const char* today;
        const char* lastDay;
        int expected;
    };
    const Case cases[] = {
        // March 2025: 21 weekdays, no bank holiday; today itself never counts.
        {"2025-02-28", "2025-03-31", 21},
        {"2025-03-28", "2025-03-31", 1},
        {"2025-03-30", "2025-03-31", 1},
        {"2025-03-31", "2025-03-31", 0},
        // 24 and 29-31 December (25 and 28 are bank holidays), January less New Year's Day,
        // February, March less Good Friday and Easter Monday.
        {"2026-12-23", "2027-03-31", 4 + 20 + 20 + 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workingDaysLeft(d(c.today), d(c.lastDay), kWeekdays, {}), c.expected) << c.today;
    // A practice's own week and closed days.
    EXPECT_EQ(workingDaysLeft(d("2025-03-23"), d("2025-03-31"), {1, 2, 3, 4, 5, 6}, {d("2025-03-24")}), 6);
}

TEST(UdaPace, StillToDeliverAndPerWorkingDay) {
    // 1,000 UDAs target, 900 delivered, 20 working days left.
    const PaceNeeded low = paceNeeded(96, 1000, 900, 20);
    EXPECT_DOUBLE_EQ(low.toDeliver, 60);
    EXPECT_DOUBLE_EQ(*low.perDay, 3);
    const PaceNeeded full = paceNeeded(100, 1000, 900, 20);
    EXPECT_DOUBLE_EQ(*full.perDay, 5);
    // The last working day: all that is left falls on it.
    EXPECT_DOUBLE_EQ(*paceNeeded(100, 1000, 990, 1).perDay, 10);
    // Already above 100 %: nothing to deliver.
    const PaceNeeded above = paceNeeded(100, 1000, 1010, 20);
    EXPECT_DOUBLE_EQ(above.toDeliver, 0);
    EXPECT_DOUBLE_EQ(*above.perDay, 0);
    // No working day left: no pace, only what is missing.
    const PaceNeeded none = paceNeeded(100, 1000, 900, 0);
    EXPECT_DOUBLE_EQ(none.toDeliver, 100);
    EXPECT_FALSE(none.perDay);
}

TEST(UdaPace, SettlementBandsAndMoney) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const ToleranceBand band;
    struct Case {
        double projected;
        SettlementBand band;
        double udas;
        double money;
        const char* text;
    };
    const Case cases[] = {
        {900, SettlementBand::Recovered, 100, 2850,
         "Below 96%: the commissioner recovers the shortfall of 100 UDAs to 100%"},
        {970, SettlementBand::ShortfallCarried, 30, 855,
         "Between 96% and 100%: the shortfall of 30 UDAs is carried into next year"},
        {1010, SettlementBand::ExcessCarried, 10, 285,
         "Between 100% and 102%: the excess of 10 UDAs is carried forward"},
        {1050, SettlementBand::ExcessUnpaid, 30, 855,
         "Above 102%: 30 UDAs are neither paid nor carried (20 UDAs up to 102% are carried forward)"},
    };
    for (const Case& c : cases) {
        const Settlement s = settlement(c.projected, 1000, band, 28.5);
        EXPECT_EQ(s.band, c.band) << c.projected;
        EXPECT_NEAR(s.udas, c.udas, 1e-9) << c.projected;
        EXPECT_NEAR(*s.money, c.money, 1e-9) << c.projected;
        EXPECT_NEAR(s.percentOfTarget, c.projected / 10, 1e-9);
        EXPECT_EQ(settlementText(s, band), QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(settlement(900, 1000, band, std::nullopt).money);
    // The edges: exactly 96 % is carried, exactly 102 % still carried forward.
    EXPECT_EQ(settlement(960, 1000, band, {}).band, SettlementBand::ShortfallCarried);
    EXPECT_EQ(settlement(1020, 1000, band, {}).band, SettlementBand::ExcessCarried);
}
