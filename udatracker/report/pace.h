#pragma once

#include "udatracker/app/settings.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <utility>

namespace udatracker {

// The bank holidays of England and Wales in a year, in date order: New Year's Day, Good
// Friday, Easter Monday, the early May, spring and summer bank holidays, Christmas Day and
// Boxing Day, each moved to the next free weekday when it falls at a weekend. Days proclaimed
// once (a royal event) are not foreseeable; a practice enters them as closed days.
QList<QDate> bankHolidays(int year);

// Easter Sunday of a year (Gregorian calendar).
QDate easterSunday(int year);

// The days the practice works from the day after today up to the last day, both included:
// its working week, less bank holidays and its own closed days.
int workingDaysLeft(const QDate& today, const QDate& lastDay, const std::set<int>& workingWeek,
                    const std::set<QDate>& closedDays);

// What is still to deliver to reach a share of the target, and how much a working day.
struct PaceNeeded {
    double share = 0;             // percent of the target
    double toDeliver = 0;         // UDAs, never below 0
    std::optional<double> perDay; // none when no working day is left
};
PaceNeeded paceNeeded(double share, qint64 target, double delivered, int workingDays);

// Where a projected year-end total falls in the contract's band, and what it means.
enum class SettlementBand {
    Recovered,        // below the band: the shortfall to the target is recovered by the commissioner
    ShortfallCarried, // in the band below the target: the shortfall is carried into next year
    ExcessCarried,    // from the target to the top of the band: the excess is carried forward
    ExcessUnpaid,     // above the band: the excess over its top is neither paid nor carried
};
struct Settlement {
    SettlementBand band = SettlementBand::ExcessCarried;
    double percentOfTarget = 0;
    double udas = 0;             // the UDAs concerned: shortfall to target, or the excess
    double carried = 0;          // above the band: the UDAs still carried forward (up to its top)
    std::optional<double> money; // the UDAs concerned at the contract's UDA value
};
Settlement settlement(double projected, qint64 target, const ToleranceBand& band,
                      std::optional<double> udaValue);

// Everything the pace and forecast panel says, as (label, text) lines; the panel shows them
// and the CSV export appends them.
struct ForecastInput {
    QString yearItem; // the running financial year
    QString contract;
    QString performer; // "All Performers" or a name
    QDate today;
    qint64 yearTarget = 0;
    double delivered = 0; // claimed so far this year
    double confirmed = 0;
    ToleranceBand band;
    std::optional<double> udaValue;
    int workingDays = 0;
};
QList<std::pair<QString, QString>> forecastLines(const ForecastInput& in);

// The sentence that says what a settlement means, e.g. "Below 96%: the commissioner recovers
// the shortfall of 100 UDAs to the target".
QString settlementText(const Settlement& s, const ToleranceBand& band);

} // namespace udatracker
