// Which display each program opens its windows on, and what it says when there is none: the
// rule from the facts, and the built programs started without a display and under the test
// compositor.
#include "platform/session.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace Qt::StringLiterals;
using platform::DisplayFacts;
using platform::DisplayPreference;

// Builds the facts a session would show. A present X11 display is ":1" and usable, and a present
// Wayland display is "wayland-0" and usable. The X11 plugin is always available, while the Wayland
// plugin is available unless waylandPlugin is false.
DisplayFacts session(bool x11, bool wayland, bool waylandPlugin = true) {
    DisplayFacts facts;
    facts.x11Display = x11 ? u":1"_s : QString();
    facts.x11Usable = x11;
    facts.x11Plugin = true;
    facts.waylandDisplay = wayland ? u"wayland-0"_s : QString();
    facts.waylandUsable = wayland;
    facts.waylandPlugin = waylandPlugin;
    return facts;
}

// The preference decides only when both platforms are usable. Otherwise the usable one is chosen,
// and a Wayland display without the plugin counts as unusable: "Wayland only, without Qt's Wayland
// support" yields no platform.
TEST(DisplayChoiceTest, EachPreferenceFindsItsPlatformOrSaysWhyNoneCanBeUsed) {
    const struct {
        const char* name;
        DisplayFacts facts;
        DisplayPreference preference;
        QString platform;
        QString problem; // a part of the message; empty: none
    } cases[] = {
        {"X11 session", session(true, false), DisplayPreference::Wayland, u"xcb"_s, {}},
        {"Wayland with XWayland, native first",
         session(true, true),
         DisplayPreference::Wayland,
         u"wayland"_s,
         {}},
        {"Wayland with XWayland, X11 first", session(true, true), DisplayPreference::X11, u"xcb"_s, {}},
        {"Wayland without XWayland, X11 first",
         session(false, true),
         DisplayPreference::X11,
         u"wayland"_s,
         {}},
        {"Wayland without Qt's Wayland support",
         session(true, true, false),
         DisplayPreference::Wayland,
         u"xcb"_s,
         {}},
        {"no display",
         session(false, false),
         DisplayPreference::X11,
         {},
         u"DISPLAY is not set; WAYLAND_DISPLAY is not set"_s},
        {"Wayland only, without Qt's Wayland support",
         session(false, true, false),
         DisplayPreference::Wayland,
         {},
         u"(package qt6-wayland)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program name is passed in because it begins any problem message.
        const auto choice = platform::chooseDisplay(c.facts, c.preference, u"ovScanner"_s);
        EXPECT_EQ(choice.platform, c.platform);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
        } else {
            // With no platform, the message names the program and the reason, for example
            // "ovScanner cannot open a window: DISPLAY is not set; WAYLAND_DISPLAY is not set".
            EXPECT_TRUE(choice.problem.startsWith(u"ovScanner cannot open a window: "_s))
                << choice.problem.toStdString();
            EXPECT_TRUE(choice.problem.contains(c.problem)) << choice.problem.toStdString();
        }
    }
}

// When a platform was asked for, chooseDisplay picks none itself: platform stays empty in every
// case. A problem is reported only when a single asked-for platform lacks its display. "offscreen"
// needs no display, and the list "wayland;xcb" passes with neither display present.
TEST(DisplayChoiceTest, AskedForPlatformIsKeptUnlessItsDisplayIsMissing) {
    const struct {
        QString requested;
        DisplayFacts facts;
        QString problem;
    } cases[] = {
        {u"offscreen"_s, session(false, false), {}},
        {u"xcb"_s, session(true, true), {}},
        {u"wayland;xcb"_s, session(false, false), {}},
        {u"xcb"_s, session(false, true), u"the platform \"xcb\" was asked for, but DISPLAY is not set"_s},
        {u"wayland"_s, session(true, false),
         u"the platform \"wayland\" was asked for, but WAYLAND_DISPLAY"_s},
    };
    // Taken by value because the case array is const and requested is set on each copy.
    for (auto c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        c.facts.requested = c.requested;
        const auto choice = platform::chooseDisplay(c.facts, DisplayPreference::X11, u"ovAdmin"_s);
        EXPECT_TRUE(choice.platform.isEmpty());
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
        } else {
            EXPECT_TRUE(choice.problem.contains(c.problem)) << choice.problem.toStdString();
        }
    }
}

// Each program's display name, used in its message, with the path of its built executable.
const struct {
    const char* name;
    const char* path;
} kPrograms[] = {
    {"OVClientTools", OVCLIENTTOOLS_EXE},
    {"ovAdmin", OVADMIN_EXE},
    {"ovUDATracker", OVUDATRACKER_EXE},
    {"ovScanner", OVSCANNER_EXE},
};

// Removes every display variable and QT_QPA_PLATFORM, so nothing reaches a display or forces a
// platform. HOME and the runtime folder point into the temporary folder, and the dialog log goes
// there too, where the Wayland test reads it.
QProcessEnvironment withoutDisplays(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    return env;
}

TEST(ProgramDisplayTest, WithoutAnyDisplayEachProgramSaysSoInsteadOfAborting) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.name);
        QTemporaryDir dir;
        QProcess run;
        run.setProcessEnvironment(withoutDisplays(dir));
        run.start(QString::fromLocal8Bit(program.path), {});
        // Asserted, so a program that hangs instead of exiting fails here within 20 seconds.
        ASSERT_TRUE(run.waitForFinished(20000));
        // A normal exit with code 1 shows the program reported the missing display and quit,
        // rather than crashing.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromLatin1(program.name) +
                                  u" cannot open a window: no display can be used"_s))
            << said.toStdString();
    }
}

TEST(ProgramDisplayTest, UnderWaylandWithoutXTheScannerOpensAndWarnsThatNoPatientWasGiven) {
    // Provides the wayland value used as WAYLAND_DISPLAY below.
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    QTemporaryDir dir;
    QProcessEnvironment env = withoutDisplays(dir);
    // WAYLAND_DISPLAY is set and DISPLAY stays removed, so the scanner runs under Wayland with no
    // X server.
    env.insert(u"WAYLAND_DISPLAY"_s, wayland);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(OVSCANNER_EXE), {});
    const QString log = dir.filePath(u"dialogs.log"_s);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(log) || run.state() == QProcess::NotRunning; }, 20000));
    // Still running means the scanner opened its window instead of quitting.
    EXPECT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().constData();
    const QStringList lines = testenv::fileLines(log, testenv::LineEnd::Lf);
    // Exactly one dialog, the warning, must have been shown.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"No patient was given, so scanned pages cannot be filed."_s))
        << lines[0].toStdString();
    // The scanner stays open, so it is killed to end the test.
    run.kill();
    run.waitForFinished(5000);
}

} // namespace
