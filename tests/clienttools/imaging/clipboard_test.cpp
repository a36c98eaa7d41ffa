// Digora's command must still be on the X clipboard after Client Tools has ended: the run
// uses the real X11 platform on the test X server (also in a Wayland session), and another X
// client pastes afterwards, as an imaging program under Wine does.
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <utility>

namespace {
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
        const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        const Atom property = XInternAtom(display_, "ORIVEX_PASTE", False);
        if (XGetSelectionOwner(display_, clipboard) == None)
            return std::nullopt;
        XConvertSelection(display_, clipboard, XInternAtom(display_, "UTF8_STRING", False), property, window_,
                          CurrentTime);
        XFlush(display_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        XEvent event;
        while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            QTest::qSleep(10);
        }
        if (event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<QString> result;
        if (XGetWindowProperty(display_, window_, property, 0, 65536, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            data)
            result = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(items));
        if (data)
            XFree(data);
        return result;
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

const QString kSmithCommand = u"$$DFWIN$$ OPEN -n\"Smith, John\" -c\"77\" -r -a"_s;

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

    QStringList dialogs() const {
        return testenv::fileLines(dir_.filePath(u"dialogs.log"_s), testenv::LineEnd::Lf);
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment session_;
};

// The environment of a session with these displays; an empty name leaves that one out.
QProcessEnvironment sessionWith(const QString& x11, const QString& wayland) {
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
int holdersRunning() {
    const QString holder =
        QFileInfo(QStringLiteral(OVCLIENTTOOLS_EXE)).absolutePath() + u"/ovclipboardholder"_s;
    QProcess pgrep;
    pgrep.start(u"pgrep"_s, {u"-f"_s, u"-x"_s, holder});
    pgrep.waitForFinished(5000);
    return int(pgrep.readAllStandardOutput().count('\n'));
}

// A Digora run in the session: the command reaches another X client of the display after the
// run has ended, and the holder leaves once that client copies something.
void expectCommandOnTheXClipboard(const QString& display, const QString& wayland) {
    Paster other(display);
    ASSERT_TRUE(other.connected());
    DigoraRun digora(sessionWith(display, wayland));
    EXPECT_EQ(digora.run(u"Smith"_s), 0);
    EXPECT_TRUE(digora.dialogs().isEmpty()) << digora.dialogs().join(u'\n').toStdString();

    // The last text seen as a plain string: an optional assigned inside the wait made GCC's
    // optimiser warn that it may be read uninitialised.
    QString lastSeen = u"<nothing on the clipboard>"_s;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QString> pasted = other.paste();
            if (pasted)
                lastSeen = *pasted;
            return pasted == kSmithCommand;
        },
        10000))
        << lastSeen.toStdString();
    other.copy();
    EXPECT_TRUE(QTest::qWaitFor([&] { return holdersRunning() == 0; }, 10000));
}

TEST(DigoraClipboardTest, CommandOutlivesTheRunAndGivesWayToTheNextCopy) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    expectCommandOnTheXClipboard(display, {});
}

TEST(DigoraClipboardTest, ANewHandOverReplacesTheHolderAndTheLastOneEndsAtItsBound) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    Paster other(display);
    ASSERT_TRUE(other.connected());
    QProcessEnvironment session = sessionWith(display, {});
    session.insert(u"ORIVEX_CLIPBOARD_HOLD_SECONDS"_s, u"3"_s);
    DigoraRun digora(session);
    for (const QString& surname : {u"Smith"_s, u"Jones"_s, u"Brown"_s})
        ASSERT_EQ(digora.run(surname), 0);
    EXPECT_EQ(holdersRunning(), 1);
    EXPECT_EQ(other.paste(), u"$$DFWIN$$ OPEN -n\"Brown, John\" -c\"77\" -r -a"_s);

    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return holdersRunning() == 0; }, 10000));
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(other.paste(), std::nullopt);
}

// In a Wayland session with an X display the command goes to the X clipboard, where programs
// under Wine paste. The X server here is the test's Xvfb in XWayland's place: the headless
// compositor has no seat, and its XWayland bridge ends the compositor when an X client takes
// the clipboard there (a fault of that version, not of a desktop session).
TEST(DigoraClipboardTest, InAWaylandSessionTheCommandGoesToTheXClipboard) {
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    expectCommandOnTheXClipboard(display, wayland);
}

TEST(DigoraClipboardTest, UnderWaylandWithoutAnXDisplayTheUserIsToldForEachXBridge) {
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    DigoraRun digora(sessionWith({}, wayland));
    EXPECT_EQ(digora.run(u"Smith"_s, true), 0);
    const QStringList said = digora.dialogs();
    ASSERT_EQ(said.size(), 2) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(u"The text could not be placed on the clipboard: there is no X display"_s))
        << said[0].toStdString();
    EXPECT_TRUE(said[1].startsWith(u"This hand-over needs an X display, and none can be used"_s))
        << said[1].toStdString();
    EXPECT_EQ(holdersRunning(), 0);
}

} // namespace
