#include "app/toolmodes.h"

#include "app/check.h"
#include "app/dryrun.h"
#include "app/startup.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

const QString kUsage = u"usage: OVClientTools --check [--json] [-s SERVER]\n"
                       u"       OVClientTools --dry-run -x ACTION_FILE [-s SERVER]\n"_s;

void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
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
    if (check && dry) {
        print(stderr, kUsage);
        return 2;
    }
    // No window: a check says itself whether a display can be used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"OVClientTools"_s);
    if (check) {
        const CheckRows rows = checkWorkstation(arguments);
        if (options.contains(u"--json"_s))
            print(stdout, QString::fromUtf8(checkJson(rows)));
        else
            print(stdout, checkText(rows));
        return hasFault(rows) ? 1 : 0;
    }
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.iniFileName.isEmpty()) {
        print(stderr, u"--dry-run needs the action file: -x ACTION_FILE\n"_s + kUsage);
        return 2;
    }
    const DryRun result = dryRun(commandLine.iniFileName, commandLine.serverIP);
    print(stdout, result.lines.join(u'\n') + u'\n');
    return result.fails ? 1 : 0;
}

} // namespace clienttools
