/*
 * Works out the England and Wales bank holidays of a year, counts a practice's working days
 * against them, and turns a year's claims into a projection, the pace still needed and a
 * settlement band. Holidays are built as (falls, held) pairs from fixed rules plus
 * holidayChanges(). bankHolidays keeps only the held days, while bankHolidayClosures keeps both
 * days of each pair. workingDays uses those closures, and projectYearEnd uses workingDays.
 * settlement and percentText then place the resulting Projection against the band's edges.
 */
#include "udatracker/report/pace.h"

#include "udatracker/report/amounts.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace udatracker {

namespace {

// The day itself, or the Monday after when it falls at a weekend.
QDate mondayIfWeekend(const QDate& day) {
    const int weekday = day.dayOfWeek();
    // Saturday (6) moves on two days and Sunday (7) moves on one, so both land on the Monday
    // after.
    return weekday >= 6 ? day.addDays(8 - weekday) : day;
}

QDate firstMonday(int year, int month) {
    const QDate first(year, month, 1);
    // Moves (8 - weekday) % 7 days forward: 0 when the 1st is a Monday, 6 when it is a Tuesday, 1
    // when it is a Sunday.
    return first.addDays((8 - first.dayOfWeek()) % 7);
}

QDate lastMonday(int year, int month) {
    const QDate last(year, month, QDate(year, month, 1).daysInMonth());
    // Moves (weekday + 6) % 7 days back from the month's last day: 0 on a Monday, 6 on a Sunday.
    return last.addDays(-((last.dayOfWeek() + 6) % 7));
}

QDate isoDate(const char* text) {
    // Text that does not parse as an ISO date gives an invalid QDate, and computedHolidays tests
    // for that.
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The holidays as the calendar computes them: (the day it falls on, the day it is held).
QList<std::pair<QDate, QDate>> computedHolidays(int year) {
    const QDate easter = easterSunday(year);
    const QDate newYear(year, 1, 1);
    QList<std::pair<QDate, QDate>> days = {
        {newYear, mondayIfWeekend(newYear)},        {easter.addDays(-2), easter.addDays(-2)},
        {easter.addDays(1), easter.addDays(1)},     {firstMonday(year, 5), firstMonday(year, 5)},
        {lastMonday(year, 5), lastMonday(year, 5)}, {lastMonday(year, 8), lastMonday(year, 8)}};
    // Christmas Day and Boxing Day take the first two weekdays from 25 December that are free.
    const QDate christmasDay(year, 12, 25), boxingDay(year, 12, 26);
    const QDate christmas = mondayIfWeekend(christmasDay);
    QDate boxing = mondayIfWeekend(boxingDay);
    // When the 25th is a Saturday, Christmas is held on Monday 27 and Boxing Day, a Sunday, would
    // also map to Monday 27, so it goes to Tuesday 28. When the 25th is a Sunday, Christmas takes
    // Monday 26 and Boxing Day moves to Tuesday 27.
    if (boxing <= christmas)
        boxing = christmas.addDays(1);
    days << std::pair{christmasDay, christmas} << std::pair{boxingDay, boxing};
    // Moved by proclamation: held on another day, and the day it would have been is a working day.
    for (const HolidayChange& change : holidayChanges()) {
        const QDate to = isoDate(change.to);
        // Changes are filtered by the year of the day held, so each one is applied only in that
        // calendar year.
        if (to.year() != year)
            continue;
        const QDate from = isoDate(change.from);
        // The match is made on the held day, and the whole pair is replaced, so the day it would
        // have fallen on drops out of the closures as well. A from that is not a valid date, or
        // that matches no held day, appends the day as an extra holiday instead.
        const auto moved =
            std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.second == from; });
        if (from.isValid() && moved != days.end())
            *moved = {to, to};
        else
            days << std::pair{to, to};
    }
    return days;
}

} // namespace

const QList<HolidayChange>& holidayChanges() {
    static const QList<HolidayChange> changes = {
        {"2020-05-04", "2020-05-08", "early May bank holiday moved to the 75th anniversary of VE Day"},
        {"2022-05-30", "2022-06-02", "spring bank holiday moved for the Platinum Jubilee"},
        {"", "2022-06-03", "Platinum Jubilee bank holiday"},
        {"", "2022-09-19", "State Funeral of Queen Elizabeth II"},
        {"", "2023-05-08", "Coronation of King Charles III"},
    };
    return changes;
}

