// The real print path: the program's links, the print view module, the private CUPS daemon
// (tools/services/30-cups.sh) and the stand-in web server (tools/services/20-practice-sim.sh).
#include "testenv.h"

#include "app/check.h"
#include "settings/settings.h"
#include "ui/mainform.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/printerswitch.h"
#include "platform/processend.h"
#include "platform/tlstrust.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>

namespace {
using namespace Qt::StringLiterals;

constexpr int kPrintTimeoutMs = 60000;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return u"<%1 did not run: %2>"_s.arg(program, process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString mappedLibraries(qint64 pid) {
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

// The page size of a PDF in points, from pdfinfo ("Page size:      153.07 x 243.78 pts").
QSizeF pdfPageSize(const QString& path) {
    const QString info = run(u"pdfinfo"_s, {path});
    const QString line = info.section(u"Page size:"_s, 1).section(u'\n', 0, 0).trimmed();
    return {line.section(u' ', 0, 0).toDouble(), line.section(u' ', 2, 2).toDouble()};
}

// Sends WM_DELETE_WINDOW to the top-level window of the process, as a window manager does for
// its close button or Alt+F4. False when the process has no window on the display.
bool askWindowToClose(const QString& display, qint64 pid) {
    Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool sent = false;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !sent; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            sent = XSendEvent(x, children[i], False, NoEventMask, &event) != 0;
        }
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

class RealPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString cups =
            testenv::service("CUPS_SERVER", "the private CUPS daemon (tools/services/30-cups.sh)");
        const QString jobFolder =
            testenv::service("ORIVEX_CUPS_JOBS", "the private CUPS daemon (tools/services/30-cups.sh)");
        const QString address = testenv::service("ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
        // A missing service has failed the test already; its body must not run without it.
        ASSERT_FALSE(cups.isEmpty() || jobFolder.isEmpty() || address.isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            << "pdftotext (poppler-utils) is needed";
        jobs = QDir(jobFolder);
        server = address;
        existing = jobs.entryList({u"*.job"_s}, QDir::Files);
        requestLogSize = QFileInfo(qEnvironmentVariable("ORIVEX_WEB_LOG")).size();
        QFile::remove(platform::defaultSwitchRecordPath());
        setenv("ORIVEX_PRINT_VIEW_MODULE", ORIVEX_PRINT_VIEW_MODULE_PATH, 1);
        // The engine runs as root only without its sandbox; set here as well as in the test
        // properties, which ctest may not pass on whole.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
        clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
    }

    QString actionFile(const QString& type, const QString& docsFolder = u"orivex_docs"_s,
                       const QString& patientId = u"1001"_s) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write((u"[settings]\r\naction=print\r\ntype="_s + type + u"\r\npatient_id="_s + patientId +
                    u"\r\ndocs_folder="_s + docsFolder + u"\r\n"_s)
                       .toUtf8());
        return path;
    }

    // Jobs that arrived since SetUp, oldest first.
    QStringList newJobs() const {
        QStringList found;
        for (const QString& name : jobs.entryList({u"*.job"_s}, QDir::Files, QDir::Time | QDir::Reversed))
            if (!existing.contains(name))
                found.append(name);
        return found;
    }

    QString jobText(const QString& name) const { return run(u"pdftotext"_s, {jobs.filePath(name), u"-"_s}); }

    // The built program started for a print action of this type, as the practice system does.
    void startProgram(QProcess& process, const QString& type, const QString& actionName,
                      const QProcessEnvironment& extra = {}) {
        const QString action = dir.filePath(actionName);
        QFile::remove(action);
        QFile::rename(actionFile(type), action);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
        env.insert(extra);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-s"_s, server, u"-x"_s, action});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // A receipt print from the HTTPS server at address that must be refused: the lines shown,
    // once it is sure that nothing was printed.
    QStringList refusedReceiptPrint(const QString& address) {
        const QString dialogLog = dir.filePath(u"dialogs.log"_s);
        QFile::remove(dialogLog);
        const qsizetype before = newJobs().size();
        clienttools::WriteSetting(clienttools::setting::serverSsl, u"True"_s);
        clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
        clienttools::TForm1 form(
            {u"/opt/OVClientTools"_s, u"-s"_s, address, u"-x"_s, actionFile(u"receipt"_s)});
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), kPrintTimeoutMs); }();
        QTest::qWait(500);
        EXPECT_EQ(newJobs().size(), before);
        form.ColorButton1->click();
        return testenv::fileLines(dialogLog, testenv::LineEnd::Lf);
    }

