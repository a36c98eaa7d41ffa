#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// A Windows-style ini file, read once: section and key names without regard to case, the
// first match wins, values trimmed, a value wholly enclosed in double quotes loses them; a
// missing file, section or key gives the default.
class IniFile {
public:
    explicit IniFile(const QString& path);
    static IniFile fromText(const QString& text);
    static IniFile fromBytes(const QByteArray& bytes);

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    QStringList sections() const;
    // The keys of a section in file order (the first of each name).
    QStringList keys(const QString& section) const;
    bool exists() const { return exists_; }

private:
    IniFile() = default;
    void parse(const QString& text);

    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    std::vector<Entry> entries_;
    QStringList sections_;
    bool exists_ = false;
};

} // namespace platform
