/*
 * Reads ini text once into a flat list of section, key and value entries plus a list of section
 * names, which the lookups then scan in file order. The path constructor decodes the file's bytes
 * with decodeText, while fromText and fromBytes skip the file and go through the same parse.
 */
#include "platform/inifile.h"

#include "platform/codepage.h"

#include <QFile>
#include <QRegularExpression>

namespace platform {

IniFile::IniFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    exists_ = true;
    // Reached only when the file opened, so an unreadable file leaves exists_ false and no
    // entries.
    parse(decodeText(file.readAll()));
}

IniFile IniFile::fromText(const QString& text) {
    IniFile ini;
    ini.exists_ = true;
    ini.parse(text);
    return ini;
}

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    return fromText(decodeText(bytes));
}

void IniFile::parse(const QString& text) {
    QString section;
    bool inSection = false;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without ']' takes the rest of the line, so "[ Main" gives "Main".
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            inSection = true;
            // A repeated header is appended again, so sections() can list a name twice.
            sections_.append(section);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first header or without '=' are dropped; the key ends at the first '=',
        // so "a=b=c" gives key "a" and value "b=c".
        if (!inSection || eq < 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A repeated key keeps every entry; readString and keys stop at the first.
        entries_.push_back({section, line.left(eq).trimmed(), value});
    }
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    for (const Entry& e : entries_)
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 &&
            e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    return defaultValue;
}

QStringList IniFile::sections() const {
    return sections_;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList result;
    for (const Entry& e : entries_)
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 &&
            !result.contains(e.key, Qt::CaseInsensitive))
            result.append(e.key);
    return result;
}

} // namespace platform
