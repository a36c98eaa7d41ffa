#include "udatracker/report/pace.h"

#include "udatracker/report/figures.h"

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

QString udas(double value) {
    return QLocale().toString(value, 'f', 0);
}

QString paceText(const PaceNeeded& p) {
    if (p.toDeliver <= 0)
        return QStringLiteral("reached");
    if (!p.perDay)
        return QStringLiteral("%1 UDAs, no working days left").arg(udas(p.toDeliver));
    return QStringLiteral("%1 UDAs, %2 a working day")
        .arg(udas(p.toDeliver), QLocale().toString(*p.perDay, 'f', 1));
}

} // namespace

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
    const QDate easter = easterSunday(year);
    QList<QDate> days = {mondayIfWeekend(QDate(year, 1, 1)),
                         easter.addDays(-2),
                         easter.addDays(1),
                         firstMonday(year, 5),
                         lastMonday(year, 5),
                         lastMonday(year, 8)};
    // Christmas Day and Boxing Day take the first two weekdays from 25 December that are free.
    QDate christmas = mondayIfWeekend(QDate(year, 12, 25));
    QDate boxing = mondayIfWeekend(QDate(year, 12, 26));
    if (boxing <= christmas)
        boxing = christmas.addDays(1);
    days << christmas << boxing;
    std::sort(days.begin(), days.end());
    return days;
}

int workingDaysLeft(const QDate& today, const QDate& lastDay, const std::set<int>& workingWeek,
                    const std::set<QDate>& closedDays) {
    int count = 0;
    QList<QDate> holidays;
    int holidayYear = 0;
    for (QDate day = today.addDays(1); day <= lastDay; day = day.addDays(1)) {
        if (day.year() != holidayYear) {
            holidayYear = day.year();
            holidays = bankHolidays(holidayYear);
        }
        if (workingWeek.count(day.dayOfWeek()) && !holidays.contains(day) && !closedDays.count(day))
            ++count;
    }
    return count;
}

PaceNeeded paceNeeded(double share, qint64 target, double delivered, int workingDays) {
    PaceNeeded p;
    p.share = share;
    p.toDeliver = std::max(0.0, double(target) * share / 100.0 - delivered);
    if (workingDays > 0)
        p.perDay = p.toDeliver / workingDays;
    return p;
}

Settlement settlement(double projected, qint64 target, const ToleranceBand& band,
                      std::optional<double> udaValue) {
    Settlement s;
    const double t = double(target);
    s.percentOfTarget = t > 0 ? projected * 100.0 / t : 0;
    const double full = t * band.target / 100.0, top = t * band.high / 100.0;
    if (s.percentOfTarget < band.low) {
        s.band = SettlementBand::Recovered;
        s.udas = full - projected;
    } else if (s.percentOfTarget < band.target) {
        s.band = SettlementBand::ShortfallCarried;
        s.udas = full - projected;
    } else if (s.percentOfTarget <= band.high) {
        s.band = SettlementBand::ExcessCarried;
        s.udas = projected - full;
    } else {
        s.band = SettlementBand::ExcessUnpaid;
        s.udas = projected - top;
        s.carried = top - full;
    }
    if (udaValue)
        s.money = s.udas * *udaValue;
    return s;
}

QList<std::pair<QString, QString>> forecastLines(const ForecastInput& in) {
    const QLocale locale;
    const QString dateFormat = QStringLiteral("dd/MM/yyyy");
    QList<std::pair<QString, QString>> lines = {
        {QStringLiteral("Pace and forecast"),
         QStringLiteral("%1, contract %2, %3").arg(in.yearItem, in.contract, in.performer)},
        {QStringLiteral("Delivered (claimed)"), QStringLiteral("%1 UDAs").arg(udas(in.delivered))},
        {QStringLiteral("Confirmed"), QStringLiteral("%1 UDAs").arg(udas(in.confirmed))},
        {QStringLiteral("Working days left"),
         QStringLiteral("%1 (%2 to %3)")
             .arg(in.workingDays)
             .arg(in.today.addDays(1).toString(dateFormat), yearEnd(in.yearItem).toString(dateFormat))},
    };
    if (in.yearTarget <= 0) {
        lines.append(
            {QStringLiteral("Target"), QStringLiteral("no UDA allocation is set, so there is no target to "
                                                      "pace against")});
        return lines;
    }
    for (const double share : {in.band.low, in.band.target})
        lines.append({QStringLiteral("To reach %1%").arg(locale.toString(share)),
                      paceText(paceNeeded(share, in.yearTarget, in.delivered, in.workingDays))});
    const auto projection = projectYearEnd(in.yearItem, in.today, in.delivered, in.yearTarget);
    if (!projection)
        return lines;
    const Settlement s = settlement(projection->total, in.yearTarget, in.band, in.udaValue);
    lines.append({QStringLiteral("Projected year end"),
                  QStringLiteral("%1 UDAs (%2% of target)")
                      .arg(udas(projection->total), locale.toString(projection->percentOfTarget, 'f', 1))});
    lines.append({QStringLiteral("Forecast"), settlementText(s, in.band)});
    lines.append({QStringLiteral("Money at stake"),
                  s.money ? QStringLiteral("%1 at %2 a UDA")
                                .arg(locale.toCurrencyString(*s.money), locale.toCurrencyString(*in.udaValue))
                          : QStringLiteral("no UDA value set for contract %1 (udavalue in ovAdmin.ini)")
                                .arg(in.contract)});
    lines.append(
        {QStringLiteral("Note"),
         QStringLiteral("A forecast, not a statement: the UDAs claimed for claims completed up to %1, "
                        "scaled to the whole year at the same daily pace.")
             .arg(in.today.toString(dateFormat))});
    return lines;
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

} // namespace udatracker
