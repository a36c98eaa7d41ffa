/*
 * Holds the arithmetic behind the figures and the forecast: chart values from the rounded running
 * totals, the target line, financial-year dates and exact UDA amounts in ten-thousandths.
 * Projection keeps the year-end total as claimed units times working days in the year over working
 * days gone. That lets compare() judge it against a share of the target in integers, while total()
 * gives the floating value for drawing.
 */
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
        // The claimed layer is what remains after the other two, so the three add up to the
        // claimed total; it goes negative when confirmed plus expected exceed claimed.
        v.claimed << double(row.claimedTotal - row.expectedTotal - row.confirmedTotal);
    }
    return v;
}

QList<QPointF> targetLine(const ReportRange& range, qint64 udaTarget, int rows) {
    if (rows <= 0)
        return {};
    const double target = double(udaTarget);
    // Both points span the rows, from x = 0 to x = rows - 1.
    const double last = rows - 1;
    // Month view: a range target of 310 over 31 days gives a line from 10 to 310.
    if (range.monthView)
        return {QPointF(0, target / range.days), QPointF(last, target)};
    // Year view: three months of a 1,200 target give a line from 100 to 300.
    return {QPointF(0, target / 12), QPointF(last, target / 12 * rows)};
}

int financialMonthIndex(const QString& label) {
    static const QStringList months = {QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec"),
                                       QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar")};
    // A label outside the twelve, a different letter case included, gives -1.
    return int(months.indexOf(label.trimmed()));
}

QDate yearStart(const QString& yearItem) {
    // The year runs from 1 April of the item's first year to 31 March of its second.
    return QDate(firstYear(yearItem).toInt(), 4, 1);
}

QDate yearEnd(const QString& yearItem) {
    return QDate(secondYear(yearItem).toInt(), 3, 31);
}

ExactUdas parseUdas(const QString& text) {
    const QString t = text.trimmed();
    const bool negative = t.startsWith(u'-');
    const QString digits = negative || t.startsWith(u'+') ? t.mid(1) : t;
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    // Text with neither a whole part nor a fraction ("", "-", ".") reads as 0 here; an empty whole
    // part with a fraction reads as 0 whole, so ".5" is 5,000 units.
    bool ok = !whole.isEmpty() || !fraction.isEmpty();
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!ok)
        return {};
    // Four decimals exactly, the fifth rounds (halves away from zero, as the database does).
    const bool roundUp = fraction.size() > 4 && fraction.at(4) >= u'5';
    // Only the fifth decimal decides the rounding: "1.23456" keeps 2345 and adds one, giving
    // 12,346 units.
    fraction = fraction.left(4).leftJustified(4, u'0');
    qint64 f = 0;
    for (const QChar c : fraction) {
        // A non-digit among the four kept decimals makes the whole text read as 0.
        if (!c.isDigit())
            return {};
        f = f * 10 + c.digitValue();
    }
    // The sign is applied last, so a negative amount also rounds away from zero.
    const qint64 units = w * ExactUdas::kPerUda + f + (roundUp ? 1 : 0);
    return {negative ? -units : units};
}

ExactUdas shareOf(qint64 target, double percent) {
    // A target times hundredths of a percent is a number of ten-thousandths of a UDA.
    return {target * qRound64(percent * 100)};
}

double Projection::total() const {
    return claimed.udas() * double(workingDaysInYear) / double(workingDaysGone);
}

ExactUdas Projection::exact() const {
    const __int128 n = numerator();
    // Adding half the divisor rounds halves up for a non-negative numerator: 25 over 2 working
    // days gives (50 + 2) / 4 = 13.
    return {qint64((2 * n + workingDaysGone) / (2 * workingDaysGone))};
}

int Projection::compare(const ExactUdas& amount) const {
    // claimed * workingDaysInYear / workingDaysGone against amount, without dividing.
    const __int128 left = numerator();
    // Cross-multiplying keeps the comparison exact; like the division it stands for, it needs
    // workingDaysGone to be positive.
    const __int128 right = __int128(amount.units) * workingDaysGone;
    return left < right ? -1 : left > right ? 1 : 0;
}

double Projection::percentOf(qint64 target) const {
    return target > 0 ? total() * 100.0 / double(target) : 0;
}

} // namespace udatracker
