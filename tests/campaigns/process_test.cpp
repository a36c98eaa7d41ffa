// Whole-process runs of ovAdmin, and the results overlay against a stand-in web server of
// its own on the test's database.
#include "windowfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/main/feedback.h"
#include "platform/http.h"
#include "platform/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include "testenv.h"

#include <memory>

#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Runs ovAdmin offscreen with the test's home; message boxes go to the returned log.
struct OvAdminRun {
    QProcess process;
    // The %1 is filled with the run number in the constructor, so two runs in one test write
    // separate logs.
    QString log = QDir::homePath() + QStringLiteral("/ovadmin-dialogs-%1.log");

    // Offscreen, or on the X display given.
    explicit OvAdminRun(int number, const QString& display = {}) {
        log = log.arg(number);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable points the program at this run's log file, which lines() reads back.
        env.insert(QStringLiteral("ORIVEX_DIALOG_LOG"), log);
        // With no display given, the offscreen platform is used, so the run needs no X server.
        // With one, xcb is used and DISPLAY names it.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        // The child's standard error goes to the test's own output, so its diagnostics show up
        // next to a failure.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program is started with no arguments and is not waited for. Each test polls or waits
        // for it itself.
        process.start(QStringLiteral(OVADMIN_EXE), {});
    }
    // A run still going when its test ends is killed and waited for, up to five seconds, so it
    // does not outlive the test or hold its lock.
    ~OvAdminRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // A missing log gives an empty list, the same result as a run that showed no message. Blank
    // lines are dropped.
    QStringList lines() const {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
};

// Whether some process holds a lock on the file: /proc/locks names the file by its inode.
bool lockHeld(const QString& path) {
    struct stat info {};
    // A file that cannot be stat'ed is reported as not locked.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // In /proc/locks the inode ends a device:inode field, so a colon before it and a space after
    // it are required. Inode 123 becomes ":123 ", which ":1234 " and ":5123 " do not match.
    const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ' ';
    return locks.readAll().contains(inode);
}

// What a top-level window asks of the window manager: its Motif functions and decorations and
// its size limits.
struct WindowHints {
    // Set only for a window of the class that carries Motif hints. The other fields are meaningful
    // only when this is true.
    bool motif = false; // a window of the class with Motif hints was found
    unsigned long functions = 0;
    unsigned long decorations = 0;
    // Left invalid when the window gives no such limit, which the test's poll relies on.
    QSize minimum;
    QSize maximum;
};

// Motif hint bits (the layout every window manager reads).
constexpr unsigned long kMwmFuncMinimize = 1ul << 3, kMwmFuncMaximize = 1ul << 4;
constexpr unsigned long kMwmDecorMinimize = 1ul << 5, kMwmDecorMaximize = 1ul << 6;

WindowHints windowHints(Display* display, const char* windowClass) {
    WindowHints hints;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    // The root's direct children are the top-level windows. If the query fails, count stays 0 and
    // the loop does nothing.
    XQueryTree(display, root, &root, &parent, &children, &count);
    // Qt's hidden client-leader window carries the class too; the main window is the one with hints.
    for (unsigned i = 0; i < count && !hints.motif; ++i) {
        XClassHint classHint{};
        if (!XGetClassHint(display, children[i], &classHint))
            continue;
        const bool ofClass = classHint.res_class && qstrcmp(classHint.res_class, windowClass) == 0;
        // Both class strings are freed before any continue, so no iteration leaks them.
        XFree(classHint.res_name);
        XFree(classHint.res_class);
        if (!ofClass)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        // The property is read as up to five 32-bit items, and at least three are needed because
        // the functions and decorations are items 1 and 2. Xlib hands format-32 data back as an
        // array of long.
        if (XGetWindowProperty(display, children[i], motif, 0, 5, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            data && format == 32 && items >= 3) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            hints.motif = true;
            hints.functions = values[1];
            hints.decorations = values[2];
        }
        XFree(data);
        // A window of the class without Motif hints, such as the client leader, is skipped, and
        // its size limits are not read.
        if (!hints.motif)
            continue;
        XSizeHints size{};
        long supplied = 0;
        if (XGetWMNormalHints(display, children[i], &size, &supplied)) {
            // Each limit is taken only if its flag says the window supplied it, otherwise it stays
            // invalid.
            if (supplied & PMinSize)
                hints.minimum = QSize(size.min_width, size.min_height);
            if (supplied & PMaxSize)
                hints.maximum = QSize(size.max_width, size.max_height);
        }
    }
    XFree(children);
    return hints;
}

} // namespace