    // The shared log's text.
    static QString logText() {
        QFile file(qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QDir jobs;
    QString server;
    QStringList existing;
    qint64 requestLogSize = 0;
};

TEST_F(RealPrintTest, CardPrintsOnceOnTheCardPrinterAndDoneRestoresTheDefault) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    const QString before = platform::printers().defaultPrinter();
    ASSERT_EQ(before, u"FrontDesk"_s);
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::WriteSetting(clienttools::setting::apptType, u"Dedicated"_s);

    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s, actionFile(u"apptcard"_s)});
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Cards"_s);
    ASSERT_NE(form.WebBrowser1, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    ASSERT_EQ(newJobs().size(), 1);
    EXPECT_TRUE(newJobs().at(0).startsWith(u"Cards-"_s)) << newJobs().at(0).toStdString();
    // A card is narrow: its lines wrap.
    const QString text = jobText(newJobs().at(0)).simplified();
    EXPECT_TRUE(text.contains(u"Appointment Card"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Patient 1001"_s)) << text.toStdString();
    // The card printer holds cards (54 x 86 mm): the page is laid out on a card, not on A4.
    const QSizeF page = pdfPageSize(jobs.filePath(newJobs().at(0)));
    EXPECT_NEAR(page.width(), 54 / 25.4 * 72, 1.5)
        << run(u"pdfinfo"_s, {jobs.filePath(newJobs().at(0))}).toStdString();
    EXPECT_NEAR(page.height(), 86 / 25.4 * 72, 1.5);
    // The server is asked for the page only, not for an icon.
    QFile requests(qEnvironmentVariable("ORIVEX_WEB_LOG"));
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    requests.seek(requestLogSize);
    const QByteArray asked = requests.readAll();
    EXPECT_TRUE(asked.contains("/orivex_docs/store/1001/apptcard.html")) << asked.constData();
    EXPECT_FALSE(asked.contains("favicon")) << asked.constData();

    form.ColorButton2->click();
    QTRY_COMPARE_WITH_TIMEOUT(newJobs().size(), 2, kPrintTimeoutMs);
    EXPECT_TRUE(newJobs().at(1).startsWith(u"Cards-"_s));

    form.ColorButton1->click();
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
    EXPECT_EQ(newJobs().size(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
    // The user had no printer configuration of their own (the default is the server's), and
    // has none after DONE.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + u"/.cups"_s));
}

// The user's own printer configuration is left as it was found: no file where there was none,
// the same bytes where there was one.
TEST_F(RealPrintTest, TheUsersOwnPrinterConfigurationIsLeftAsFound) {
    const QString folder = QDir::homePath() + u"/.cups"_s;
    const QString file = folder + u"/lpoptions"_s;
    const std::optional<QByteArray> cases[] = {
        std::nullopt,
        QByteArray("Dest Receipts sides=two-sided-long-edge\nDefault FrontDesk copies=2\n\n"),
    };
    for (const auto& found : cases) {
        SCOPED_TRACE(found ? found->constData() : "no file");
        QDir(folder).removeRecursively();
        if (found) {
            QDir().mkpath(folder);
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(*found);
        }
        platform::DefaultPrinterSwitch first(dir.filePath(u"switch.json"_s));
        first.hold(u"Cards"_s);
        ASSERT_EQ(platform::printers().defaultPrinter(), u"Cards"_s);
        first.release();
        EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
        if (found) {
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(in.readAll(), *found);
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder));
        }
    }
}

// A link planted at the user's printer configuration is replaced, never written through.
TEST_F(RealPrintTest, ALinkAtThePrinterConfigurationIsNotFollowed) {
    const QString folder = QDir::homePath() + u"/.cups"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString victim = dir.filePath(u"victim"_s);
    const QByteArray victimBytes("not a printer configuration\n");
    {
        QFile out(victim);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(victimBytes);
    }
    ASSERT_TRUE(QFile::link(victim, folder + u"/lpoptions"_s));
    platform::DefaultPrinterSwitch hold(dir.filePath(u"switch.json"_s));
    hold.hold(u"Cards"_s);
    EXPECT_FALSE(QFileInfo(folder + u"/lpoptions"_s).isSymLink());
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Cards"_s);
    hold.release();
    QFile in(victim);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), victimBytes);
    QDir(folder).removeRecursively();
}

