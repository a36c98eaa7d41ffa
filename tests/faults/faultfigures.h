#pragma once

#include <QString>

namespace faults {

// One row of the fault table: what the user was told, the longest wait the fault caused and
// whether anything written before it was lost. Printed with the test's output, and appended
// to the file ORIVEX_FAULT_FIGURES names when it is set, so a run yields the table's figures.
void recordFigure(const QString& fault, const QString& message, qint64 longestWaitMs, bool lost);

} // namespace faults
