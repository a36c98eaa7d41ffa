#pragma once

#include "imaging/handoverplan.h"

#include "platform/safefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace clienttools::handover {

// The text as the imaging programs read it: Windows-1252, a character the code page cannot
// hold as its nearest letter or "?"; no byte-order mark.
QByteArray ansiText(const QString& text);

// A text file of these lines in that code page, every line (the last one too) ended by CR LF.
QByteArray ansiLines(const QStringList& lines);

// A folder setting with the file name appended directly; the settings keep the trailing
// delimiter, and an empty folder leaves the bare name.
inline QString inFolder(const QString& folder, const QString& fileName) {
    return folder + fileName;
}

// The three framed records of the Sidexis mailbox file, from the patient and the workstation
// details read for it (computer name, then today and the time from two clock readings).
// Raises an error, before anything is written, for a record longer than its length field holds.
QByteArray sidexisMailbox(const PatientFields& patient, const QString& computerName, const QDateTime& today,
                          const QDateTime& time);

// What stands at a hand-over file's name and above it, looked at without following a link at
// the name: the facts the write meets.
struct Place {
    uid_t user = 0;              // the writer (effective user id)
    bool folderWritable = false; // the writer may make files in the folder
    mode_t folderMode = 0;
    uid_t folderOwner = 0;
    bool exists = false;
    mode_t fileMode = 0; // the type and permission bits of what stands at the name
    uid_t fileOwner = 0;
    nlink_t fileLinks = 1;
    bool fileWritable = false; // the writer may open it for writing
    mode_t umask = 022;
    // A link on the way to the folder that the kernel's link rule does not follow: the link,
    // its folder and the link's owner; empty when there is none.
    QString blockedLink;
    QString blockedLinkFolder;
    uid_t blockedLinkOwner = 0;
};
Place lookAt(const QString& path, const platform::LinkProtections& protections);

// How the file gets written. Replaced: a new file renamed over the name (what stands there,
// a link too, is replaced, never followed). A sticky folder lets only a file's owner (or the
// folder's) replace it; another's plain file there is overwritten in place, unless the
// kernel's rule for sticky folders (fs.protected_regular), this user's rights or umask say no.
enum class Way { Replace, OverwriteInPlace, Refused };
struct Prediction {
    Way way = Way::Replace;
    QString reason; // why it is refused, and what the IT person should set
};
// The rule both the writer and the workstation check apply, so the check says what a hand-over
// will meet whether or not the kernel enforces its rule itself.
Prediction predict(const QString& path, const Place& place, const platform::LinkProtections& protections);
// The prediction for path with the machine's (or the tests') protections.
Prediction predictWrite(const QString& path);

// Writes a hand-over file by the rule above: mode 0644 less the umask; where the folder is
// group-writable the file gets the folder's group and group write as well, so that whoever
// the folder lets write may replace it. An IoError names the file and why, and leaves no
// temporary file.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace clienttools::handover