// Frames inside the page complete loads of their own; the page still prints once per load.
TEST_F(RealPrintTest, PageWithFramesPrintsOncePerLoad) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    ORIVEX_REQUIRE_SERVICE(data, "ORIVEX_WEB_DATA", "the stand-in practice web server");
    const QString folder = u"framed"_s + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(data + u"/www/"_s + folder + u"/store/1001"_s);
    QFile page(data + u"/www/"_s + folder + u"/store/1001/apptcard.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Framed card</title></head><body><h1>Framed card</h1>"
               "<iframe src=\"/orivex_docs/store/1001/apptcard.html\"></iframe>"
               "<iframe src=\"/orivex_docs/store/1001/receipt.html\"></iframe></body></html>");
    page.close();

    clienttools::TForm1 form(
        {u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s, actionFile(u"apptcard"_s, folder)});
    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    EXPECT_TRUE(jobText(newJobs().at(0)).contains(u"Framed card"_s));
    // A print of its own follows every further request; anything printed by the frames'
    // loads would come before it.
    form.ColorButton2->click();
    QTRY_VERIFY_WITH_TIMEOUT(newJobs().size() >= 2, kPrintTimeoutMs);
    EXPECT_EQ(newJobs().size(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// A page the server does not have (an unknown patient, here) or cannot serve must not come out of the card
// printer as the browser's error page: the print is refused with the reason.
TEST_F(RealPrintTest, PageThatDoesNotLoadIsNotPrinted) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);

    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s,
                              actionFile(u"apptcard"_s, u"orivex_docs"_s, u"999999"_s)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), kPrintTimeoutMs);
    QFile log(dialogLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString shown = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(shown.startsWith(u"The page could not be loaded: http://"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"404"_s)) << shown.toStdString();
    // "Print Again" refuses the same way.
    form.ColorButton2->click();
    QTest::qWait(500);
    EXPECT_TRUE(newJobs().isEmpty()) << newJobs().join(u' ').toStdString();
}

// The program as the practice system starts it; the process shares this test's home, so
// the user's CUPS default it sets is the one this test reads.
TEST_F(RealPrintTest, ReceiptRunOfTheProgramPrintsOneJobOnTheReceiptPrinter) {
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-s"_s, server, u"-x"_s, actionFile(u"receipt"_s)});
    ASSERT_TRUE(process.waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Receipts"_s);
    // The print run has loaded the engine: what the settings-run test looks for is there.
    EXPECT_TRUE(mappedLibraries(process.processId()).contains(u"libQt6WebEngineCore"_s));
    process.kill();
    process.waitForFinished(5000);

    ASSERT_EQ(newJobs().size(), 1);
    EXPECT_TRUE(newJobs().at(0).startsWith(u"Receipts-"_s)) << newJobs().at(0).toStdString();
    const QString text = jobText(newJobs().at(0));
    EXPECT_TRUE(text.contains(u"Receipt"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Patient 1001"_s)) << text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// A card run and a receipt run started a second apart: each job on its own printer; the first
// run to end leaves the default with the run still holding one, the last brings the user's
// own default back. A run that is killed leaves its switch, which the next start undoes.
TEST_F(RealPrintTest, OverlappingRunsPrintOnTheirOwnPrintersAndTheDefaultComesBack) {
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    const auto jobsOn = [this](const QString& printer) {
        return newJobs().filter(QRegularExpression(u"^"_s + printer + u"-"_s)).size();
    };
    QProcess card;
    QProcess receipt;
    startProgram(card, u"apptcard"_s, u"card.ini"_s);
    QTest::qWait(1000);
    startProgram(receipt, u"receipt"_s, u"receipt.ini"_s);
    QTRY_VERIFY_WITH_TIMEOUT(newJobs().size() >= 2, kPrintTimeoutMs);
    EXPECT_EQ(jobsOn(u"Cards"_s), 1) << newJobs().join(u' ').toStdString();
    EXPECT_EQ(jobsOn(u"Receipts"_s), 1) << newJobs().join(u' ').toStdString();
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Receipts"_s);

    card.terminate(); // ends as "DONE" does
    ASSERT_TRUE(card.waitForFinished(20000));
    EXPECT_EQ(card.exitCode(), 0);
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Receipts"_s)
        << "the receipt run still holds its switch";
    receipt.terminate();
    ASSERT_TRUE(receipt.waitForFinished(20000));
    EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
    EXPECT_FALSE(QFile::exists(platform::defaultSwitchRecordPath()));
    EXPECT_TRUE(logText().contains(u": oldPrinter FrontDesk\r\n"_s));
    EXPECT_FALSE(logText().contains(u": oldPrinter Cards\r\n"_s))
        << "the card run's switch taken for the user's own";

    QProcess killed;
    startProgram(killed, u"apptcard"_s, u"killed.ini"_s);
    QTRY_VERIFY_WITH_TIMEOUT(jobsOn(u"Cards"_s) == 2, kPrintTimeoutMs);
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Cards"_s);
    QProcess next;
    QFile settingsAction(dir.filePath(u"settings.ini"_s));
    ASSERT_TRUE(settingsAction.open(QIODevice::WriteOnly));
    settingsAction.write("[settings]\r\naction=settings\r\n");
    settingsAction.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    next.setProcessEnvironment(env);
    next.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, settingsAction.fileName()});
    ASSERT_TRUE(next.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(u": settings\r\n"_s), 20000);
    next.kill();
    next.waitForFinished(5000);
    EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
    EXPECT_TRUE(
        logText().contains(u": Restored default printer FrontDesk, left switched by a run that ended\r\n"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// Under X, the window closed by the window manager (WM_DELETE_WINDOW: its close button,
// Alt+F4, the session ending) or the process asked to end (SIGTERM) restores as "DONE" does.
TEST_F(RealPrintTest, ClosingTheWindowOrEndingTheProcessRestoresTheDefault) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb (tools/services/40-xvfb.sh)");
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "WM_DELETE_WINDOW");
        const qsizetype before = newJobs().size();
        QProcess process;
        QProcessEnvironment x11;
        x11.insert(u"DISPLAY"_s, display);
        x11.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        startProgram(process, u"receipt"_s, u"close.ini"_s, x11);
        QTRY_VERIFY_WITH_TIMEOUT(newJobs().size() > before, kPrintTimeoutMs);
        EXPECT_EQ(platform::printers().defaultPrinter(), u"Receipts"_s);
        if (bySignal)
            process.terminate();
        else
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return askWindowToClose(display, process.processId()); }, 10000))
                << "no window of the program on " << display.toStdString();
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
        EXPECT_TRUE(logText().endsWith(u": *** Done resetProgram + close ***\r\n"_s))
            << logText().right(300).toStdString();
    }
}

