// The window text seam against a real X server and the link-window fixture.
#include "platform/windowtext.h"

#include "linkwindowprocess.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <X11/Xlib.h>

namespace {
using namespace Qt::StringLiterals;

struct Property {
    QByteArray type;
    QByteArray bytes;
};

// Reads a property through a connection of its own, so it shows what the server holds.
Property readProperty(const QString& display, unsigned long window, const char* name) {
    Display* connection = XOpenDisplay(display.toUtf8().constData());
    if (!connection)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Property result;
    if (XGetWindowProperty(connection, window, XInternAtom(connection, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        type != 0) {
        char* typeName = XGetAtomName(connection, type);
        result = {typeName, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count))};
        XFree(typeName);
    }
    if (data)
        XFree(data);
    XCloseDisplay(connection);
    return result;
}

class WindowTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = testenv::service("ORIVEX_TEST_DISPLAY", "Xvfb");
        qputenv("DISPLAY", display.toUtf8());
    }
    QString display;
};

TEST_F(WindowTextTest, NamesTheWindowAndTheServerHoldsTheNameOnReturn) {
    if (display.isEmpty())
        return;
    LinkWindowProcess fixture(display, {u"--class"_s, u"OrivexSeamTest"_s});
    ASSERT_TRUE(fixture.started());
    struct Case {
        QString text;
        QByteArray legacyType; // the encoding WM_NAME takes
    };
    const Case cases[] = {
        {u"/P:77,Smith,John,,17-06-1980"_s, "STRING"},
        {u"Zoë Müller"_s, "STRING"},
        {u"Łukasz Ελένη"_s, "COMPOUND_TEXT"},
    };
    auto windowText = platform::makeX11WindowText();
    int names = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(windowText->setWindowTextByClass(u"OrivexSeamTest"_s, c.text),
                  platform::WindowTextResult::Named)
            << c.text.toStdString();
        const Property modern = readProperty(display, fixture.windows().at(0), "_NET_WM_NAME");
        EXPECT_EQ(modern.type, "UTF8_STRING");
        EXPECT_EQ(modern.bytes, c.text.toUtf8());
        const Property legacy = readProperty(display, fixture.windows().at(0), "WM_NAME");
        EXPECT_EQ(legacy.type, c.legacyType) << c.text.toStdString();
        if (c.legacyType == "STRING") {
            EXPECT_EQ(legacy.bytes, c.text.toLatin1());
        }
        // The program behind the window reads both names back in its own way. It reads them
        // when told of the change, so the next text waits until it has.
        names += 2;
        const QStringList records = fixture.waitForRecords(names);
        EXPECT_TRUE(records.contains(u"1 _NET_WM_NAME UTF8_STRING "_s + c.text)) << c.text.toStdString();
        EXPECT_TRUE(records.contains(u"1 WM_NAME "_s + QString::fromLatin1(c.legacyType) + u' ' + c.text))
            << c.text.toStdString();
    }
}

TEST_F(WindowTextTest, NamesOnlyOneWindowAndFindsItInsideAWindowManagerFrame) {
    if (display.isEmpty())
        return;
    LinkWindowProcess fixture(display,
                              {u"--class"_s, u"OrivexSeamTwo"_s, u"--windows"_s, u"2"_s, u"--framed"_s});
    ASSERT_TRUE(fixture.started());
    ASSERT_EQ(fixture.windows().size(), 2);
    ASSERT_EQ(platform::makeX11WindowText()->setWindowTextByClass(u"OrivexSeamTwo"_s, u"/P:1,A,B"_s),
              platform::WindowTextResult::Named);
    int named = 0;
    for (unsigned long window : fixture.windows())
        named += readProperty(display, window, "_NET_WM_NAME").bytes == "/P:1,A,B" ? 1 : 0;
    EXPECT_EQ(named, 1);
}

TEST_F(WindowTextTest, NoDisplayOrNoSuchWindowIsReportedWithinTheBound) {
    if (display.isEmpty())
        return;
    // A server that accepts the connection and never answers. It stays open until the process
    // ends: the worker waiting on it is left behind, and closing it would wake that worker into
    // Xlib while the process is ending (a crash at exit, one run in a hundred).
    static auto* silent = new QTcpServer;
    for (quint16 number = 40; number < 100 && !silent->isListening(); ++number)
        silent->listen(QHostAddress::LocalHost, quint16(6000 + number));
    ASSERT_TRUE(silent->isListening());
    const QString silentDisplay = u"127.0.0.1:"_s + QString::number(silent->serverPort() - 6000);

    using platform::WindowTextResult;
    const std::pair<QString, WindowTextResult> cases[] = {{display, WindowTextResult::NoWindow},
                                                          {QString(), WindowTextResult::NoDisplay},
                                                          {u":4711"_s, WindowTextResult::NoDisplay},
                                                          {silentDisplay, WindowTextResult::NoDisplay}};
    auto windowText = platform::makeX11WindowText(std::chrono::milliseconds(500));
    for (const auto& [name, expected] : cases) {
        qputenv("DISPLAY", name.toUtf8());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(windowText->setWindowTextByClass(u"OrivexNoSuchClass"_s, u"x"_s), expected)
            << name.toStdString();
        EXPECT_LT(timer.elapsed(), 3000) << name.toStdString();
    }
}

} // namespace
