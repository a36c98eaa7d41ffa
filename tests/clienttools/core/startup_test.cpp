/*
 * Tests of start-up: the command line, the action file and the stored server address.
 * parseCommandLine walks every argument and gives -s, -c and -x the argument after them, whatever
 * it is. readActionFile takes action and docs_folder from the [settings] section, with docs_folder
 * defaulting to orivex_docs. readStartupSettings writes a command-line address only when it
 * differs from the stored one. The last test proves this with ReadOnlyStore, which counts writes
 * and throws on each.
 */
#include "app/startup.h"

#include "settings/settings.h"

#include "platform/userstore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace clienttools {
using namespace Qt::StringLiterals;
namespace {

TEST(CommandLineTest, OptionsTakeTheNextArgumentWhateverItIs) {
    struct Case {
        QStringList args;
        // Compared field by field: serverIP, clientIP, iniFileName, in that order within the
        // braces.
        CommandLine expected;
    };
    const QString exe = QStringLiteral("/opt/orivex/OVClientTools");
    // Values are not skipped. In "-c -x /b.ini", -c takes "-x" as the client value, then "-x" is
    // examined in its own turn and takes "/b.ini".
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
    // UTF-16 little-endian with its byte order mark: a zero byte follows each ASCII byte, so the
    // reader must detect the encoding to find action=print.
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : QByteArray("[settings]\r\naction=print\r\ntype=receipt\r\npatient_id=77\r\n")) {
        utf16.append(c);
        utf16.append('\0');
    }
    QByteArray random;
    // A fixed byte pattern with no readable section: the action comes back empty and docs_folder
    // keeps its default.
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
    // A file that does not exist gives an empty action instead of an error.
    EXPECT_EQ(readActionFile(dir.filePath(u"missing.ini"_s)).action, QString());
}

// A store that can be read but refuses every write, as a read-only file would.
class ReadOnlyStore final : public platform::UserStore {
public:
    // Reads go to an in-memory store built from root.
    explicit ReadOnlyStore(QJsonObject root) : inner_(platform::makeMemoryStore(std::move(root))) {}
    std::optional<platform::StoreKey> openKey(const QString& key, bool) override {
        // Every open is read-only, whatever the caller asks for.
        return inner_->openKey(key, false);
    }
    // Each write is counted first, so writes shows the attempt even though it throws.
    void writeString(const QString&, const QString& name, const QString&) override {
        ++writes;
        throw platform::StoreError(u"Failed to set data for '%1'"_s.arg(name));
    }
    int writes = 0;

private:
    std::unique_ptr<platform::UserStore> inner_;
};

// The server address of the command line is stored only when it differs from the stored one,
// so a store that cannot be written does not stop a run that brings nothing new.
TEST(StartupSettingsTest, ServerAddressIsWrittenOnlyWhenItChanges) {
    auto owned = std::make_unique<ReadOnlyStore>(
        QJsonObject{{kSettingsKey, QJsonObject{{setting::serverIp, u"10.0.0.5"_s}}}});
    ReadOnlyStore* store = owned.get();
    platform::setUserStore(std::move(owned));
    // Same address as stored: nothing is written. The empty address falls back to the stored one,
    // also with no write.
    EXPECT_EQ(readStartupSettings(u"10.0.0.5"_s).serverIP, u"10.0.0.5"_s);
    EXPECT_EQ(readStartupSettings(QString()).serverIP, u"10.0.0.5"_s);
    EXPECT_EQ(store->writes, 0);
    // A new address makes the one write, and its StoreError comes out of readStartupSettings.
    EXPECT_THROW(readStartupSettings(u"10.0.0.6"_s), platform::StoreError);
    EXPECT_EQ(store->writes, 1);
    platform::setUserStore(nullptr);
}

} // namespace
} // namespace clienttools
