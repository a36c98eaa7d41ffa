#pragma once

#include "platform/session.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace clienttools {

// The check of a workstation: what Client Tools needs of it, looked at without changing
// anything (no value written, no printer switched, no file made, no program started).
enum class CheckLevel { Ok, Warning, Fault };

struct CheckRow {
    CheckLevel level = CheckLevel::Ok;
    QString check;   // what was checked ("settings store", "imaging dexis program")
    QString finding; // what was found and, unless ok, what to do
};
using CheckRows = std::vector<CheckRow>;

// Each part of the check; every wait in them is bounded.
CheckRows checkSettingsStore();
CheckRows checkLog();
// The configured printers (cards, receipts) and the user's default.
CheckRows checkPrinters();
// The practice web server of serverIP (the stored one when empty), by the scheme of server_ssl.
CheckRows checkWebServer(const QString& serverIP);
// Every imaging system that is enabled or has a program path: what its hand-over needs (of the
// desktop: the X display of display).
CheckRows checkImaging(const platform::DisplayFacts& display);
// The display the program's windows would open on.
CheckRows checkDisplay(const platform::DisplayFacts& display);
// The session's displays as the program would find them with these arguments. The X display is
// asked once (within its bound of 3 s), so the whole check waits for it at most once.
platform::DisplayFacts checkedDisplayFacts(const QStringList& arguments);

// The whole check in its order.
CheckRows checkWorkstation(const QStringList& arguments);

// "ok", "warning" or "fault".
QString levelName(CheckLevel level);
// One line per row: the level, the check and the finding.
QString checkText(const CheckRows& rows);
// {"faults": n, "warnings": n, "checks": [{"level", "check", "finding"}, ...]}
QByteArray checkJson(const CheckRows& rows);
bool hasFault(const CheckRows& rows);

// What a path in a settings field names.
enum class PathTarget {
    Folder,          // a folder
    FolderOrNewFile, // a folder, or a file the hand-over makes in a folder
    Existing,        // a file or folder that exists
};
// What is missing for a path a settings field holds: empty when its target exists (or the
// field is empty).
QString missingForPath(const QString& path, PathTarget target);

} // namespace clienttools