QDate easterSunday(int year) {
    // The anonymous Gregorian computus.
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024: a=10, h=4, l=5, m=0, so the sum 123 gives month 123/31=3 and day 123%31+1=31, that
    // is 31 March.
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

QList<QDate> bankHolidays(int year) {
    QList<QDate> days;
    for (const auto& [falls, held] : computedHolidays(year))
        days << held;
    // The days are built in rule order, and a moved Christmas or a proclaimed day can break that
    // order, hence the sort.
    std::sort(days.begin(), days.end());
    return days;
}

std::set<QDate> bankHolidayClosures(int year) {
    std::set<QDate> days;
    // Both the day a holiday falls on and the day it is held go in, and the set drops one when
    // they are equal. For example, a Christmas on a Saturday closes Saturday 25 and Monday 27.
    for (const auto& [falls, held] : computedHolidays(year))
        days.insert({falls, held});
    return days;
}

// Walks the range one day at a time, so a first after last gives 0. A financial year spans two
// calendar years, so the closures are reloaded whenever the calendar year changes.
int workingDays(const QDate& first, const QDate& last, const WorkingCalendar& calendar) {
    int count = 0;
    std::set<QDate> holidays;
    int holidayYear = 0;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        if (day.year() != holidayYear) {
            holidayYear = day.year();
            holidays = bankHolidayClosures(holidayYear);
        }
        // openDays only cancel a bank holiday. A day outside the working week, or one in
        // closedDays, is still not counted.
        const bool holiday = holidays.count(day) && !calendar.openDays.count(day);
        if (calendar.week.count(day.dayOfWeek()) && !holiday && !calendar.closedDays.count(day))
            ++count;
    }
    return count;
}

int workingDaysLeft(const QDate& today, const QDate& lastDay, const std::set<int>& workingWeek,
                    const std::set<QDate>& closedDays, const std::set<QDate>& openDays) {
    // Today is left out because projectYearEnd counts it among the days gone.
    return workingDays(today.addDays(1), lastDay, {workingWeek, closedDays, openDays});
}

std::optional<Projection> projectYearEnd(const QString& yearItem, const QDate& today,
                                         const ExactUdas& claimed, const WorkingCalendar& calendar) {
    const QDate start = yearStart(yearItem), end = yearEnd(yearItem);
    // Returns none when the year item gives no valid start or end, or when today lies outside that
    // year.
    if (!start.isValid() || !end.isValid() || today < start || today > end)
        return std::nullopt;
    const int gone = workingDays(start, today, calendar);
    // With no working day gone there is no rate yet, and this check also avoids dividing by zero
    // days.
    if (gone <= 0)
        return std::nullopt;
    // The third figure is the year's total of working days: those gone, today included, plus those
    // after today up to the year end.
    return Projection{claimed, gone, gone + workingDays(today.addDays(1), end, calendar)};
}

PaceNeeded paceNeeded(double share, qint64 target, const ExactUdas& delivered, int workingDays) {
    PaceNeeded p;
    p.share = share;
    const ExactUdas wanted = shareOf(target, share);
    // The comparison uses exact units, not UDAs rounded for display.
    p.reached = delivered >= wanted;
    p.toDeliver = p.reached ? ExactUdas{} : ExactUdas{wanted.units - delivered.units};
    p.toDeliverText = p.reached ? udasText({}) : udasToGoText(wanted, delivered);
    // With no working day left, perDay stays empty. For example, 120 UDAs still to deliver over 40
    // days gives 3 a day.
    if (workingDays > 0)
        p.perDay = p.toDeliver.udas() / workingDays;
    return p;
}

