#pragma once

#include "udatracker/report/statements.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace udatracker {

// One period of the figures as the chart reads it: its label and the running totals, each
// rounded to a whole number (halves to the even neighbour).
struct FiguresRow {
    QString label;
    qint64 claimedTotal = 0;
    qint64 confirmedTotal = 0;
    qint64 expectedTotal = 0;
};

// A twelfth of the year target, halves to the even neighbour (30 -> 2, 18 -> 2).
qint64 monthTarget(qint64 yearTarget);

// The values the chart stacks, one per row: confirmed, then expected, then what is claimed
// beyond both (each from the rounded totals, so the stack reaches the claimed total).
struct StackedValues {
    QList<double> confirmed;
    QList<double> expected;
    QList<double> claimed;
};
StackedValues stackedValues(const QList<FiguresRow>& rows);

// The target line's two points: in the month view from a day's share of the range target
// to the whole of it; in the year view from a twelfth to n twelfths. None without rows.
QList<QPointF> targetLine(const ReportRange& range, qint64 udaTarget, int rows);

// 0 for April to 11 for March, from a year-view label ("Apr"); -1 for anything else.
int financialMonthIndex(const QString& label);

// The year-end total the claims so far point to: the claimed total scaled from the days of
// the financial year gone by (today included) to the whole year. Only for the year that
// contains today; none for a year that has not begun or is over.
struct Projection {
    double total = 0;
    double percentOfTarget = 0; // 0 when there is no target
};
std::optional<Projection> projectYearEnd(const QString& yearItem, const QDate& today, double claimedTotal,
                                         qint64 yearTarget);

// The first and last day of a financial year item.
QDate yearStart(const QString& yearItem);
QDate yearEnd(const QString& yearItem);

} // namespace udatracker
