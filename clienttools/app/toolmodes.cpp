/*
 * Decides from argv whether the program runs a diagnostic mode instead of its normal start. If it
 * does, it runs the workstation check, the dry run or both, prints their results and returns the
 * exit status. The option scan skips the value after -s, -c and -x, so a value such as "--check"
 * is never taken as a mode; parseCommandLine then reads those values from the full list. The
 * QCoreApplication is made only once a mode is known and the missing-action-file error has been
 * ruled out.
 */
#include "app/toolmodes.h"

#include "app/check.h"
#include "app/dryrun.h"
#include "app/startup.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

const QString kUsage = u"usage: OVClientTools --check [--json] [-s SERVER]\n"
                       u"       OVClientTools --dry-run -x ACTION_FILE [-s SERVER]\n"
                       u"       OVClientTools --check --dry-run [--json] -x ACTION_FILE [-s SERVER]\n"_s;

void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The text is written as UTF-8 bytes and flushed at once, so it is out before the caller goes
    // on or returns.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

std::optional<int> runToolMode(int& argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Only as options of their own: the value of -s, -c or -x is whatever follows them.
    QStringList options;
    // Starting at 1 leaves out the program name. With "-x --check", the "--check" is the file
    // name, so no mode is chosen.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"-s"_s || argument == u"-c"_s || argument == u"-x"_s)
            ++i;
        else
            options << argument;
    }
    const bool check = options.contains(u"--check"_s);
    const bool dry = options.contains(u"--dry-run"_s);
    if (!check && !dry)
        return std::nullopt;
    const CommandLine commandLine = parseCommandLine(arguments);
    if (dry && commandLine.iniFileName.isEmpty()) {
        print(stderr, u"--dry-run needs the action file: -x ACTION_FILE\n"_s + kUsage);
        return 2;
    }
    // No window: a check says itself whether a display can be used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"OVClientTools"_s);
    // Both together: the check, then the dry run; a fault in either fails the run.
    const CheckRows rows = check ? checkWorkstation(arguments) : CheckRows{};
    const std::optional<DryRun> result =
        dry ? std::optional(dryRun(commandLine.iniFileName, commandLine.serverIP)) : std::nullopt;
    if (check && options.contains(u"--json"_s)) {
        // The check's JSON is parsed back into an object so that the dry run can be added as a
        // member of the same top-level object.
        QJsonObject document = QJsonDocument::fromJson(checkJson(rows)).object();
        if (result)
            document.insert(u"dryRun"_s,
                            QJsonObject{{u"fails"_s, result->fails},
                                        {u"lines"_s, QJsonArray::fromStringList(result->lines)}});
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    } else {
        if (check)
            print(stdout, checkText(rows));
        if (check && result)
            print(stdout, u"\n"_s);
        if (result)
            print(stdout, result->lines.join(u'\n') + u'\n');
    }
    // Returns 1 when hasFault finds a fault in the rows or the dry run reports failures, else 0.
    // With only a dry run, rows is empty.
    return hasFault(rows) || (result && result->fails) ? 1 : 0;
}

} // namespace clienttools
