#pragma once

#include "udatracker/report/figures.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace udatracker {

// The panel and the practice view write numbers the way NHS contracts in England and Wales
// are written, whatever the workstation's own regional settings: "1,085", "£1,278.80".
const QLocale& reportLocale();

// Whole UDAs, halves up ("5,515"); an amount under one UDA keeps two decimals ("0.30"), so that
// a small difference never reads as nothing.
QString udasText(const ExactUdas& udas);
// What is left from an amount to a share, rounded once: the difference of the two as they are
// shown (so "Delivered" and "To reach" add up to the share shown), or with two decimals when
// it is under one UDA.
QString udasToGoText(const ExactUdas& share, const ExactUdas& amount);
// Whole UDAs, halves up, of an exact amount.
qint64 wholeUdas(const ExactUdas& udas);

// Money in pence. An amount in pounds as the settings file writes it ("28.50", "28.5", "28"):
// none for anything else, more than two decimals included.
std::optional<qint64> parsePence(const QString& text);
// "£1,278.80", always in pounds.
QString moneyText(qint64 pence);
// The money of (unitsNumerator / denominator) ten-thousandths of a UDA at a price per UDA, to
// the penny, halves up (away from zero). The fraction keeps a projection exact.
qint64 moneyPence(__int128 unitsNumerator, qint64 denominator, qint64 pencePerUda);
inline qint64 moneyPence(const ExactUdas& udas, qint64 pencePerUda) {
    return moneyPence(udas.units, 1, pencePerUda);
}

} // namespace udatracker
