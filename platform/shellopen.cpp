#include "platform/shellopen.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

#include <spawn.h>
#include <unistd.h>

namespace platform {

QStringList splitWindowsCommandLine(const QString& text) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    int backslashes = 0;
    // Quotes seen in the current run: 1 means inside a quoted part.
    int quotes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == u' ' || c == u'\t') && quotes == 0) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            backslashes = 0;
            continue;
        }
        inArgument = true;
        if (c == u'\\') {
            current.append(c);
            ++backslashes;
        } else if (c == u'"') {
            if (backslashes % 2 == 0) {
                current.chop(backslashes / 2);
                ++quotes;
            } else {
                current.chop(backslashes / 2 + 1);
                current.append(u'"');
            }
            backslashes = 0;
            // A run of quotes: every third one is literal; two leave the quoted part.
            while (i + 1 < text.size() && text.at(i + 1) == u'"') {
                ++i;
                if (++quotes == 3) {
                    current.append(u'"');
                    quotes = 0;
                }
            }
            if (quotes == 2)
                quotes = 0;
        } else {
            current.append(c);
            backslashes = 0;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

namespace {

bool isUrl(const QString& file) {
    const qsizetype colon = file.indexOf(u':');
    // "c:" would be a drive letter; a scheme has two characters at least.
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = file.at(i);
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return file.at(0).isLetter();
}

// A bare name is looked for in the current folder first, then on PATH, as the shell looks.
// One found in the current folder gets its full path: the start looks a bare name up on
// PATH only.
QString locate(const QString& file) {
    if (file.contains(u'/'))
        return file;
    if (QFileInfo::exists(file))
        return QFileInfo(file).absoluteFilePath();
    const QString found = QStandardPaths::findExecutable(file);
    return found.isEmpty() ? file : found;
}

} // namespace

bool isNativeExecutable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("\x7f"
                                     "ELF") ||
           head.startsWith("#!");
}

ShellCommand resolveShellCommand(const QString& file, const QString& parameters) {
    if (file.isEmpty())
        return {};
    const QString xdgOpen = QStringLiteral("xdg-open");
    if (isUrl(file))
        return {xdgOpen, {file}};
    const QString path = locate(file);
    const QStringList arguments = splitWindowsCommandLine(parameters);
    if (isNativeExecutable(path))
        return {path, arguments};
    if (path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (!wine.isEmpty())
            return {wine, QStringList{path} + arguments};
        // Neither native nor runnable: the start fails, as the shell's would, unreported.
        return {path, arguments};
    }
    // A program that is not there is tried directly and fails unreported, as the shell's
    // start would; only an existing document goes to the desktop's opener.
    if (!QFileInfo::exists(path) || (QFileInfo(path).isExecutable() && QFileInfo(path).isFile()))
        return {path, arguments};
    return {xdgOpen, {path}};
}

namespace {

// posix_spawn rather than QProcess::startDetached: it does not copy the caller's page tables
// (a fork of a window program costs milliseconds), and the program runs in its own session
// so that it outlives us. The child is reaped by init once we end, which follows a hand-over
// at once; a program that lives on until then stays a zombie only that long.
void startDetached(const ShellCommand& command) {
    std::vector<QByteArray> encoded;
    encoded.reserve(command.arguments.size() + 1);
    encoded.push_back(QFile::encodeName(command.program));
    for (const QString& argument : command.arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& each : encoded)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The empty working directory is the shell's default: the caller's own folder.
    pid_t pid = 0;
    posix_spawnp(&pid, argv.front(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
}

class DetachedShellOpen final : public ShellOpen {
public:
    void open(const QString& file, const QString& parameters, bool) override {
        const ShellCommand command = resolveShellCommand(file, parameters);
        if (command.program.isEmpty())
            return;
        startDetached(command);
    }
};

std::unique_ptr<ShellOpen>& current() {
    static std::unique_ptr<ShellOpen> instance = std::make_unique<DetachedShellOpen>();
    return instance;
}

} // namespace

ShellOpen& shellOpen() {
    auto& instance = current();
    if (!instance)
        instance = makeDetachedShellOpen();
    return *instance;
}

void setShellOpen(std::unique_ptr<ShellOpen> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<ShellOpen> makeDetachedShellOpen() {
    return std::make_unique<DetachedShellOpen>();
}

} // namespace platform