class OvAdminProcess : public CampaignWindowTest {};

TEST_F(OvAdminProcess, TheMainWindowOffersMinimiseButNoMaximise) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    writeSettingsFile(settingsFor(*db));
    // One connection for the whole test: the X server resets whenever its last client leaves,
    // and a program connecting during a reset is refused.
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.toLocal8Bit().constData()),
                                                        XCloseDisplay);
    ASSERT_TRUE(x) << "cannot open the display " << display.toStdString();
    OvAdminRun run(1, display);
    WindowHints hints;
    // The poll waits for both the Motif hints and a maximum size, because a window can be seen
    // before its size limits are set. It also stops early if the program exits, with a bound of 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            hints = windowHints(x.get(), "ovAdmin");
            return (hints.motif && hints.maximum.isValid()) || run.process.state() == QProcess::NotRunning;
        },
        20000));
    // On failure the report gives whether the program still runs, its exit code and any messages
    // it logged.
    ASSERT_TRUE(hints.motif) << "no window of class ovAdmin; running "
                             << (run.process.state() == QProcess::Running) << ", exit code "
                             << run.process.exitCode()
                             << ", messages: " << run.lines().join(u'\n').toStdString();
    // The maximise bit must be clear in both words and the minimise bit set in both.
    EXPECT_EQ(hints.functions & kMwmFuncMaximize, 0u);
    EXPECT_EQ(hints.decorations & kMwmDecorMaximize, 0u);
    EXPECT_NE(hints.functions & kMwmFuncMinimize, 0u);
    EXPECT_NE(hints.decorations & kMwmDecorMinimize, 0u);
    // Equal limits: a fixed size, which window managers neither resize nor maximise.
    EXPECT_EQ(hints.minimum, QSize(943, 682));
    EXPECT_EQ(hints.maximum, QSize(943, 682));
}

// The first run has no settings file. The second has settings whose database port is 1, where the
// connection is refused.
TEST_F(OvAdminProcess, EndsWithItsMessageWhenItCannotRun) {
    // No settings file, then a database that refuses the connection.
    {
        OvAdminRun run(1);
        ASSERT_TRUE(run.process.waitForFinished(20000));
        EXPECT_EQ(run.process.exitCode(), 1);
        // Exit code 1 and exactly one message, with no other dialog first.
        EXPECT_EQ(run.lines(), QStringList{u"This program can only be run from within Orivex"_qs});
    }
    writeSettingsFile(QStringLiteral("[Server]\npgserver=127.0.0.1\nwebserver=127.0.0.1:8282\npgport=1\n"));
    OvAdminRun run(2);
    ASSERT_TRUE(run.process.waitForFinished(20000));
    EXPECT_EQ(run.process.exitCode(), 1);
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_TRUE(run.lines().at(0).contains(u"Connection refused"_qs)) << run.lines().at(0).toStdString();
}

TEST_F(OvAdminProcess, ASecondCopyEndsWithItsMessageAndTheFirstRunsOn) {
    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    writeSettingsFile(settingsFor(*db));
    OvAdminRun first(1);
    // The single-instance lock is the file the first run must hold before the second one starts.
    // Otherwise the second could start first and win.
    const QString lock = platform::InstanceLock::lockPath(QStringLiteral("OrivexMarketing"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lockHeld(lock) || first.process.state() == QProcess::NotRunning; }, 20000));
    // The poll also ends if the first run exits, and this check turns that case into a failure
    // that shows its messages.
    ASSERT_EQ(first.process.state(), QProcess::Running) << first.lines().join(u'\n').toStdString();

    OvAdminRun second(2);
    ASSERT_TRUE(second.process.waitForFinished(20000));
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_EQ(second.lines(),
              QStringList{u"The marketing program is already running, check your start bar."_qs});
    // The second copy's exit must leave the first one running and showing no message.
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_TRUE(first.lines().isEmpty());
}

