/*
 * Quotes text as an SQL literal, doubling quotes and backslashes and dropping NULs.
 */
#include "platform/sqlliteral.h"

namespace platform {

QString sqlLiteral(const QString& text) {
    QString body;
    body.reserve(text.size() + 2);
    bool backslash = false;
    for (const QChar c : text) {
        if (c == u'\0')
            continue;
        if (c == u'\'')
            body += u'\'';
        else if (c == u'\\') {
            body += u'\\';
            backslash = true;
        }
        body += c;
    }
    // Example: it's becomes 'it''s', and a\b becomes E'a\\b'.
    return (backslash ? QStringLiteral("E'") : QStringLiteral("'")) + body + u'\'';
}

} // namespace platform
