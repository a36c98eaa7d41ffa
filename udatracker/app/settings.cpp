/*
 * Reads the tracker's settings from the ini file into TrackerSettings, starting from the struct's
 * defaults and overriding only the keys that are present and not empty. [Config] holds the
 * connection, the default tolerance band, the working week and the closed and open dates. Each
 * section whose name starts with "Contract ", in any case, adds one per-contract entry named by
 * the rest of the section name. A value that cannot be parsed raises platform::Error through
 * badValue, naming the file, key and section. The *For lookups search those entries by name,
 * ignoring case.
 */
#include "udatracker/app/settings.h"

#include "platform/database.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "udatracker/report/amounts.h"

#include <cmath>

namespace udatracker {

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kContractPrefix = QStringLiteral("Contract ");
const QString kTolerance = QStringLiteral("tolerance");
const QString kUdaValue = QStringLiteral("udavalue");
const QString kTarget = QStringLiteral("target");
const QStringList kWeekdays = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                               QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                               QStringLiteral("sun")};

[[noreturn]] void badValue(const QString& section, const QString& key, const QString& expected) {
    throw platform::Error(
        QStringLiteral("%1: the value of \"%2\" in [%3] is not %4. Correct it or remove the line.")
            .arg(QString::fromUtf16(kSettingsFileName), key, section, expected));
}

// Splits on commas, trims each item and drops blank ones: "Mon, ,Tue," gives Mon and Tue.
QStringList listItems(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u',', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// No tolerance key gives nullopt, so [Config] keeps the default band and a contract falls back to
// the global one.
std::optional<ToleranceBand> readBand(const platform::IniFile& ini, const QString& section) {
    const QString value = ini.readString(section, kTolerance);
    if (value.isEmpty())
        return std::nullopt;
    const QStringList parts = listItems(value);
    std::array<double, 3> shares{};
    bool ok = parts.size() == 3;
    for (int i = 0; ok && i < 3; ++i)
        shares[size_t(i)] = parts.at(i).toDouble(&ok);
    // Two decimals at most, so that a share of a target is exact.
    for (int i = 0; ok && i < 3; ++i)
        ok = std::abs(shares[size_t(i)] * 100 - std::round(shares[size_t(i)] * 100)) < 1e-6;
    // Equal neighbours pass, so 96,100,100 is accepted, while 100,96,102, a low share of 0, or
    // 96.125 (9612.5 hundredths, not whole) are rejected.
    if (!ok || shares[0] <= 0 || shares[0] > shares[1] || shares[1] > shares[2])
        badValue(section, kTolerance, QStringLiteral("three rising percentages such as 96,100,102"));
    return ToleranceBand{shares[0], shares[1], shares[2]};
}

// Each item must be an ISO date such as 2026-12-24; as a set, repeated dates collapse into one.
std::set<QDate> readDates(const platform::IniFile& ini, const QString& key) {
    std::set<QDate> days;
    for (const QString& text : listItems(ini.readString(kConfig, key))) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            badValue(kConfig, key, QStringLiteral("a list of dates such as 2026-12-24,2026-12-31"));
        days.insert(day);
    }
    return days;
}

} // namespace

QString settingsFilePath() {
    return platform::userDocumentsFolder() + u'/' + QString::fromUtf16(kSettingsFileName);
}

// Returns the band of the first entry that matches the name and has one; a matching entry without
// a band does not end the search, so a later section with the same name can still supply it.
ToleranceBand TrackerSettings::bandFor(const QString& contract) const {
    for (const auto& [name, c] : contracts)
        if (name.compare(contract, Qt::CaseInsensitive) == 0 && c.band)
            return *c.band;
    return band;
}

// Same search as bandFor, but with no global fallback: nullopt when no matching entry sets
// udavalue.
std::optional<qint64> TrackerSettings::udaValueFor(const QString& contract) const {
    for (const auto& [name, c] : contracts)
        if (name.compare(contract, Qt::CaseInsensitive) == 0 && c.udaValue)
            return c.udaValue;
    return std::nullopt;
}

