#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <set>

namespace platform {
class IniFile;
} // namespace platform

namespace udatracker {

// The settings file Orivex keeps in the user's Documents folder; the program only reads it.
inline constexpr char16_t kSettingsFileName[] = u"ovAdmin.ini";

// Full path of the settings file.
QString settingsFilePath();

// Where a contract's year-end total stands against its target: below the low share of the
// target the shortfall is clawed back, up to the high share an excess is carried forward.
struct ToleranceBand {
    double low = 96;
    double target = 100;
    double high = 102;
};

// What the program reads from the file. Only "pgserver" is Orivex's own; the rest are the
// practice's optional additions, each falling back to the usual rule of an NHS contract.
struct TrackerSettings {
    QString pgserver = QStringLiteral("127.0.0.1");
    int pgport = 5432;
    QString pgname = QStringLiteral("orivex");
    // The database role (see the Campaign Manager's file); empty counts as missing.
    QString pguser = platform::kDefaultDatabaseUser;
    // Seconds a statement may take before the server stops it, so that a table another
    // session holds locked cannot freeze the window.
    int pgtimeout = 30;
    ToleranceBand band;
    // Working weekdays, 1 Monday to 7 Sunday.
    std::set<int> workingWeek = {1, 2, 3, 4, 5};
    // Days the practice is closed besides the bank holidays.
    std::set<QDate> closedDays;
    // Computed bank holidays the practice works on (a holiday moved by an announcement the
    // program's table does not know yet; the day it moved to goes into closedDays).
    std::set<QDate> openDays;

    // Per contract: its own band, the value of one UDA and its UDA target, when configured.
    struct Contract {
        std::optional<ToleranceBand> band;
        std::optional<qint64> udaValue; // pence
        std::optional<qint64> target;
    };
    QList<std::pair<QString, Contract>> contracts;

    ToleranceBand bandFor(const QString& contract) const;
    // The money one UDA is worth under the contract, in pence.
    std::optional<qint64> udaValueFor(const QString& contract) const;
    std::optional<qint64> targetFor(const QString& contract) const;
};

// The settings in the file, the defaults for whatever is missing. A value that cannot be
// read raises an Error naming the key, so that a typing slip is not silently ignored.
TrackerSettings readTrackerSettings(const platform::IniFile& ini);

// The connection the settings lead to.
platform::ConnectionSettings connectionSettings(const TrackerSettings& settings);

} // namespace udatracker
