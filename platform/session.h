#pragma once

#include <QString>

#include <memory>
#include <optional>

class QApplication;

namespace platform {

// Which display server a program opens its windows on when the user has not said so.
enum class DisplayPreference {
    Wayland, // native under Wayland, X11 otherwise
    X11,     // X11 whenever an X display can be used (XWayland under Wayland), for bridges that need it
};

// What start-up knows about the session before Qt is loaded.
struct DisplayFacts {
    QString requested;  // QT_QPA_PLATFORM or a -platform argument; empty when not given
    QString x11Display; // DISPLAY
    bool x11Usable = false;
    QString waylandDisplay; // WAYLAND_DISPLAY
    bool waylandUsable = false;
    bool x11Plugin = false;     // Qt's xcb platform plugin is installed
    bool waylandPlugin = false; // Qt's Wayland platform plugin is installed (qt6-wayland)
};

// The Qt platform to load, or the message that says why no display can be used.
struct DisplayChoice {
    QString platform; // empty: leave Qt's choice (the user's own request)
    QString problem;  // not empty: no window can be opened
};

// The rule, from the facts alone.
DisplayChoice chooseDisplay(const DisplayFacts& facts, DisplayPreference preference, const QString& program);
// The facts of this process (environment, sockets, plugins); argv is searched for -platform.
DisplayFacts currentDisplayFacts(int argc, char** argv);

// Who the program is to the desktop.
struct ApplicationIdentity {
    QString name;        // the program's file name; the window class on X11
    QString displayName; // added to window titles that lack it; empty: none
    QString desktopFile; // the desktop entry without ".desktop"; the app id under Wayland
};

// Builds the application on the display the preference chooses (the environment the program
// later passes on to the programs it starts is left as it was). nullptr, after the reason has
// gone to standard error, when no display can be used.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv, const ApplicationIdentity& identity,
                                              DisplayPreference preference);

} // namespace platform
