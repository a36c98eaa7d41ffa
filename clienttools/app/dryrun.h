#pragma once

#include "imaging/handoverplan.h"

#include "platform/shellopen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace clienttools {

// What an action file would make the program do, worked out by the code the real run uses
// and carried out not at all: nothing is written, switched, started or placed.
struct DryRun {
    QStringList lines;
    // The real run would stop with an error (its text is among the lines).
    bool fails = false;
};
// actionFile: the file of "-x"; serverFromCommandLine: the address of "-s" (empty: the stored one).
DryRun dryRun(const QString& actionFile, const QString& serverFromCommandLine);

// The lines of one hand-over, step by step. A program start is shown as the command the shell
// would run: the program, then each argument on its own line.
QStringList describeHandover(const HandoverPlan& plan);
// One step's lines; the effects a real run has are described the same way, so that the two
// compare line by line.
QStringList describeFile(const QString& path, const QByteArray& bytes);
QStringList describeStart(const platform::ShellCommand& command);
QStringList describeClipboard(const QString& text);
QStringList describeWindowText(const QString& windowClass, const QString& text);

// A text in double quotes, with a backslash, a double quote and control characters escaped
// (\\, \", \r, \n, \t, \xHH); other characters as they are.
QString quotedText(const QString& text);
// Bytes in double quotes: printable ASCII as it is, backslash, quote and the rest escaped.
QString quotedBytes(const QByteArray& bytes);

} // namespace clienttools
