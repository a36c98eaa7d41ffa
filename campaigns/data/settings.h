#pragma once

#include <QString>

namespace platform {
class IniFile;
}

namespace campaigns {

// The settings Orivex writes for the program in the user's Documents folder; only read.
inline constexpr char16_t kSettingsFileName[] = u"orivex.ini";
inline const QString kNotWithinOrivex = QStringLiteral("This program can only be run from within Orivex");

// Full path of the settings file.
QString settingsFilePath();

inline constexpr int kDefaultStatementTimeout = 30;

struct ServerSettings {
    QString pgserver;
    QString webServerAddress;
    QString webProtocol;
    int pgport = 5432;
    QString pgname;
    // The database role; the practice system's own superuser unless the practice gave the
    // workstations a role of their own.
    QString pguser;
    // Seconds a database statement may take before it is stopped and reported.
    int pgtimeout = kDefaultStatementTimeout;
};

// The "Server" section with the defaults of a file that lacks a key.
ServerSettings readServerSettings(const platform::IniFile& ini);

// The "webserver" key as the main window reads it for its start-up check; "no server" when missing.
inline const QString kNoServer = QStringLiteral("no server");
QString readWebServerForCheck(const platform::IniFile& ini);

// A local database setting follows the web server's host: for "127.0.0.1" or "localhost"
// the host is the web server address up to its first ":".
QString databaseHost(const QString& pgserver, const QString& webServerAddress);

} // namespace campaigns
