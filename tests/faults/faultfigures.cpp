/*
 * Builds one fault-table row from its four figures, prints it to standard output and, when
 * ORIVEX_FAULT_FIGURES names a file, also appends it there.
 */
#include "faultfigures.h"

#include <QFile>

#include <cstdio>

namespace faults {

void recordFigure(const QString& fault, const QString& message, qint64 longestWaitMs, bool lost) {
    // Newlines in the message become spaces so the row stays on one line, so "A\nB" is written as
    // "A B".
    const QString line = QStringLiteral("| %1 | %2 | %3 ms | %4 |\n")
                             .arg(fault, QString(message).replace(u'\n', u' '))
                             .arg(longestWaitMs)
                             .arg(lost ? u"LOST" : u"nothing lost");
    std::fputs(line.toUtf8().constData(), stdout);
    const QString path = qEnvironmentVariable("ORIVEX_FAULT_FIGURES");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8());
}

} // namespace faults
