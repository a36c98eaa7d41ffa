#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class StoreKey;
}

namespace clienttools {

// What the command line sets: each option takes the argument after it, whatever it is; a
// later repeat wins; an option given last takes the empty text. Options match with case.
struct CommandLine {
    QString serverIP;
    QString clientIP;
    QString iniFileName;
};
CommandLine parseCommandLine(const QStringList& arguments);

// The values start-up reads from the settings key (empty when it cannot be opened).
struct StartupSettings {
    QString apptPrinter;
    QString receiptPrinter;
    QString serverIP;
    QString wordLoc;
    QString docsLoc;
    QString apptType;
    QString receiptType;
};
// The values as stored in the key, server address included; nothing is written.
StartupSettings storedStartupSettings(const platform::StoreKey& key);
// Opens the key without creating it and reads the values in their order; a server address
// from the command line is stored, else the stored one is used.
StartupSettings readStartupSettings(const QString& serverFromCommandLine);

// Section "settings" of the action file.
struct ActionFile {
    QString action;
    QString type;
    QString patientId;
    QString docsFolder;
};
inline const QString kActionPrint = QStringLiteral("print");
inline const QString kActionImages = QStringLiteral("images");
ActionFile readActionFile(const QString& path);

} // namespace clienttools
