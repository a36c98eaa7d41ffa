/*
 * Decides which Qt platform plugin a program loads before any QApplication exists, so that an
 * unusable display produces a message instead of Qt aborting. currentDisplayFacts gathers the
 * facts: the requested platform, whether the X and Wayland displays answer, and which platform
 * plugins are installed. chooseDisplay turns these facts into a DisplayChoice without touching the
 * system. makeApplication chains the two. It prints the problem to standard error, or sets the
 * chosen platform only for the length of the QApplication constructor.
 */
#include "platform/session.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, True, False) clash with the headers above.
#include <X11/Xlib.h>

namespace platform {

namespace {
using namespace Qt::StringLiterals;

// Longest wait for an X server before it counts as not answering.
constexpr auto kX11Bound = std::chrono::seconds(3);

bool x11Answers(const QByteArray& name) {
    if (name.isEmpty())
        return false;
    // Xlib waits for the server without a bound: the attempt runs on a worker that is left
    // behind when the server does not answer in time.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = result->get_future();
    std::thread([result, name] {
        Display* display = XOpenDisplay(name.constData());
        if (display)
            XCloseDisplay(display);
        result->set_value(display != nullptr);
    }).detach();
    // A timeout counts as unusable; the worker may stay blocked in XOpenDisplay for the rest of
    // the process.
    return opened.wait_for(kX11Bound) == std::future_status::ready && opened.get();
}

// A compositor listens on a local socket, named absolutely or inside XDG_RUNTIME_DIR.
bool waylandAnswers(const QString& name) {
    // A handed-over WAYLAND_SOCKET counts as usable with no probe, even when WAYLAND_DISPLAY is
    // empty.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    if (name.isEmpty())
        return false;
    const QString path =
        QDir::isAbsolutePath(name) ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the closing zero, which comes from the zero-initialised
    // address; that is why a path of exactly its size is refused.
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The connection only probes for a listener and is closed at once.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// Where Qt looks for its platform plugins.
QStringList pluginFolders() {
    QStringList folders;
    const QString platformPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platformPath.isEmpty())
        folders << platformPath;
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << path + u"/platforms"_s;
    // Qt's own plugin folder and the executable's folder are always searched, after the
    // environment's folders.
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_s;
    folders << QFileInfo(u"/proc/self/exe"_s).canonicalPath() + u"/platforms"_s;
    return folders;
}

// The pattern may contain wildcards, so libqwayland-*.so matches any variant of the Wayland
// plugin.
bool pluginInstalled(const QStringList& folders, const QString& pattern) {
    for (const QString& folder : folders) {
        if (!QDir(folder).entryList({pattern}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// An empty result means the display is usable; otherwise the first failed check, in order, gives
// the reason.
QString x11State(const DisplayFacts& facts) {
    if (facts.x11Display.isEmpty())
        return u"DISPLAY is not set"_s;
    if (!facts.x11Usable)
        return u"the X display \"%1\" does not answer"_s.arg(facts.x11Display);
    if (!facts.x11Plugin)
        return u"Qt's X11 support is not installed (package libqt6gui6)"_s;
    return {};
}

QString waylandState(const DisplayFacts& facts) {
    // The WAYLAND_SOCKET case makes waylandUsable true with an empty name, so it does not count as
    // "not set".
    if (facts.waylandDisplay.isEmpty() && !facts.waylandUsable)
        return u"WAYLAND_DISPLAY is not set"_s;
    if (!facts.waylandUsable)
        return u"the Wayland display \"%1\" does not answer"_s.arg(facts.waylandDisplay);
    if (!facts.waylandPlugin)
        return u"Qt's Wayland support is not installed (package qt6-wayland)"_s;
    return {};
}

const QString kCannotOpen = u"%1 cannot open a window: %2. Start it from the desktop session, or set "
                            u"DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a display that can be used."_s;

} // namespace

DisplayChoice chooseDisplay(const DisplayFacts& facts, DisplayPreference preference, const QString& program) {
    const QString x11 = x11State(facts);
    const QString wayland = waylandState(facts);
    // A platform the user asked for is kept; one that cannot work is said so instead of Qt's abort.
    if (!facts.requested.isEmpty()) {
        // Qt takes "name:options", and tries a list "a;b" in turn on its own.
        const QString asked = facts.requested.section(u':', 0, 0);
        if (asked.contains(u';'))
            return {};
        if (asked == "xcb"_L1 && !x11.isEmpty())
            return {{}, kCannotOpen.arg(program, u"the platform \"xcb\" was asked for, but %1"_s.arg(x11))};
        // The prefix match also covers the named Wayland variants such as "wayland-egl".
        if (asked.startsWith("wayland"_L1) && !wayland.isEmpty())
            return {
                {},
                kCannotOpen.arg(program, u"the platform \"%1\" was asked for, but %2"_s.arg(asked, wayland))};
        // Other platforms the user asked for, such as "offscreen", are passed to Qt unchecked.
        return {};
    }
    // If both displays are usable, the X11 preference gives "xcb" and the Wayland preference gives
    // "wayland"; either falls back to the other.
    const bool x11First = preference == DisplayPreference::X11;
    if (x11First && x11.isEmpty())
        return {u"xcb"_s, {}};
    if (wayland.isEmpty())
        return {u"wayland"_s, {}};
    if (x11.isEmpty())
        return {u"xcb"_s, {}};
    return {{}, kCannotOpen.arg(program, u"no display can be used (%1; %2)"_s.arg(x11, wayland))};
}

DisplayFacts currentDisplayFacts(int argc, char** argv) {
    DisplayFacts facts;
    facts.requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    // i + 1 < argc guarantees the value exists; a later -platform replaces an earlier one and
    // replaces QT_QPA_PLATFORM.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            facts.requested = QString::fromLocal8Bit(argv[i + 1]);
    }
    facts.x11Display = qEnvironmentVariable("DISPLAY");
    facts.x11Usable = x11Answers(facts.x11Display.toLocal8Bit());
    facts.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    facts.waylandUsable = waylandAnswers(facts.waylandDisplay);
    const QStringList folders = pluginFolders();
    facts.x11Plugin = pluginInstalled(folders, u"libqxcb.so"_s);
    facts.waylandPlugin = pluginInstalled(folders, u"libqwayland-*.so"_s);
    return facts;
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv, const ApplicationIdentity& identity,
                                              DisplayPreference preference) {
    const DisplayChoice choice = chooseDisplay(currentDisplayFacts(argc, argv), preference, identity.name);
    if (!choice.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(choice.problem));
        return nullptr;
    }
    // Set for Qt alone: the programs started later choose their own platform.
    if (!choice.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platform.toLatin1());
    auto app = std::make_unique<QApplication>(argc, argv);
    if (!choice.platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(identity.name);
    if (!identity.displayName.isEmpty())
        QApplication::setApplicationDisplayName(identity.displayName);
    // The Wayland app id and the X11 hint that tie each window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(identity.desktopFile);
    return app;
}

} // namespace platform
