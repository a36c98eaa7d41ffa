#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {

// The shell's "open" of a program file (or document, or URL) with a parameter text: starts it
// detached with an empty working directory and never waits; the result is not examined.
class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // showNormal: the window state asked for (SW_SHOWNORMAL, else SW_SHOW); Linux programs
    // choose their own window state, so it is only kept for fakes and logs.
    virtual void open(const QString& file, const QString& parameters, bool showNormal = true) = 0;
};

// Splits a parameter text the way a Windows program's start-up code splits its command line
// (CommandLineToArgvW): blanks and tabs separate, double quotes group, 2n backslashes before
// a quote give n and the quote groups, 2n+1 give n and a literal quote, "" inside quotes is a
// literal quote; other backslashes are kept.
QStringList splitWindowsCommandLine(const QString& text);

// A program this system runs itself: an ELF image or a script with an interpreter line.
bool isNativeExecutable(const QString& path);

// What the real shell starts for a file and parameter text: a native executable directly, a
// ".exe" that is not native through wine (when wine is on PATH), an existing document or a
// URL through xdg-open; a file that is not there directly, so that its start fails quietly.
// A bare name is found in the current folder, then on PATH. An empty program means nothing
// can be started.
struct ShellCommand {
    QString program;
    QStringList arguments;
};
ShellCommand resolveShellCommand(const QString& file, const QString& parameters);

// One call to the shell as a fake records it; the parameter text is kept exactly.
struct ShellOpenCall {
    QString file;
    QString parameters;
    bool showNormal = true;
    bool operator==(const ShellOpenCall&) const = default;
};

// Remembers the calls instead of starting anything; for tests.
class RecordingShellOpen final : public ShellOpen {
public:
    void open(const QString& file, const QString& parameters, bool showNormal = true) override {
        calls.push_back({file, parameters, showNormal});
    }
    std::vector<ShellOpenCall> calls;
};

// The process-wide shell: the real one unless a test replaced it.
ShellOpen& shellOpen();
void setShellOpen(std::unique_ptr<ShellOpen> replacement);
std::unique_ptr<ShellOpen> makeDetachedShellOpen();

} // namespace platform
