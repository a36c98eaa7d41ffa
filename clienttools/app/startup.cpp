/*
 * Turns the command line, the settings key and an action file into plain value structs for
 * start-up. readStartupSettings opens the key read-only, reads it through storedStartupSettings,
 * and lets a non-empty server address from the command line replace the stored one, writing it
 * back only when it differs. parseCommandLine and readActionFile read nothing stored and write
 * nothing.
 */
#include "app/startup.h"

#include "settings/settings.h"

#include "platform/inifile.h"

namespace clienttools {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The value is taken even when it is another option, and the loop does not skip it: for
        // "-s -x f", serverIP becomes "-x", then "-x" is visited in turn and iniFileName becomes
        // "f".
        const QString next = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-s"))
            result.serverIP = next;
        else if (argument == QLatin1String("-c"))
            result.clientIP = next;
        else if (argument == QLatin1String("-x"))
            result.iniFileName = next;
    }
    return result;
}

StartupSettings storedStartupSettings(const platform::StoreKey& key) {
    StartupSettings result;
    result.apptPrinter = key.readString(setting::apptcardPrinter);
    result.receiptPrinter = key.readString(setting::receiptPrinter);
    result.serverIP = key.readString(setting::serverIp);
    result.wordLoc = key.readString(setting::wordLocation);
    result.docsLoc = key.readString(setting::docsLocation);
    result.apptType = key.readString(setting::apptType);
    result.receiptType = key.readString(setting::receiptType);
    return result;
}

StartupSettings readStartupSettings(const QString& serverFromCommandLine) {
    const auto key = openSettingsKeyReadOnly();
    // Without a key nothing is read or written; the command-line address, which may be empty, is
    // the only value returned.
    if (!key) {
        StartupSettings none;
        none.serverIP = serverFromCommandLine;
        return none;
    }
    StartupSettings result = storedStartupSettings(*key);
    // An empty command-line address never replaces the stored one.
    if (!serverFromCommandLine.isEmpty()) {
        // Written only when it changes: a store that cannot be written must not stop a run
        // that has nothing new to store.
        if (result.serverIP != serverFromCommandLine)
            WriteSetting(setting::serverIp, serverFromCommandLine);
        result.serverIP = serverFromCommandLine;
    }
    return result;
}

ActionFile readActionFile(const QString& path) {
    const platform::IniFile ini(path);
    const QString section = QStringLiteral("settings");
    ActionFile result;
    result.action = ini.readString(section, QStringLiteral("action"));
    result.type = ini.readString(section, QStringLiteral("type"));
    result.patientId = ini.readString(section, QStringLiteral("patient_id"));
    // Only docs_folder is given a default here; the other three keys pass none to readString.
    result.docsFolder = ini.readString(section, QStringLiteral("docs_folder"), QStringLiteral("orivex_docs"));
    return result;
}

} // namespace clienttools
