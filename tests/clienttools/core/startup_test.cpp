#include "app/startup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace clienttools {
using namespace Qt::StringLiterals;
namespace {

TEST(CommandLineTest, OptionsTakeTheNextArgumentWhateverItIs) {
    struct Case {
        QStringList args;
        CommandLine expected;
    };
    const QString exe = QStringLiteral("/opt/orivex/OVClientTools");
    const Case cases[] = {
        {{exe}, {}},
        {{exe, u"-s"_s, u"10.0.0.5:8080"_s, u"-x"_s, u"/tmp/a.ini"_s},
         {u"10.0.0.5:8080"_s, {}, u"/tmp/a.ini"_s}},
        {{exe, u"-x"_s}, {}},                                               // option last: empty text
        {{exe, u"-S"_s, u"host"_s, u"-X"_s, u"/a.ini"_s}, {}},              // compared with case
        {{exe, u"-s"_s, u"one"_s, u"-s"_s, u"two"_s}, {u"two"_s, {}, {}}},  // a later repeat wins
        {{exe, u"-c"_s, u"-x"_s, u"/b.ini"_s}, {{}, u"-x"_s, u"/b.ini"_s}}, // value examined in its own turn
    };
    for (const Case& c : cases) {
        const CommandLine got = parseCommandLine(c.args);
        EXPECT_EQ(got.serverIP, c.expected.serverIP) << c.args.join(u' ').toStdString();
        EXPECT_EQ(got.clientIP, c.expected.clientIP) << c.args.join(u' ').toStdString();
        EXPECT_EQ(got.iniFileName, c.expected.iniFileName) << c.args.join(u' ').toStdString();
    }
}

TEST(ActionFileTest, ReadsSectionSettingsWithDefaults) {
    QTemporaryDir dir;
    struct Case {
        QByteArray content;
        QString action;
        QString docsFolder;
    };
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : QByteArray("[settings]\r\naction=print\r\ntype=receipt\r\npatient_id=77\r\n")) {
        utf16.append(c);
        utf16.append('\0');
    }
    QByteArray random;
    for (int i = 0; i < 2000; ++i)
        random.append(static_cast<char>((i * 131 + 7) % 251));
    const Case cases[] = {
        {"[settings]\r\naction=print\r\ntype=receipt\r\npatient_id=77\r\n", u"print"_s, u"orivex_docs"_s},
        {"[settings]\naction=Images\ndocs_folder=docs2\n", u"Images"_s, u"docs2"_s},
        {utf16, u"print"_s, u"orivex_docs"_s},
        {random, {}, u"orivex_docs"_s},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        const ActionFile got = readActionFile(path);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.docsFolder, c.docsFolder);
    }
    EXPECT_EQ(readActionFile(dir.filePath(u"missing.ini"_s)).action, QString());
}

} // namespace
} // namespace clienttools
