#pragma once
// The X clipboard as other programs see it: a pasting X client, and Client Tools run for a
// Digora hand-over in a session of the test's choice.
#include "testenv.h"

// Before Xlib, whose macros (None, Bool, Status) clash with it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <utility>

namespace clipboardtest {
using namespace Qt::StringLiterals;

// Another X client that pastes, as a user would. It keeps one connection: opening many in
// quick succession makes the X server refuse some, also those of the programs under test.
class Paster {
public:
    explicit Paster(const QString& displayName)
        : display_(XOpenDisplay(displayName.toLocal8Bit().constData())) {
        if (display_)
            window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    }
    ~Paster() {
        if (display_)
            XCloseDisplay(display_);
    }
    bool connected() const { return display_ != nullptr; }

    // UTF-8 text from the clipboard's owner; nullopt when nobody owns the clipboard or the
    // owner does not answer within two seconds.
    std::optional<QString> paste() {
        const std::optional<Converted> got = convert("UTF8_STRING");
        if (!got || !got->given)
            return std::nullopt;
        return QString::fromUtf8(got->data);
    }

    // What the owner answered to a request for the target; nullopt when nobody owns the
    // clipboard or the owner does not answer within two seconds.
    struct Converted {
        bool given = false; // false: the owner refused (no property)
        QString type;
        QByteArray data; // as sent: for 32-bit items, longs in this process's order
        int format = 0;
    };
    std::optional<Converted> convert(const char* target, Time time = CurrentTime) {
        const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        const Atom property = XInternAtom(display_, "ORIVEX_PASTE", False);
        if (XGetSelectionOwner(display_, clipboard) == None)
            return std::nullopt;
        XConvertSelection(display_, clipboard, XInternAtom(display_, target, False), property, window_, time);
        XFlush(display_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        XEvent event;
        while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            QTest::qSleep(10);
        }
        Converted result;
        if (event.xselection.property == None)
            return result;
        Atom type = None;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property, 0, 65536, True, AnyPropertyType, &type,
                               &result.format, &items, &after, &data) == Success &&
            data) {
            result.given = true;
            const int itemSize = result.format == 32 ? int(sizeof(long)) : result.format / 8;
            result.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize);
            if (char* name = type != None ? XGetAtomName(display_, type) : nullptr) {
                result.type = QString::fromLatin1(name);
                XFree(name);
            }
        }
        if (data)
            XFree(data);
        return result;
    }

    // The names of the targets the owner offers, as a program under Wine asks first.
    QStringList targets() {
        QStringList names;
        const std::optional<Converted> got = convert("TARGETS");
        if (!got || !got->given || got->format != 32)
            return names;
        const auto* atoms = reinterpret_cast<const Atom*>(got->data.constData());
        for (qsizetype i = 0; i < got->data.size() / qsizetype(sizeof(long)); ++i) {
            if (char* name = XGetAtomName(display_, atoms[i])) {
                names << QString::fromLatin1(name);
                XFree(name);
            }
        }
        return names;
    }

    // The server's time now, from a change of a property of the paster's own window.
    Time serverTime() {
        XSelectInput(display_, window_, PropertyChangeMask);
        XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // Takes the clipboard over, as copying in this program does.
    void copy() {
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    Window window_ = None;
};

inline const QString kSmithCommand = u"$$DFWIN$$ OPEN -n\"Smith, John\" -c\"77\" -r -a"_s;

// Client Tools run for an images action of patient 77, John and the surname, with Digora (and
// Owandy, when asked) enabled, in the session that env describes.
class DigoraRun {
public:
    explicit DigoraRun(QProcessEnvironment session) : session_(std::move(session)) {
        session_.insert(u"ORIVEX_DIALOG_LOG"_s, dir_.filePath(u"dialogs.log"_s));
        // The holder's per-user lock lives here, apart from every other run on the machine.
        session_.insert(u"XDG_RUNTIME_DIR"_s, dir_.path());
    }

    // The exit code of the run; -1 when it did not end in time.
    int run(const QString& surname, bool withOwandy = false) {
        QFile store(dir_.filePath(u"registry.json"_s));
        if (!store.open(QIODevice::WriteOnly))
            return -1;
        store.write(R"({"Software\\Orivex": {"digora_enabled": "True", "digora_nameformat": "2", )"
                    R"("imaging_autoload": "True", "owandy_enabled": ")" +
                    QByteArray(withOwandy ? "True" : "False") + "\"}}");
        store.close();
        QFile action(dir_.filePath(u"action.ini"_s));
        if (!action.open(QIODevice::WriteOnly))
            return -1;
        action.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=" +
                     surname.toUtf8() + "\r\n");
        action.close();
        QProcessEnvironment env = session_;
        env.insert(u"ORIVEX_REGISTRY"_s, store.fileName());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action.fileName()});
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitCode();
    }

    // The session of the runs from now on (another display of the same user, for one).
    QProcessEnvironment& session() { return session_; }

    QStringList dialogs() const {
        return testenv::fileLines(dir_.filePath(u"dialogs.log"_s), testenv::LineEnd::Lf);
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment session_;
};

// The environment of a session with these displays; an empty name leaves that one out.
inline QProcessEnvironment sessionWith(const QString& x11, const QString& wayland) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!x11.isEmpty())
        env.insert(u"DISPLAY"_s, x11);
    if (!wayland.isEmpty())
        env.insert(u"WAYLAND_DISPLAY"_s, wayland);
    return env;
}

// The clipboard holders of this build that are running.
inline int holdersRunning() {
    const QString holder =
        QFileInfo(QStringLiteral(OVCLIENTTOOLS_EXE)).absolutePath() + u"/ovclipboardholder"_s;
    QProcess pgrep;
    pgrep.start(u"pgrep"_s, {u"-f"_s, u"-x"_s, holder});
    pgrep.waitForFinished(5000);
    return int(pgrep.readAllStandardOutput().count('\n'));
}

} // namespace clipboardtest
