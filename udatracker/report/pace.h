#pragma once

#include "udatracker/app/settings.h"
#include "udatracker/report/figures.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <utility>

namespace udatracker {

// A bank holiday of England and Wales that was moved or added by proclamation, unlike the
// computed ones. One row per change; a maintainer adds a row when a change is announced.
struct HolidayChange {
    const char* from; // ISO date of the computed holiday it replaces; empty for a day added
    const char* to;   // ISO date the holiday is held on
    const char* why;
};
// Every change since 2020, in date order.
const QList<HolidayChange>& holidayChanges();

// The bank holidays of England and Wales in a year, in date order: New Year's Day, Good
// Friday, Easter Monday, the early May, spring and summer bank holidays, Christmas Day and
// Boxing Day, each moved to the next free weekday when it falls at a weekend, with the moved
// and added days of holidayChanges().
QList<QDate> bankHolidays(int year);

// The days the bank holidays of a year close a practice: those of bankHolidays() and the
// weekend days the holidays themselves fall on (a practice open on Saturdays is closed on
// Christmas Day that is a Saturday and on its substitute Monday as well).
std::set<QDate> bankHolidayClosures(int year);

// Easter Sunday of a year (Gregorian calendar).
QDate easterSunday(int year);

// The days a practice works: its working week (1 Monday to 7 Sunday) less the bank holidays and
// its own closed days; a day in openDays is not taken as a bank holiday (for a holiday moved by
// an announcement the table does not know).
struct WorkingCalendar {
    std::set<int> week = {1, 2, 3, 4, 5};
    std::set<QDate> closedDays;
    std::set<QDate> openDays;
};

// The days the practice works from the first day to the last, both included.
int workingDays(const QDate& first, const QDate& last, const WorkingCalendar& calendar);
// The days the practice works from the day after today up to the last day, both included.
int workingDaysLeft(const QDate& today, const QDate& lastDay, const std::set<int>& workingWeek,
                    const std::set<QDate>& closedDays, const std::set<QDate>& openDays = {});

// The year-end projection: the rate per working day from 1 April to today (included) over all
// the working days of the year. Only for the year that contains today, and only once a working
// day has gone by (before that there is no rate to go on).
std::optional<Projection> projectYearEnd(const QString& yearItem, const QDate& today,
                                         const ExactUdas& claimed, const WorkingCalendar& calendar = {});

// What is still to deliver to reach a share of the target, and how much a working day.
struct PaceNeeded {
    double share = 0;             // percent of the target
    bool reached = false;         // delivered at least the share (decided exactly)
    ExactUdas toDeliver;          // never below 0
    QString toDeliverText;        // rounded once against the delivered total as shown
    std::optional<double> perDay; // none when no working day is left
};
PaceNeeded paceNeeded(double share, qint64 target, const ExactUdas& delivered, int workingDays);

// Where a projected year-end total falls in the contract's band, and what it means. Exactly
// on an edge counts as the NHS rule has it: the low share itself is within the band, the
// target itself is on target, the high share itself is still carried forward.
enum class SettlementBand {
    Recovered,        // below the band: the shortfall to the target is recovered by the commissioner
    ShortfallCarried, // in the band below the target: the shortfall is carried into next year
    OnTarget,         // exactly the target: nothing recovered, nothing carried
    ExcessCarried,    // above the target up to the top of the band: the excess is carried forward
    ExcessUnpaid,     // above the band: the excess over its top is neither paid nor carried
};
struct Settlement {
    SettlementBand band = SettlementBand::OnTarget;
    double percentOfTarget = 0;
    double udas = 0;             // the UDAs concerned: shortfall to target, or the excess
    double carried = 0;          // above the band: the UDAs still carried forward (up to its top)
    QString udasText;            // the UDAs concerned as shown, rounded once against the projection shown
    QString carriedText;         // likewise the UDAs carried above the band
    std::optional<qint64> money; // pence: the UDAs concerned (exactly) at the contract's UDA value
};
Settlement settlement(const Projection& projected, qint64 target, const ToleranceBand& band,
                      std::optional<qint64> pencePerUda);

// The sentence that says what a settlement means, e.g. "Below 96%: the commissioner recovers
// the shortfall of 100 UDAs to 100%".
QString settlementText(const Settlement& s, const ToleranceBand& band);

// A short name of the band for a table: "recovered", "shortfall carried", "on target", ...
QString settlementShortText(SettlementBand band);

// A projection's share of the target with one decimal, never rounded onto or across an edge
// of the band it is not exactly on: 95.96 % reads 95.9 and 100.01 % reads 100.1, so the
// figure never seems to say another band than the forecast.
QString percentText(const Projection& projected, qint64 target, const ToleranceBand& band);

} // namespace udatracker
