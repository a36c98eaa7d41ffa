// Digora's command must still be on the X clipboard after Client Tools has ended: the run
// uses the real X11 platform on the test X server (also in a Wayland session), and another X
// client pastes afterwards, as an imaging program under Wine does.
#include "testenv.h"
#include "xclipboard.h"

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
using namespace clipboardtest;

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
