#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Windows-1252, the 8-bit code page of the files handed to other programs. A character the
// code page cannot hold becomes its nearest letter, or "?" when there is none.
QByteArray toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);

// Decodes a text file the way Windows tools read them: UTF-16 or UTF-8 when a byte-order
// mark says so, otherwise UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeText(const QByteArray& bytes);

} // namespace platform