// A print system that does not answer (the daemon stopped): every request gives up within its
// bound and says so, the settings window appears at once, a print run says why it cannot print.
TEST_F(RealPrintTest, StoppedPrintSystemIsReportedWithinSecondsAndDoesNotHoldTheWindow) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    QFile pidFile(QFileInfo(qEnvironmentVariable("CUPS_SERVER")).path() + u"/cupsd.pid"_s);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "the private cupsd's pid file";
    const pid_t cupsd = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(cupsd, 0);
    ASSERT_EQ(::kill(cupsd, SIGSTOP), 0);
    const auto resume = qScopeGuard([cupsd] { ::kill(cupsd, SIGCONT); });

    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(platform::printers().names(), platform::PrintSystemNotAnsweringError);
    EXPECT_LT(timer.elapsed(), 3 * platform::kCupsAnswerLimitMs);

    timer.restart();
    clienttools::TForm1 window({u"/opt/OVClientTools"_s});
    EXPECT_LT(timer.elapsed(), 2000) << "the settings window waited for the print system";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), 3 * platform::kCupsAnswerLimitMs);
    EXPECT_EQ(testenv::fileLines(dialogLog, testenv::LineEnd::Lf),
              QStringList{platform::kPrintSystemNotAnsweringMessage});

    QFile::remove(dialogLog);
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::TForm1 print({u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s, actionFile(u"apptcard"_s)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), 3 * platform::kCupsAnswerLimitMs);
    EXPECT_EQ(testenv::fileLines(dialogLog, testenv::LineEnd::Lf).value(0),
              platform::kPrintSystemNotAnsweringMessage);
    EXPECT_EQ(print.WebBrowser1, nullptr) << "nothing requested while printing cannot work";
}

// A print system that is not running at all (nothing listens where it should): told at once,
// in the same words as a frozen one.
TEST(PrintSystemNotRunningTest, IsToldAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Read by the print library at its first request, which this process has not made yet.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(u"cups.sock"_s)));
    QElapsedTimer timer;
    timer.start();
    try {
        platform::printers().names();
        ADD_FAILURE() << "a print system that is not running listed printers";
    } catch (const platform::PrintSystemNotAnsweringError& e) {
        EXPECT_EQ(e.message(), platform::kPrintSystemNotAnsweringMessage);
    }
    EXPECT_LT(timer.elapsed(), 1000);
}

