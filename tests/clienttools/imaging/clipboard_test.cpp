// Digora's command must still be on the X clipboard after Client Tools has ended: the run
// uses the real X11 platform on the test X server, and another X client pastes afterwards.
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>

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

TEST(DigoraClipboardTest, CommandOutlivesTheRunAndGivesWayToTheNextCopy) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    Paster other(display);
    ASSERT_TRUE(other.connected());
    QTemporaryDir dir;
    QFile store(dir.filePath(u"registry.json"_s));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(R"({"Software\\Orivex": {"digora_enabled": "True", "digora_nameformat": "2"}})");
    store.close();
    QFile action(dir.filePath(u"action.ini"_s));
    ASSERT_TRUE(action.open(QIODevice::WriteOnly));
    action.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n");
    action.close();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORIVEX_REGISTRY"_s, store.fileName());
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, display);
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action.fileName()});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0);

    const QString command = u"$$DFWIN$$ OPEN -n\"Smith, John\" -c\"77\" -r -a"_s;
    std::optional<QString> pasted;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (pasted = other.paste()) == command; }, 10000))
        << (pasted ? pasted->toStdString() : std::string("<nothing on the clipboard>"));

    // The holder leaves once another program has copied something.
    const QString holder =
        QFileInfo(QStringLiteral(OVCLIENTTOOLS_EXE)).absolutePath() + u"/ovclipboardholder"_s;
    other.copy();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess pgrep;
            pgrep.start(u"pgrep"_s, {u"-f"_s, u"-x"_s, holder});
            pgrep.waitForFinished(5000);
            return pgrep.exitCode() == 1;
        },
        10000));
}

} // namespace
