/*
 * Formats and converts the report's amounts. Exact UDAs held in ten-thousandths become whole or
 * two-decimal texts, and pound texts from the settings become pence. Pence become pound texts
 * again. All rounding goes through one integer helper on 128-bit values, so products of two 64-bit
 * figures are divided without leaving range.
 */
#include "udatracker/report/amounts.h"

#include <cstdlib>

namespace udatracker {

namespace {

// Halves away from zero, on integers.
__int128 roundedDivision(__int128 numerator, __int128 denominator) {
    // Flipping both signs keeps the quotient and lets the rest assume a positive denominator.
    if (denominator < 0)
        numerator = -numerator, denominator = -denominator;
    // Computing (2n + d) / 2d adds half the denominator, rounding the magnitude half up: 25 over
    // 10 gives (50 + 10) / 20 = 3, and -25 over 10 gives -3.
    const __int128 magnitude =
        (2 * (numerator < 0 ? -numerator : numerator) + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

} // namespace

const QLocale& reportLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

qint64 wholeUdas(const ExactUdas& udas) {
    return qint64(roundedDivision(udas.units, ExactUdas::kPerUda));
}

QString udasText(const ExactUdas& udas) {
    if (udas.units == 0)
        return QStringLiteral("0");
    // Under one whole UDA the amount is shown to hundredths: 3,000 units divide by 100 to 30
    // hundredths, read as "0.30".
    if (std::llabs(udas.units) < ExactUdas::kPerUda) {
        const qint64 hundredths = qint64(roundedDivision(udas.units, ExactUdas::kPerUda / 100));
        return reportLocale().toString(double(hundredths) / 100, 'f', 2);
    }
    return reportLocale().toString(wholeUdas(udas));
}

QString udasToGoText(const ExactUdas& share, const ExactUdas& amount) {
    const ExactUdas left{share.units - amount.units};
    // Under one UDA the exact difference is shown; otherwise each side is rounded first, so a
    // share of 10.6 and an amount of 3.4 give 11 - 3 = 8, not the rounded 7.2.
    if (std::llabs(left.units) < ExactUdas::kPerUda)
        return udasText(left);
    return reportLocale().toString(wholeUdas(share) - wholeUdas(amount));
}

std::optional<qint64> parsePence(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    const QString pounds = point < 0 ? t : t.left(point);
    const QString pence = point < 0 ? QString() : t.mid(point + 1);
    // An empty pounds part, three or more pence digits, or a trailing point is refused: "28." and
    // ".5" both fail.
    if (pounds.isEmpty() || pence.size() > 2 || (point >= 0 && pence.isEmpty()))
        return std::nullopt;
    for (const QString& part : {pounds, pence})
        for (const QChar c : part)
            if (!c.isDigit() || c.unicode() > 127)
                return std::nullopt;
    bool ok = false;
    const qint64 whole = pounds.toLongLong(&ok);
    if (!ok || whole > 1'000'000'000)
        return std::nullopt;
    // A single pence digit counts as tens: "28.5" pads to "50", giving 2,850 pence.
    return whole * 100 + (pence.isEmpty() ? 0 : pence.leftJustified(2, u'0').toLongLong());
}

QString moneyText(qint64 pence) {
    const qint64 magnitude = std::llabs(pence);
    // The sign goes before the pound sign and the pence always take two digits: -5 pence gives
    // "-£0.05".
    return QStringLiteral("%1£%2.%3")
        .arg(pence < 0 ? QStringLiteral("-") : QString(), reportLocale().toString(magnitude / 100))
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 moneyPence(__int128 unitsNumerator, qint64 denominator, qint64 pencePerUda) {
    // Units are ten-thousandths, so the divisor is the denominator times 10,000: 15,000 units at
    // 2,850 pence is 42,750,000 / 10,000 = 4,275 pence.
    return qint64(roundedDivision(unitsNumerator * pencePerUda, __int128(denominator) * ExactUdas::kPerUda));
}

} // namespace udatracker