// The practice server with a certificate of its own (self-signed here), pinned for the
// workstation: its page prints; the same server as "localhost" (a frame of the page) is not
// pinned and stays refused, with no question in an unattended run.
TEST_F(RealPrintTest, PinnedPracticeServerPrintsAndAnUnpinnedFrameIsRefused) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    ORIVEX_REQUIRE_SERVICE(data, "ORIVEX_WEB_DATA", "the stand-in practice web server");
    const QString folder = u"secure"_s + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(data + u"/www/"_s + folder + u"/store/1001"_s);
    QFile page(data + u"/www/"_s + folder + u"/store/1001/receipt.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Secure receipt</h1><iframe src=\"https://localhost:" + httpsPort.toUtf8() +
               "/orivex_docs/store/1001/apptcard.html\"></iframe></body></html>");
    page.close();
    clienttools::WriteSetting(clienttools::setting::serverSsl, u"True"_s);

    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, u"127.0.0.1:"_s + httpsPort, u"-x"_s,
                              actionFile(u"receipt"_s, folder)});
    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    const QString text = jobText(newJobs().at(0));
    EXPECT_TRUE(text.contains(u"Secure receipt"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Appointment Card"_s)) << "the frame from another host was loaded";
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// An unattended print from a server whose certificate is neither trusted nor pinned: nothing
// is printed, nobody is asked, and the message names the server, its fingerprint and the pin.
TEST_F(RealPrintTest, UnattendedPrintOfAnUnpinnedServerIsRefusedWithHowToPin) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    testenv::TrustSandbox sandbox;
    const QString address = u"127.0.0.1:"_s + httpsPort;
    const QString fingerprint =
        platform::serverCertificate(u"127.0.0.1"_s, httpsPort.toInt(), 5000).certificate.fingerprint;
    const QStringList shown = refusedReceiptPrint(address);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(
        shown.at(0).contains(u"The certificate of "_s + address + u" is neither trusted nor pinned"_s))
        << shown.at(0).toStdString();
    EXPECT_TRUE(shown.at(0).contains(u'"' + address + u' ' + fingerprint + u'"'))
        << shown.at(0).toStdString();
    EXPECT_TRUE(shown.at(0).contains(sandbox.machineDir() + u"/pins"_s)) << shown.at(0).toStdString();
    EXPECT_TRUE(newJobs().isEmpty());
}

// "Trusted by the system" is one verifier's answer for the print view, the HTTP client and the
// check: an authority of the system's store (OpenSSL's SSL_CERT_FILE standing in for
// /etc/ssl/certs, which the engine's own store does not read), the one orivex.conf names, or none.
TEST_F(RealPrintTest, PrintViewHttpClientAndCheckTrustTheSameCertificates) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    ORIVEX_REQUIRE_SERVICE(caPort, "ORIVEX_WEB_HTTPS_CA_PORT",
                           "the stand-in practice web server (HTTPS, authority)");
    ORIVEX_REQUIRE_SERVICE(authority, "ORIVEX_WEB_TEST_AUTHORITY", "the stand-in's test authority");
    testenv::TrustSandbox sandbox;
    const QString address = u"127.0.0.1:"_s + caPort;
    clienttools::WriteSetting(clienttools::setting::serverSsl, u"True"_s);
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    const struct {
        const char* name;
        bool inSystemStore;
        bool named;
        bool trusted;
    } cases[] = {{"unknown", false, false, false},
                 {"system store", true, false, true},
                 {"named authority", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.setSystemStore(c.inSystemStore ? authority : sandbox.machineDir() + u"/none.pem"_s);
        sandbox.writeMachineSettings({u"[tls]"_s, c.named ? u"authority="_s + authority : QString()});
        QFile::remove(dialogLog);

        bool fetched = true;
        try {
            platform::makeHttpClient()->get(u"https://%1/orivex_docs/store/1001/receipt.html"_s.arg(address));
        } catch (const platform::HttpError&) {
            fetched = false;
        }
        EXPECT_EQ(fetched, c.trusted);
        const clienttools::CheckRows rows = clienttools::checkWebServer(address);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].level, c.trusted ? clienttools::CheckLevel::Ok : clienttools::CheckLevel::Fault)
            << rows[0].finding.toStdString();

        if (c.trusted) {
            const qsizetype jobsBefore = newJobs().size();
            clienttools::TForm1 form(
                {u"/opt/OVClientTools"_s, u"-s"_s, address, u"-x"_s, actionFile(u"receipt"_s)});
            QTRY_COMPARE_WITH_TIMEOUT(newJobs().size(), jobsBefore + 1, kPrintTimeoutMs);
            EXPECT_FALSE(QFile::exists(dialogLog));
        } else {
            const QString shown = refusedReceiptPrint(address).join(u'|');
            EXPECT_TRUE(shown.contains(u"neither trusted nor pinned"_s)) << shown.toStdString();
        }
    }
}

