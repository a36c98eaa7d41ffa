// The clipboard holder as the programs that paste meet it: a program under Wine asks for the
// targets first, a request the holder cannot serve is refused, a display that refuses the holder
// is told to the user, and one holder per user serves, whichever display it serves.
#include "testenv.h"
#include "xclipboard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QScopeGuard>

namespace {
using namespace Qt::StringLiterals;
using namespace clipboardtest;

TEST(ClipboardHolderTest, APasterThatAsksForTheTargetsFirstGetsTheTextAndTheRestIsRefused) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    Paster wine(display);
    ASSERT_TRUE(wine.connected());
    const Time before = wine.serverTime();
    DigoraRun digora(sessionWith(display, {}));
    ASSERT_EQ(digora.run(u"Smith"_s), 0);
    QStringList targets;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(targets = wine.targets()).isEmpty(); }, 10000));
    EXPECT_EQ(targets, (QStringList{u"TARGETS"_s, u"TIMESTAMP"_s, u"UTF8_STRING"_s,
                                    u"text/plain;charset=utf-8"_s, u"STRING"_s, u"TEXT"_s}));
    const struct {
        const char* target;
        Time time;
        bool given;
        QString type;
        QByteArray data;
    } cases[] = {
        {"UTF8_STRING", CurrentTime, true, u"UTF8_STRING"_s, kSmithCommand.toUtf8()},
        {"text/plain;charset=utf-8", CurrentTime, true, u"text/plain;charset=utf-8"_s,
         kSmithCommand.toUtf8()},
        {"STRING", CurrentTime, true, u"STRING"_s, kSmithCommand.toLatin1()},
        // Nothing but text is served.
        {"image/png", CurrentTime, false, {}, {}},
        {"MULTIPLE", CurrentTime, false, {}, {}},
        // A request from before the holder owned the clipboard is not the holder's to answer.
        {"UTF8_STRING", before, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto got = wine.convert(c.target, c.time);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->given, c.given);
        EXPECT_EQ(got->type, c.type);
        EXPECT_EQ(got->data, c.data);
    }
    wine.copy();
    EXPECT_TRUE(QTest::qWaitFor([] { return holdersRunning() == 0; }, 10000));
}

// A Wayland session whose X display is gone (XWayland ended): the holder is refused by the
// display, and the user is told so and why; the run ends as usual.
TEST(ClipboardHolderTest, ADisplayThatRefusesTheHolderIsToldToTheUser) {
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    int number = 160;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) ||
           QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)))
        ++number;
    const QString gone = u":%1"_s.arg(number);
    DigoraRun digora(sessionWith(gone, wayland));
    EXPECT_EQ(digora.run(u"Smith"_s), 0);
    EXPECT_EQ(digora.dialogs(), QStringList{u"The text could not be placed on the clipboard: the X display "
                                            u"\"%1\" cannot be opened."_s.arg(gone)});
    EXPECT_EQ(holdersRunning(), 0);
}

// A second X server of the test's own, on which nobody else takes the clipboard.
class SecondDisplay {
public:
    SecondDisplay() {
        number_ = 170;
        while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number_)) ||
               QFile::exists(u"/tmp/.X%1-lock"_s.arg(number_)))
            ++number_;
        server_.start(u"Xvfb"_s, {name(), u"-nolisten"_s, u"tcp"_s, u"-noreset"_s, u"-screen"_s, u"0"_s,
                                  u"320x240x24"_s});
    }
    ~SecondDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    QString name() const { return u":%1"_s.arg(number_); }
    // Whether it takes clients within ten seconds.
    bool ready() {
        return QTest::qWaitFor([this] { return Paster(name()).connected(); }, 10000);
    }

private:
    int number_;
    QProcess server_;
};

// The same user on a second display (another seat, a remote session): the newer hand-over's
// holder ends the older one, though on the older display nobody has taken the clipboard.
TEST(ClipboardHolderTest, AHolderOnAnotherDisplayOfTheUserEndsTheOlderOne) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    SecondDisplay second;
    ASSERT_TRUE(second.ready()) << "Xvfb did not start on " << second.name().toStdString();
    Paster first(display);
    Paster other(second.name());
    ASSERT_TRUE(first.connected() && other.connected());
    DigoraRun digora(sessionWith(display, {}));
    ASSERT_EQ(digora.run(u"Smith"_s), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.paste() == kSmithCommand; }, 10000));

    digora.session().insert(u"DISPLAY"_s, second.name());
    ASSERT_EQ(digora.run(u"Jones"_s), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return holdersRunning() == 1; }, 10000));
    EXPECT_EQ(other.paste(), u"$$DFWIN$$ OPEN -n\"Jones, John\" -c\"77\" -r -a"_s);
    EXPECT_EQ(first.paste(), std::nullopt);
    other.copy();
    EXPECT_TRUE(QTest::qWaitFor([] { return holdersRunning() == 0; }, 10000));
}

} // namespace