Settlement settlement(const Projection& projected, qint64 target, const ToleranceBand& band,
                      std::optional<qint64> pencePerUda) {
    Settlement s;
    s.percentOfTarget = projected.percentOf(target);
    const ExactUdas full = shareOf(target, band.target), top = shareOf(target, band.high);
    const ExactUdas shown = projected.exact();
    // The UDAs concerned as a fraction over the working days gone, so the money is exact.
    const __int128 n = projected.numerator();
    const qint64 gone = projected.workingDaysGone;
    __int128 concerned = 0;
    const int toTarget = projected.compare(full);
    // Only a projection strictly below the low share is recovered, so the low share itself counts
    // as carried. The recovered shortfall is measured to the target share, not to the low edge.
    if (projected.compare(shareOf(target, band.low)) < 0) {
        s.band = SettlementBand::Recovered;
        concerned = __int128(full.units) * gone - n;
        s.udasText = udasToGoText(full, shown);
    } else if (toTarget < 0) {
        s.band = SettlementBand::ShortfallCarried;
        concerned = __int128(full.units) * gone - n;
        s.udasText = udasToGoText(full, shown);
    } else if (toTarget == 0) {
        s.band = SettlementBand::OnTarget;
        s.udasText = udasText({});
    } else if (projected.compare(top) <= 0) {
        s.band = SettlementBand::ExcessCarried;
        concerned = n - __int128(full.units) * gone;
        s.udasText = udasToGoText(shown, full);
    } else {
        s.band = SettlementBand::ExcessUnpaid;
        // Above the band only the excess over its top goes unpaid. The slice from the target share
        // up to the top is still carried, and it is reported in carried and carriedText.
        concerned = n - __int128(top.units) * gone;
        s.udasText = udasToGoText(shown, top);
        s.carried = ExactUdas{top.units - full.units}.udas();
        s.carriedText = udasToGoText(top, full);
    }
    // Dividing by gone gives units and dividing by kPerUda gives UDAs. Money is computed by
    // moneyPence from the same undivided fraction, so it does not inherit the rounding of udas.
    s.udas = double(concerned) / double(gone) / double(ExactUdas::kPerUda);
    if (pencePerUda)
        s.money = moneyPence(concerned, gone, *pencePerUda);
    return s;
}

QString settlementText(const Settlement& s, const ToleranceBand& band) {
    const QLocale& locale = reportLocale();
    const QString low = locale.toString(band.low), high = locale.toString(band.high),
                  target = locale.toString(band.target);
    switch (s.band) {
    case SettlementBand::Recovered:
        return QStringLiteral("Below %1%: the commissioner recovers the shortfall of %2 UDAs to %3%")
            .arg(low, s.udasText, target);
    case SettlementBand::ShortfallCarried:
        return QStringLiteral("Between %1% and %2%: the shortfall of %3 UDAs is carried into next year")
            .arg(low, target, s.udasText);
    case SettlementBand::OnTarget:
        return QStringLiteral("Exactly %1%: on target, nothing is recovered or carried forward").arg(target);
    case SettlementBand::ExcessCarried:
        return QStringLiteral("Between %1% and %2%: the excess of %3 UDAs is carried forward")
            .arg(target, high, s.udasText);
    case SettlementBand::ExcessUnpaid:
        return QStringLiteral(
                   "Above %1%: %2 UDAs are neither paid nor carried (%3 UDAs up to %1% are carried forward)")
            .arg(high, s.udasText, s.carriedText);
    }
    return {};
}

QString settlementShortText(SettlementBand band) {
    switch (band) {
    case SettlementBand::Recovered:
        return QStringLiteral("shortfall recovered");
    case SettlementBand::ShortfallCarried:
        return QStringLiteral("shortfall carried");
    case SettlementBand::OnTarget:
        return QStringLiteral("on target");
    case SettlementBand::ExcessCarried:
        return QStringLiteral("excess carried");
    case SettlementBand::ExcessUnpaid:
        return QStringLiteral("excess unpaid");
    }
    return {};
}

QString percentText(const Projection& projected, qint64 target, const ToleranceBand& band) {
    const double percent = projected.percentOf(target);
    // The value is first rounded to a tenth: 95.96 becomes 96.0, which lands on a 96 edge.
    double shown = std::round(percent * 10) / 10;
    // A figure rounded onto or over an edge it does not reach (or leave) says the wrong band.
    for (const double edge : {band.low, band.target, band.high}) {
        const int side = projected.compare(shareOf(target, edge));
        // A projection below an edge that rounded onto or past it takes the tenth just below:
        // floor(960 - 1e-9) / 10 gives 95.9, and the 1e-9 stops an exact edge from flooring to
        // itself. A projection above an edge that rounded down to it takes the next tenth up: for
        // 100, floor(1001 + 1e-9) / 10 gives 100.1.
        if (side < 0 && shown >= edge)
            shown = std::floor(edge * 10 - 1e-9) / 10;
        else if (side > 0 && shown <= edge)
            shown = std::floor(edge * 10 + 1 + 1e-9) / 10;
    }
    return reportLocale().toString(shown, 'f', 1);
}

} // namespace udatracker
