#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace udatracker {

// The NHS financial year runs from 1 April to 31 March; an item such as "2024-2025" holds the
// year it starts in (characters 1 to 4) and the next (characters 6 to 9).

inline const QString kAllMonths = QStringLiteral("All Months");
inline const QString kAllPerformers = QStringLiteral("All Performers");
inline const QString kAllPerformersId = QStringLiteral("-1");

// Month name to two-digit month number, January first.
const QList<std::pair<QString, QString>>& monthNumbers();
// The month number of a month name ("April" -> "04"); empty for any other text.
QString monthNumber(const QString& monthName);
// The month list as offered: "All Months", then April to March.
QStringList monthItems();
// The years offered until start-up fills the list.
QStringList initialYearItems();

// The contract numbers of the staff members' values, joined by CR LF as the database returns
// them: split as delimited text (commas; outside double quotes also blanks and control
// characters), sorted without regard to case, duplicates (equal without regard to case) and
// empty entries left out.
QStringList splitContractNumbers(const QString& cno);

// The nine financial years from the one starting in today's calendar year back, newest first,
// and the index of the one that contains today.
struct FinancialYears {
    QStringList items;
    int selected = 0;
};
FinancialYears financialYears(const QDate& today);
// The financial year that contains today, as an item ("2026-2027").
QString runningYearItem(const QDate& today);

// The first and second calendar year of a year item.
QString firstYear(const QString& yearItem);
QString secondYear(const QString& yearItem);
// The calendar year in which month MM of the financial year falls.
QString calendarYear(const QString& yearItem, const QString& mm);

// The last WIDTH characters of WIDTH fill characters followed by the text.
QString PadLeft(const QString& text, int width, QChar fill);

} // namespace udatracker
