#pragma once

#include "imaging/handoverplan.h"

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

} // namespace clienttools::handover
