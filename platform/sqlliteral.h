#pragma once

#include <QString>

namespace platform {

// A text as an SQL string literal: the one way a value is put into statement text.
// Single quotes are doubled. A text holding a backslash is written in the E'' form with the
// backslashes doubled, so it means the same whether or not the server reads backslashes in
// plain literals as escapes (standard_conforming_strings). A NUL, which no text column can
// hold, is left out rather than ending the text early.
QString sqlLiteral(const QString& text);

} // namespace platform