// Start-up reads the merge fields for the hidden editor, but neither links nor loads the web
// engine: its module comes when a page is first shown.
TEST_F(OvAdminProcess, StartUpReadsTheMergeFieldsWithoutLoadingTheWebEngine) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OVADMIN_EXE)});
    // The Widgets check makes sure ldd really listed the libraries, so an empty or failed output
    // cannot pass the WebEngine check.
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString links = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(links.contains(u"libQt6Widgets"_qs)) << links.toStdString();
    EXPECT_FALSE(links.contains(u"WebEngine"_qs)) << links.toStdString();

    ASSERT_TRUE(db->ready());
    seedCampaigns(*db, 1);
    db->exec(
        QStringLiteral("insert into document_fields (field_code, field_cat) values ('patient_name', 'p')"));
    writeSettingsFile(settingsFor(*db));
    OvAdminRun run(1);
    // The merge-field query is the last statement of start-up.
    const auto lastStatement = [this] {
        const platform::QueryResult rows = db->db().query(
            QStringLiteral(
                "select query from pg_stat_activity where datname = '%1' and pid <> pg_backend_pid()")
                .arg(db->name()));
        return rows.rowCount() == 1 ? rows.value(0, 0).text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lastStatement() == u"select * from document_fields order by field_id" ||
                   run.process.state() == QProcess::NotRunning;
        },
        20000))
        << lastStatement().toStdString();
    ASSERT_EQ(run.process.state(), QProcess::Running) << run.lines().join(u'\n').toStdString();
    // /proc/<pid>/maps lists the files the running program has mapped, read once start-up has sent
    // its last statement.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets"));
    EXPECT_FALSE(mapped.contains("WebEngine"));
    // An empty log means start-up showed no message box.
    EXPECT_TRUE(run.lines().isEmpty()) << run.lines().join(u'\n').toStdString();
}

