#include "campaigns/data/settings.h"

#include "platform/database.h"
#include "platform/folders.h"
#include "platform/inifile.h"

namespace campaigns {

namespace {
const QString kSection = QStringLiteral("Server");
} // namespace

QString settingsFilePath() {
    return platform::userDocumentsFolder() + u'/' + QString::fromUtf16(kSettingsFileName);
}

ServerSettings readServerSettings(const platform::IniFile& ini) {
    ServerSettings s;
    s.pgserver = ini.readString(kSection, QStringLiteral("pgserver"), QStringLiteral("127.0.0.1"));
    s.webServerAddress =
        ini.readString(kSection, QStringLiteral("webserver"), QStringLiteral("127.0.0.1:8282"));
    s.webProtocol = ini.readString(kSection, QStringLiteral("http"), QStringLiteral("http://"));
    bool isNumber = false;
    const int port = ini.readString(kSection, QStringLiteral("pgport")).toInt(&isNumber, 10);
    s.pgport = isNumber ? port : 5432;
    s.pgname = ini.readString(kSection, QStringLiteral("pgname"), QStringLiteral("orivex"));
    // An empty value counts as missing: libpq would otherwise log in as the account's own name.
    s.pguser = ini.readString(kSection, QStringLiteral("pguser"));
    if (s.pguser.isEmpty())
        s.pguser = platform::kDefaultDatabaseUser;
    // A value that is not a positive whole number counts as missing: no limit at all would
    // let a locked table freeze the window again.
    const int timeout = ini.readString(kSection, QStringLiteral("pgtimeout")).toInt(&isNumber, 10);
    s.pgtimeout = isNumber && timeout > 0 ? timeout : kDefaultStatementTimeout;
    return s;
}

QString readWebServerForCheck(const platform::IniFile& ini) {
    return ini.readString(kSection, QStringLiteral("webserver"), kNoServer);
}

QString databaseHost(const QString& pgserver, const QString& webServerAddress) {
    if (pgserver != u"127.0.0.1" && pgserver != u"localhost")
        return pgserver;
    // A bracketed IPv6 address holds colons of its own.
    if (webServerAddress.startsWith(u'[')) {
        const qsizetype close = webServerAddress.indexOf(u']');
        if (close > 1)
            return webServerAddress.mid(1, close - 1);
    }
    const qsizetype colon = webServerAddress.indexOf(u':');
    // Without a port the whole address is the host; an empty one leaves the setting as written,
    // since an empty host would make the driver silently use a local socket instead.
    const QString host = colon < 0 ? webServerAddress : webServerAddress.left(colon);
    return host.isEmpty() ? pgserver : host;
}

} // namespace campaigns
