#include "imaging/handoverfile.h"

#include "platform/codepage.h"

namespace clienttools::handover {

DateParts datePartsOf(const QString& dob) {
    return {dob.mid(0, 4), dob.mid(4, 2), dob.mid(6, 2), dob.mid(2, 2)};
}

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
