#include "udatracker/report/pace.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace udatracker {

namespace {

// The day itself, or the Monday after when it falls at a weekend.
QDate mondayIfWeekend(const QDate& day) {
    const int weekday = day.dayOfWeek();
    return weekday >= 6 ? day.addDays(8 - weekday) : day;
}

QDate firstMonday(int year, int month) {
    const QDate first(year, month, 1);
    return first.addDays((8 - first.dayOfWeek()) % 7);
}

QDate lastMonday(int year, int month) {
    const QDate last(year, month, QDate(year, month, 1).daysInMonth());
    return last.addDays(-((last.dayOfWeek() + 6) % 7));
}

QDate isoDate(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QString udas(double value) {
    return QLocale().toString(value, 'f', 0);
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
    if (boxing <= christmas)
        boxing = christmas.addDays(1);
    days << std::pair{christmasDay, christmas} << std::pair{boxingDay, boxing};
    // Moved by proclamation: held on another day, and the day it would have been is a working day.
    for (const HolidayChange& change : holidayChanges()) {
        const QDate to = isoDate(change.to);
        if (to.year() != year)
            continue;
        const QDate from = isoDate(change.from);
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
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

QList<QDate> bankHolidays(int year) {
    QList<QDate> days;
    for (const auto& [falls, held] : computedHolidays(year))
        days << held;
    std::sort(days.begin(), days.end());
    return days;
}

std::set<QDate> bankHolidayClosures(int year) {
    std::set<QDate> days;
    for (const auto& [falls, held] : computedHolidays(year))
        days.insert({falls, held});
    return days;
}

int workingDaysLeft(const QDate& today, const QDate& lastDay, const std::set<int>& workingWeek,
                    const std::set<QDate>& closedDays, const std::set<QDate>& openDays) {
    int count = 0;
    std::set<QDate> holidays;
    int holidayYear = 0;
    for (QDate day = today.addDays(1); day <= lastDay; day = day.addDays(1)) {
        if (day.year() != holidayYear) {
            holidayYear = day.year();
            holidays = bankHolidayClosures(holidayYear);
        }
        const bool holiday = holidays.count(day) && !openDays.count(day);
        if (workingWeek.count(day.dayOfWeek()) && !holiday && !closedDays.count(day))
            ++count;
    }
    return count;
}

PaceNeeded paceNeeded(double share, qint64 target, const ExactUdas& delivered, int workingDays) {
    PaceNeeded p;
    p.share = share;
    const ExactUdas wanted = shareOf(target, share);
    p.reached = delivered >= wanted;
    p.toDeliver = p.reached ? 0 : ExactUdas{wanted.units - delivered.units}.udas();
    if (workingDays > 0)
        p.perDay = p.toDeliver / workingDays;
    return p;
}

Settlement settlement(const Projection& projected, qint64 target, const ToleranceBand& band,
                      std::optional<double> udaValue) {
    Settlement s;
    s.percentOfTarget = projected.percentOf(target);
    const double total = projected.total();
    const double full = shareOf(target, band.target).udas(), top = shareOf(target, band.high).udas();
    const int toTarget = projected.compare(shareOf(target, band.target));
    if (projected.compare(shareOf(target, band.low)) < 0) {
        s.band = SettlementBand::Recovered;
        s.udas = full - total;
    } else if (toTarget < 0) {
        s.band = SettlementBand::ShortfallCarried;
        s.udas = full - total;
    } else if (toTarget == 0) {
        s.band = SettlementBand::OnTarget;
    } else if (projected.compare(shareOf(target, band.high)) <= 0) {
        s.band = SettlementBand::ExcessCarried;
        s.udas = total - full;
    } else {
        s.band = SettlementBand::ExcessUnpaid;
        s.udas = total - top;
        s.carried = top - full;
    }
    if (udaValue)
        s.money = s.udas * *udaValue;
    return s;
}

QString settlementText(const Settlement& s, const ToleranceBand& band) {
    const QLocale locale;
    const QString low = locale.toString(band.low), high = locale.toString(band.high),
                  target = locale.toString(band.target);
    switch (s.band) {
    case SettlementBand::Recovered:
        return QStringLiteral("Below %1%: the commissioner recovers the shortfall of %2 UDAs to %3%")
            .arg(low, udas(s.udas), target);
    case SettlementBand::ShortfallCarried:
        return QStringLiteral("Between %1% and %2%: the shortfall of %3 UDAs is carried into next year")
            .arg(low, target, udas(s.udas));
    case SettlementBand::OnTarget:
        return QStringLiteral("Exactly %1%: on target, nothing is recovered or carried forward").arg(target);
    case SettlementBand::ExcessCarried:
        return QStringLiteral("Between %1% and %2%: the excess of %3 UDAs is carried forward")
            .arg(target, high, udas(s.udas));
    case SettlementBand::ExcessUnpaid:
        return QStringLiteral(
                   "Above %1%: %2 UDAs are neither paid nor carried (%3 UDAs up to %1% are carried forward)")
            .arg(high, udas(s.udas), udas(s.carried));
    }
    return {};
}

QString percentText(const Projection& projected, qint64 target, const ToleranceBand& band) {
    const double percent = projected.percentOf(target);
    double shown = std::round(percent * 10) / 10;
    // A figure rounded onto or over an edge it does not reach (or leave) says the wrong band.
    for (const double edge : {band.low, band.target, band.high}) {
        const int side = projected.compare(shareOf(target, edge));
        if (side < 0 && shown >= edge)
            shown = std::floor(edge * 10 - 1e-9) / 10;
        else if (side > 0 && shown <= edge)
            shown = std::floor(edge * 10 + 1 + 1e-9) / 10;
    }
    return QLocale().toString(shown, 'f', 1);
}

} // namespace udatracker