std::optional<qint64> TrackerSettings::targetFor(const QString& contract) const {
    for (const auto& [name, c] : contracts)
        if (name.compare(contract, Qt::CaseInsensitive) == 0 && c.target)
            return c.target;
    return std::nullopt;
}

TrackerSettings readTrackerSettings(const platform::IniFile& ini) {
    TrackerSettings s;
    s.pgserver = ini.readString(kConfig, QStringLiteral("pgserver"), s.pgserver);
    // The port must be a whole number from 1 to 65535.
    if (const QString port = ini.readString(kConfig, QStringLiteral("pgport")); !port.isEmpty()) {
        bool ok = false;
        s.pgport = port.toInt(&ok);
        if (!ok || s.pgport <= 0 || s.pgport > 65535)
            badValue(kConfig, QStringLiteral("pgport"), QStringLiteral("a port number"));
    }
    s.pgname = ini.readString(kConfig, QStringLiteral("pgname"), s.pgname);
    if (const QString user = ini.readString(kConfig, QStringLiteral("pguser")); !user.isEmpty())
        s.pguser = user;
    if (const QString timeout = ini.readString(kConfig, QStringLiteral("pgtimeout")); !timeout.isEmpty()) {
        bool ok = false;
        s.pgtimeout = timeout.toInt(&ok);
        if (!ok || s.pgtimeout <= 0)
            badValue(kConfig, QStringLiteral("pgtimeout"), QStringLiteral("a number of seconds"));
    }
    if (const auto band = readBand(ini, kConfig))
        s.band = *band;

    // A working week given in the file replaces the default Monday to Friday rather than adding to
    // it.
    if (const QString week = ini.readString(kConfig, QStringLiteral("workingweek")); !week.isEmpty()) {
        s.workingWeek.clear();
        for (const QString& day : listItems(week)) {
            // Only the first three letters are compared, in any case: "Monday" gives "mon", index
            // 0, stored as 1.
            const qsizetype index = kWeekdays.indexOf(day.left(3).toLower());
            if (index < 0 || day.size() < 3)
                badValue(kConfig, QStringLiteral("workingweek"),
                         QStringLiteral("a list of weekdays such as Mon,Tue,Wed,Thu,Fri"));
            s.workingWeek.insert(int(index) + 1);
        }
    }
    s.closedDays = readDates(ini, QStringLiteral("closeddays"));
    s.openDays = readDates(ini, QStringLiteral("opendays"));

    for (const QString& section : ini.sections()) {
        if (!section.startsWith(kContractPrefix, Qt::CaseInsensitive))
            continue;
        TrackerSettings::Contract contract;
        contract.band = readBand(ini, section);
        // parsePence returning no value for unreadable text is what turns into the error below.
        if (const QString value = ini.readString(section, kUdaValue); !value.isEmpty()) {
            // Pounds and pence, held in pence: money is worked out to the penny, never in binary fractions.
            contract.udaValue = parsePence(value);
            if (!contract.udaValue)
                badValue(section, kUdaValue, QStringLiteral("an amount in pounds and pence such as 28.50"));
        }
        if (const QString value = ini.readString(section, kTarget); !value.isEmpty()) {
            bool ok = false;
            contract.target = value.toLongLong(&ok);
            if (!ok || *contract.target <= 0)
                badValue(section, kTarget, QStringLiteral("a whole number of UDAs such as 8100"));
        }
        // Appended even when the section sets nothing; the lookups skip such an entry because all
        // its optionals are empty.
        s.contracts.append({section.mid(kContractPrefix.size()).trimmed(), contract});
    }
    return s;
}

// A field-for-field copy; pgtimeout becomes the statement timeout the server enforces.
platform::ConnectionSettings connectionSettings(const TrackerSettings& settings) {
    platform::ConnectionSettings c;
    c.host = settings.pgserver;
    c.port = settings.pgport;
    c.database = settings.pgname;
    c.user = settings.pguser;
    c.statementTimeoutSeconds = settings.pgtimeout;
    return c;
}

} // namespace udatracker
