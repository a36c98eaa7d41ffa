/*
 * Checks how the [Server] section of settings text becomes server settings, and how the database
 * host is picked from two addresses. readServerSettings is fed INI text built in memory, so no
 * file is needed. A key that is absent falls back to its default, and so does a number that is not
 * a positive whole number or a pguser left empty. Keys that are present are otherwise taken as
 * written. databaseHost is checked as a plain function of the database setting and the web server
 * address.
 */
#include "campaigns/data/settings.h"

#include "platform/inifile.h"

#include <gtest/gtest.h>

using campaigns::databaseHost;
using campaigns::readServerSettings;
using platform::IniFile;

TEST(ServerSettings, MissingKeysTakeTheirDefaults) {
    const auto s = readServerSettings(IniFile::fromText(QStringLiteral("[Server]\n")));
    EXPECT_EQ(s.pgserver, u"127.0.0.1");
    EXPECT_EQ(s.webServerAddress, u"127.0.0.1:8282");
    EXPECT_EQ(s.webProtocol, u"http://");
    EXPECT_EQ(s.pgport, 5432);
    EXPECT_EQ(s.pgname, u"orivex");
    EXPECT_EQ(s.pguser, u"postgres");
    EXPECT_EQ(s.pgtimeout, 30);
    // An empty user would make libpq log in under the account's own name.
    EXPECT_EQ(readServerSettings(IniFile::fromText(QStringLiteral("[Server]\npguser=\n"))).pguser,
              u"postgres");
    EXPECT_EQ(campaigns::readWebServerForCheck(IniFile::fromText(QStringLiteral("[Server]\n"))),
              u"no server");
}

TEST(ServerSettings, KeysAreReadAsWritten) {
    // Every key is set to a value other than its default, so a key read into the wrong field or
    // left at its default fails one of the checks below.
    const auto s = readServerSettings(IniFile::fromText(QStringLiteral(
        "[Server]\npgserver=db.practice.lan\nwebserver=web.practice.lan:8443\nhttp=https://\npgport=6543\n"
        "pgname=orivex_test\npgtimeout=5\npguser=orivex_desktop\n")));
    EXPECT_EQ(s.pgserver, u"db.practice.lan");
    EXPECT_EQ(s.webServerAddress, u"web.practice.lan:8443");
    EXPECT_EQ(s.webProtocol, u"https://");
    EXPECT_EQ(s.pgport, 6543);
    EXPECT_EQ(s.pgname, u"orivex_test");
    EXPECT_EQ(s.pguser, u"orivex_desktop");
    EXPECT_EQ(s.pgtimeout, 5);
}

TEST(ServerSettings, ANumberThatIsNoWholeNumberCountsAsMissing) {
    // The same %1 fills both numeric keys. "54.32" and "5432x" show that a partly numeric value is
    // rejected whole rather than cut short, and an empty value counts as missing too.
    for (const char* value : {"abc", "54.32", "", "5432x"}) {
        const auto s = readServerSettings(IniFile::fromText(
            QStringLiteral("[Server]\npgport=%1\npgtimeout=%1").arg(QString::fromUtf8(value))));
        EXPECT_EQ(s.pgport, 5432) << value;
        EXPECT_EQ(s.pgtimeout, 30) << value;
    }
    // No limit at all is not offered: a locked table would freeze the window again.
    for (const char* value : {"0", "-5"})
        EXPECT_EQ(readServerSettings(
                      IniFile::fromText(QStringLiteral("[Server]\npgtimeout=") + QString::fromUtf8(value)))
                      .pgtimeout,
                  30)
            << value;
}

TEST(DatabaseHost, LocalSettingFollowsTheWebServer) {
    struct Case {
        const char* pgserver;
        const char* web;
        const char* host;
    };
    const Case cases[] = {
        {"localhost", "192.168.1.20:8282", "192.168.1.20"},
        {"127.0.0.1", "orivex-server:8282", "orivex-server"},
        {"127.0.0.1", "127.0.0.1:8282", "127.0.0.1"},
        {"db.lan", "192.168.1.20:8282", "db.lan"},
        {"LOCALHOST", "192.168.1.20:8282", "LOCALHOST"}, // only the exact texts follow
        {"localhost", "orivex-server", "orivex-server"}, // no port: the whole address is the host
        {"localhost", ":8282", "localhost"},             // no host at all: the setting stays
        {"localhost", "", "localhost"},
        {"localhost", "[::1]:8282", "::1"},
    };
    // The input pair is streamed into the failure message, so a failing row can be told apart from
    // the others.
    for (const Case& c : cases)
        EXPECT_EQ(databaseHost(QString::fromUtf8(c.pgserver), QString::fromUtf8(c.web)),
                  QString::fromUtf8(c.host))
            << c.pgserver << " / " << c.web;
}