// The results overlay with the real HTTP client against a stand-in web server started on
// the test's own database, so that its feedback moves only this test's mailings.
class AgainstTheStandInServer : public CampaignWindowTest {
protected:
    void SetUp() override {
        CampaignWindowTest::SetUp();
        // Every HTTP client the program creates is now the real curl one, and the fixture's fake
        // client is cleared so nothing is answered by it.
        platform::setHttpClientFactory(platform::makeCurlHttpClientFactory());
        http = nullptr;
    }
    void TearDown() override {
        // The server is stopped before the base teardown. stopServer does nothing if a test
        // already stopped it.
        stopServer();
        CampaignWindowTest::TearDown();
    }
    bool startServer() {
        const QString data = QDir::homePath() + QStringLiteral("/web");
        QDir().mkpath(data);
        const QString portFile = data + QStringLiteral("/port");
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        // Port 0 lets the server choose a free port and write it to the port file. Its requests
        // log and data go under the test's home.
        server.start(QStringLiteral(PRACTICE_SIM_EXE),
                     {QStringLiteral("serve"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                      QStringLiteral("--data"), data, QStringLiteral("--db"),
                      QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres")
                          .arg(db->port())
                          .arg(db->name())});
        QFile file(portFile);
        if (!QTest::qWaitFor([&] { return QFileInfo(portFile).size() > 0; }, 10000) ||
            !file.open(QIODevice::ReadOnly))
            return false;
        address = QStringLiteral("127.0.0.1:") + QString::fromUtf8(file.readAll()).trimmed();
        requestLog = data + QStringLiteral("/requests.log");
        return true;
    }
    void stopServer() {
        if (server.state() == QProcess::NotRunning)
            return;
        server.kill();
        server.waitForFinished(5000);
    }
    // Seeds, adds mailings the web server has not sent yet and starts the program on the server.
    bool startWithPendingMailings() {
        if (!db->ready() || !startServer())
            return false;
        seedCampaigns(*db, 1);
        // Every patient gets an email address and a mobile, and campaign 2 gets 20 mailings with
        // no status, P1 to P20. Even numbers are by email and odd ones by SMS, so there are ten of
        // each.
        db->exec(QStringLiteral(
            "update patient set email = lower(forenames) || '@example.invalid', mobile = '0770090000';"
            "insert into marketing_mailings (campaign_id, patient_id, mailing_method) "
            "select 2, 'P' || g, case when g % 2 = 0 then 'email' else 'sms' end "
            "from generate_series(1, 20) g"));
        writeSettingsFile(settingsFor(*db, address));
        program = campaigns::startCampaignManager();
        if (!program)
            return false;
        program->form->show();
        // The program is usable only once its main window has been exposed.
        return QTest::qWaitForWindowExposed(program->form.get());
    }
    // Column 1 of the results grid is taken as a row's status, and an empty status counts as
    // pending. Each empty cell adds one.
    int pendingRows() {
        int pending = 0;
        for (int row = 0; row < gridRows("TMSFMXLiveGrid1"); ++row)
            pending += gridText("TMSFMXLiveGrid1", row, 1).isEmpty();
        return pending;
    }

    QProcess server;
    QString address;
    QString requestLog;
};

// Opening the campaign's results fetches feedback first, so all 20 rows arrive with a status and
// no message is shown.
TEST_F(AgainstTheStandInServer, ResultsShowTheStatusesTheFeedbackBroughtIn) {
    ASSERT_TRUE(startWithPendingMailings());
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")), 0, true);
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
    ASSERT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());
    EXPECT_EQ(gridRows("TMSFMXLiveGrid1"), 20);
    EXPECT_EQ(pendingRows(), 0);
    QFile log(requestLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    // The request log proves the program really asked the server, at the list manager with the
    // check_feedback action.
    EXPECT_TRUE(requests.contains("/orivex_air/php/marketing/list_manager.php")) << requests.constData();
    EXPECT_TRUE(requests.contains("check_feedback"));
}

TEST_F(AgainstTheStandInServer, AFailingOrStoppedServerIsToldAndTheResultsOpenAllTheSame) {
    ASSERT_TRUE(startWithPendingMailings());
    // A client of the test's own drives the server's control path, which makes the list manager
    // answer with status 500.
    auto control = platform::makeCurlHttpClientFactory()->create({});
    control->get(
        QStringLiteral("http://") + address +
        QStringLiteral("/__control/fail?path=/orivex_air/php/marketing/list_manager.php&status=500"));
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")), 0, true);
    // Exactly one message names the HTTP error and ends with the notice that the results may be
    // out of date. The overlay still opens, with all 20 rows still pending.
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).startsWith(u"HttpStatusError: HTTP/1.1 500"_qs))
        << dialogLines().at(0).toStdString();
    EXPECT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());
    EXPECT_EQ(pendingRows(), 20) << "nothing was brought up to date";
    EXPECT_TRUE(dialogLines().at(0).endsWith(campaigns::kResultsMayBeOutOfDate));

    // A server that does not answer holds the window for the check's short bound only.
    click("Button2");
    // This time the list manager answers only after 25 seconds. The program must give up within 15
    // seconds and report a connection error instead of waiting.
    control->get(QStringLiteral("http://") + address +
                 QStringLiteral("/__control/fail?path=/orivex_air/php/marketing/list_manager.php&status=200"
                                "&delay_ms=25000"));
    QElapsedTimer waited;
    waited.start();
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")), 0, true);
    EXPECT_LT(waited.elapsed(), 15'000);
    ASSERT_EQ(dialogLines().size(), 2);
    EXPECT_TRUE(dialogLines().at(1).startsWith(u"HttpConnectionError: "_qs))
        << dialogLines().at(1).toStdString();
    EXPECT_TRUE(dialogLines().at(1).endsWith(campaigns::kResultsMayBeOutOfDate));
    EXPECT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());

    click("Button2");
    // With the server gone, a third message reports the connection error, and the overlay still
    // shows all 20 mailings.
    stopServer();
    clickCell("Grid1", rowOfCampaign(QStringLiteral("nov18 newsletter")), 0, true);
    ASSERT_EQ(dialogLines().size(), 3);
    EXPECT_TRUE(dialogLines().at(2).startsWith(u"HttpConnectionError: "_qs))
        << dialogLines().at(2).toStdString();
    EXPECT_TRUE(find<QWidget>("RectangleCampaignResults")->isVisible());
    EXPECT_EQ(gridRows("TMSFMXLiveGrid1"), 20);
}
