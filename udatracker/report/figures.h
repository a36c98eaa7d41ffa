#pragma once

#include "udatracker/report/statements.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>

#include <compare>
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

// The figures rows as the chart reads them, from a result with the figures' columns.
template <class Rows> QList<FiguresRow> figuresRows(const Rows& rows) {
    QList<FiguresRow> list;
    for (int r = 0; r < rows.rowCount(); ++r)
        list.append({rows.value(r, QStringLiteral("date")).text(),
                     rows.value(r, QStringLiteral("claimed_total")).integer(),
                     rows.value(r, QStringLiteral("confirmed_total")).integer(),
                     rows.value(r, QStringLiteral("expected_total")).integer()});
    return list;
}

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

// An amount of UDAs held exactly, in ten-thousandths of a UDA: the database keeps UDAs to two
// decimals and a band's shares are percentages to two decimals, so both a claimed total and
// any share of a whole-number target are whole numbers of them. The band's edges are decided
// on these, never on a floating-point percentage.
struct ExactUdas {
    static constexpr qint64 kPerUda = 10000;
    qint64 units = 0;
    double udas() const { return double(units) / double(kPerUda); }
    auto operator<=>(const ExactUdas&) const = default;
};
// A decimal text as the database writes it ("1041.60", "-3", "12.5"); figures beyond the
// fourth decimal are rounded. An empty or unreadable text reads as 0.
ExactUdas parseUdas(const QString& text);
// A percentage of a target, exactly ("96" of 1,085 is 1,041.6 UDAs). The percentage counts to
// two decimals.
ExactUdas shareOf(qint64 target, double percent);

// The year-end total the claims so far point to: the rate per working day delivered so far
// (today included) over all the working days of the financial year, kept as that fraction so
// that comparing it with a share of the target is exact.
struct Projection {
    ExactUdas claimed;
    qint64 workingDaysGone = 1;
    qint64 workingDaysInYear = 1;
    double total() const;
    // The total to a ten-thousandth of a UDA (halves up), for what is shown.
    ExactUdas exact() const;
    // The total as a fraction of ten-thousandths of a UDA: numerator() / workingDaysGone.
    __int128 numerator() const { return __int128(claimed.units) * workingDaysInYear; }
    // Below, at or above an amount: negative, 0 or positive.
    int compare(const ExactUdas& amount) const;
    // Its share of a target in percent; 0 without a target.
    double percentOf(qint64 target) const;
};

// The claimed and confirmed totals of the last row, exactly as the database wrote them.
struct RangeTotals {
    ExactUdas claimed;
    ExactUdas confirmed;
};
template <class Rows> RangeTotals lastTotals(const Rows& rows) {
    if (rows.rowCount() == 0)
        return {};
    const int last = rows.rowCount() - 1;
    return {parseUdas(rows.value(last, QStringLiteral("claimed_total")).text()),
            parseUdas(rows.value(last, QStringLiteral("confirmed_total")).text())};
}

// The first and last day of a financial year item.
QDate yearStart(const QString& yearItem);
QDate yearEnd(const QString& yearItem);

} // namespace udatracker
