/*
 * Checks IniFile, which parses text, raw bytes or a file into sections of keys, each read with
 * readString and a default. The tests cover how it matches names, how it trims and unquotes values
 * and how it treats repeated sections. They also cover how it picks the text encoding from a byte
 * order mark or from the content, and how it answers for a missing or unreadable file.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(IniFileTest, ReadsLikeWindows) {
    // CRLF and LF endings are mixed on purpose. "[SETTINGS]" repeats "[Settings]" in another case,
    // and "noequals" has no '=', so it must not become a key.
    const auto ini = platform::IniFile::fromText(QStringLiteral("; comment\r\n"
                                                                "[Settings]\r\n"
                                                                "  Action = images  \r\n"
                                                                "action=second\r\n"
                                                                "quoted=\"  C:\\Program Files\\x  \"\r\n"
                                                                "half=\"open\r\n"
                                                                "noequals\r\n"
                                                                "[imaging]\n"
                                                                "dexis=1234\n"
                                                                "[SETTINGS]\n"
                                                                "type=receipt\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"settings", "action", "images"},                   // names without case, value trimmed, first wins
        {"settings", "quoted", "  C:\\Program Files\\x  "}, // enclosing quotes removed, inside kept
        {"settings", "half", "\"open"},                     // not wholly enclosed: kept
        {"settings", "type", "receipt"},                    // a repeated section adds its keys
        {"imaging", "DEXIS", "1234"},
        {"imaging", "missing", "<default>"},
        {"nosection", "action", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                 QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // Keys keep the spelling of their first appearance ("Action", not the later "action") and stay
    // in first-seen order. Keys from the repeated section follow the others, and "noequals" is
    // absent.
    EXPECT_EQ(ini.keys(QStringLiteral("settings")),
              (QStringList{QStringLiteral("Action"), QStringLiteral("quoted"), QStringLiteral("half"),
                           QStringLiteral("type")}));
}

TEST(IniFileTest, DecodesByByteOrderMarkOrContent) {
    const QString text = QStringLiteral("[settings]\r\nname=Zoë Ñuñez\r\n");
    // Builds UTF-16LE by hand behind the FF FE mark, low byte first. Every character here is below
    // U+0100, so each high byte is zero.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    // The same text as single Latin bytes with no mark. The literal is split so that the 'e' after
    // \xF1 is not read as a further hex digit of that escape.
    QByteArray latin = "[settings]\r\nname=Zo\xEB \xD1u\xF1"
                       "ez\r\n";
    // UTF-16 with a mark, UTF-8 with a mark, UTF-8 without one and Latin bytes must all give the
    // same name.
    const QByteArray inputs[] = {utf16, "\xEF\xBB\xBF" + text.toUtf8(), text.toUtf8(), latin};
    for (const QByteArray& bytes : inputs)
        EXPECT_EQ(platform::IniFile::fromBytes(bytes).readString(QStringLiteral("settings"),
                                                                 QStringLiteral("name")),
                  QStringLiteral("Zoë Ñuñez"));
}

TEST(IniFileTest, MissingOrGarbageFileGivesDefaults) {
    QTemporaryDir dir;
    // Naming a file that does not exist is not an error: exists() is false and every read returns
    // its default.
    const platform::IniFile missing(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(
        missing.readString(QStringLiteral("settings"), QStringLiteral("docs_folder"), QStringLiteral("d")),
        QStringLiteral("d"));

    QByteArray garbage;
    // 4096 bytes made by a fixed formula, so each run sees the same input.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919 + 13) % 256));
    const auto ini = platform::IniFile::fromBytes(garbage);
    // Without a default argument a read returns an empty string. Garbage must yield no settings
    // section rather than stray keys.
    EXPECT_EQ(ini.readString(QStringLiteral("settings"), QStringLiteral("action")), QString());
}

} // namespace
