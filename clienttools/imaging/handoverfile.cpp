#include "imaging/handoverfile.h"

#include "platform/codepage.h"

namespace clienttools::handover {

QByteArray ansiText(const QString& text) {
    return platform::toWindows1252(text);
}

QByteArray ansiLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += ansiText(line) + "\r\n";
    return bytes;
}

} // namespace clienttools::handover
