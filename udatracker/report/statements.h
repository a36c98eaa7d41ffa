#pragma once

#include "platform/sqlliteral.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace udatracker {

// Writes a text as an SQL string literal; every value that comes from the database or a list
// is put into a statement through it. Tests pass their own to see where each value goes.
using Quote = std::function<QString(const QString&)>;
inline const Quote kSqlLiteral = [](const QString& text) { return platform::sqlLiteral(text); };

// The contract numbers of all staff members, joined by CR LF, in column "cno".
extern const QString kContractListStatement;
// The staff members whose contract value holds the contract (as a substring), by display name.
QString performerListStatement(const QString& contract, const Quote& quote = kSqlLiteral);

// What the figures cover: the whole financial year by month, or one month of it by day.
struct ReportRange {
    bool monthView = false;
    QString labelLength;  // characters of the completion date that form a period
    QString readPattern;  // reads those characters as a time stamp
    QString printPattern; // prints the period's label
    QString firstDate;    // YYYYMMDD, inclusive
    QString lastDate;     // YYYYMMDD, inclusive
    int days = 1;         // days of the month in the month view
    QString xTitle;
};
ReportRange reportRange(const QString& yearItem, const QString& monthItem);

// The figures of a range for a contract and, unless staffId is empty, one performer.
QString figuresStatement(const ReportRange& range, const QString& contract, const QString& staffId,
                         const Quote& quote = kSqlLiteral);
// The yearly UDA allocation of one performer, or of all staff members when staffId is empty.
QString targetStatement(const QString& staffId, const Quote& quote = kSqlLiteral);
// Every staff member's contract numbers ("nhsedi_cno") and yearly allocation ("nhsedi_alloc"),
// one row each, with the display name: staff_id, configname, configvalue, displayname.
QString staffSettingsStatement();
// Every contract's claims within a range (by completion date) per performer, by the figures'
// rules: cno, staff_id, claimed, confirmed, expected.
QString yearTotalsStatement(const ReportRange& range, const Quote& quote = kSqlLiteral);
// The claims of a contract completed from one date to another (YYYYMMDD).
QString detailStatement(const QString& firstDate, const QString& lastDate, const QString& contract,
                        const Quote& quote = kSqlLiteral);

// The completion date (YYYYMMDD) of a month-view row labelled with its day; nothing for a
// label that is not a whole number (the year view's month names).
std::optional<QString> drillDownDate(const QString& yearItem, const QString& monthItem, const QString& label);

} // namespace udatracker
