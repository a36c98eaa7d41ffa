#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace clienttools {

// Shell folder numbers the program asks for.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

inline const QString kLogFileName = QStringLiteral("clienttools.log");

// The path of a special folder without a trailing separator; empty when there is none.
QString GetSpecialFolderPath(int csidl);

// One log line as written: local short date, a space, long time, ": ", the message, CR LF.
QByteArray logLine(const QDateTime& at, const QString& message, const QLocale& locale = QLocale::system());

// Opens the shared log for appending, making it when missing: readable by all, writable by
// everyone the folder lets write (its group, and others when the folder is open to all)
// whatever the umask. Returns the descriptor; an IoError says why it cannot be opened.
// Whatever stands at the name and is not a plain file, a symbolic link above all, is never
// followed or opened: the IoError says so.
int openSharedLog(const QString& path);
// Why the log at path will not be opened although it exists (a link, a folder, a pipe); empty
// for a plain file or nothing.
QString logFileProblem(const QString& path);

// Appends one line to the log in the common documents folder when logging_enabled is
// exactly "True". The file is opened, appended, flushed and closed per line. A line the shared
// log does not take goes, with the rest of the run's lines, to the user's own log (ownLogPath),
// and the user is told once per run; nothing is raised to the caller.
void WriteLog(const QString& message);

// $XDG_STATE_HOME/orivex/clienttools.log (default ~/.local/state/orivex/clienttools.log).
QString ownLogPath();
// Forgets that this run moved to the user's own log and told so (a new run, for tests).
void resetLogState();

} // namespace clienttools
