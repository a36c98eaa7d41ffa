#include "udatracker/report/figures.h"

#include "udatracker/app/filters.h"

#include <cmath>

namespace udatracker {

qint64 monthTarget(qint64 yearTarget) {
    // nearbyint rounds in the default mode, to nearest with halves to even.
    return static_cast<qint64>(std::nearbyint(static_cast<double>(yearTarget) / 12.0));
}

StackedValues stackedValues(const QList<FiguresRow>& rows) {
    StackedValues v;
    for (const FiguresRow& row : rows) {
        v.confirmed << double(row.confirmedTotal);
        v.expected << double(row.expectedTotal);
        v.claimed << double(row.claimedTotal - row.expectedTotal - row.confirmedTotal);
    }
    return v;
}

QList<QPointF> targetLine(const ReportRange& range, qint64 udaTarget, int rows) {
    if (rows <= 0)
        return {};
    const double target = double(udaTarget);
    const double last = rows - 1;
    if (range.monthView)
        return {QPointF(0, target / range.days), QPointF(last, target)};
    return {QPointF(0, target / 12), QPointF(last, target / 12 * rows)};
}

int financialMonthIndex(const QString& label) {
    static const QStringList months = {QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec"),
                                       QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar")};
    return int(months.indexOf(label.trimmed()));
}

QDate yearStart(const QString& yearItem) {
    return QDate(firstYear(yearItem).toInt(), 4, 1);
}

QDate yearEnd(const QString& yearItem) {
    return QDate(secondYear(yearItem).toInt(), 3, 31);
}

std::optional<Projection> projectYearEnd(const QString& yearItem, const QDate& today, double claimedTotal,
                                         qint64 yearTarget) {
    const QDate start = yearStart(yearItem), end = yearEnd(yearItem);
    if (!start.isValid() || !end.isValid() || today < start || today > end)
        return std::nullopt;
    const double gone = double(start.daysTo(today) + 1);
    const double whole = double(start.daysTo(end) + 1);
    Projection p;
    p.total = claimedTotal * whole / gone;
    p.percentOfTarget = yearTarget > 0 ? p.total * 100.0 / double(yearTarget) : 0;
    return p;
}

} // namespace udatracker