// A user who once said Yes to this certificate prints from it until the IT person pins another
// one for the address; from then on nothing is printed and nobody is asked.
TEST_F(RealPrintTest, MachinePinVoidsTheUsersPinForPrints) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    testenv::TrustSandbox sandbox;
    const QString address = u"127.0.0.1:"_s + httpsPort;
    platform::addUserPin(
        u"127.0.0.1"_s, httpsPort.toInt(),
        platform::serverCertificate(u"127.0.0.1"_s, httpsPort.toInt(), 5000).certificate.fingerprint);
    const QString other = platform::formatFingerprint(QByteArray(32, '\x5a'));
    sandbox.writeMachinePins({address + u' ' + other});
    const QStringList shown = refusedReceiptPrint(address);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.at(0).contains(u"Pinned: "_s + other)) << shown.at(0).toStdString();
    EXPECT_TRUE(newJobs().isEmpty());
}

// A server that offers only TLS 1.0 and 1.1 (its certificate pinned for the workstation): the
// print view refuses it, nothing is printed.
TEST_F(RealPrintTest, ServerOfferingOnlyOldTlsIsNotPrinted) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    ORIVEX_REQUIRE_SERVICE(oldPort, "ORIVEX_WEB_HTTPS_OLD_PORT",
                           "the stand-in practice web server (old TLS)");
    const QStringList shown = refusedReceiptPrint(u"127.0.0.1:"_s + oldPort);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.at(0).contains(u"could not be loaded"_s)) << shown.at(0).toStdString();
    EXPECT_TRUE(newJobs().isEmpty());
}

// A server that takes the request and never answers: the print is refused after the time limit.
TEST_F(RealPrintTest, PageThatNeverAnswersIsRefusedWithTheReason) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held; // accepted, read, never answered
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    const int limit = clienttools::TForm1::pageLoadLimitMs;
    clienttools::TForm1::pageLoadLimitMs = 3000;
    const auto restore = qScopeGuard([limit] { clienttools::TForm1::pageLoadLimitMs = limit; });
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s,
                              u"127.0.0.1:"_s + QString::number(silent.serverPort()), u"-x"_s,
                              actionFile(u"receipt"_s)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), 20000);
    const QStringList shown = testenv::fileLines(dialogLog, testenv::LineEnd::Lf);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.at(0).contains(u"did not load within 3 seconds, so nothing was printed"_s))
        << shown.at(0).toStdString();
    EXPECT_FALSE(held.isEmpty()) << "the page was never asked for";
    QTest::qWait(500);
    EXPECT_TRUE(newJobs().isEmpty());
    form.ColorButton1->click();
    EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
}

TEST(PrintViewLoadingTest, TheProgramNeitherLinksNorLoadsTheWebEngineWhenItDoesNotPrint) {
    const QString programLinks = run(u"ldd"_s, {QStringLiteral(OVCLIENTTOOLS_EXE)});
    ASSERT_TRUE(programLinks.contains(u"libQt6Widgets"_s)) << programLinks.toStdString();
    EXPECT_FALSE(programLinks.contains(u"WebEngine"_s)) << programLinks.toStdString();
    EXPECT_TRUE(
        run(u"ldd"_s, {QStringLiteral(ORIVEX_PRINT_VIEW_MODULE_PATH)}).contains(u"libQt6WebEngineCore"_s));

    clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
    QTemporaryDir dir;
    const QString action = dir.filePath(u"action.ini"_s);
    QFile file(action);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[settings]\r\naction=settings\r\n");
    file.close();
    QProcess process;
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action});
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString log = qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
    const auto readLog = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(u": settings\r\n"_s), 20000);
    const QString mapped = mappedLibraries(process.processId());
    process.kill();
    process.waitForFinished(5000);
    ASSERT_TRUE(mapped.contains(u"libQt6Widgets"_s));
    EXPECT_FALSE(mapped.contains(u"WebEngine"_s));
}

} // namespace
