// The check of a workstation: its rows against real files, the stand-in web server, and the
// built program's check and dry run, which change nothing.
#include "app/check.h"
#include "app/dryrun.h"
#include "settings/settings.h"

#include "platform/filelock.h"
#include "platform/printers.h"
#include "platform/printerswitch.h"
#include "platform/tlstrust.h"
#include "platform/userstore.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

// A session whose X display answers, and one without any display.
const platform::DisplayFacts kXDisplay{{}, u":7"_s, true, {}, false, true, false};
// Fields are positional. The second is the X display name and the third says whether it answers:
// ":7" answering gives "windows open on the X display :7". An empty name here makes the X-bound
// rows say DISPLAY is not set.
const platform::DisplayFacts kNoDisplay{{}, {}, false, {}, false, true, true};

// A row as the check prints it, without the padding.
QString rowText(const CheckRow& row) {
    // Example: level Ok, check "display" and finding "f" give "ok display: f". The program itself
    // pads the level to eight columns, as in "fault   ".
    return levelName(row.level) + u' ' + row.check + u": "_s + row.finding;
}

class CheckTest : public ::testing::Test {
protected:
    // Drops the memory store so one test's settings do not reach the next.
    void TearDown() override { platform::setUserStore(nullptr); }
    // Replaces the whole store with one key holding only these values, so earlier cases leave
    // nothing behind.
    void settings(const QJsonObject& values) {
        platform::setUserStore(platform::makeMemoryStore({{kSettingsKey, values}}));
    }
    QTemporaryDir dir;
};

TEST_F(CheckTest, WhatIsMissingForAPath) {
    QDir().mkpath(dir.filePath(u"pdata"_s));
    ASSERT_TRUE(testenv::writeFile(dir.filePath(u"pdata/viewer.exe"_s), "x"));
    const QString missing = dir.filePath(u"nas/imaging/"_s);
    const QString viewer = dir.filePath(u"pdata/viewer.exe"_s);
    // An empty result means nothing is missing. A file target in a folder that exists passes
    // because the folder counts; otherwise the text names the nearest folder that exists, as
    // dir.path() for the nas cases.
    const struct {
        QString path;
        PathTarget target;
        QString missing;
    } cases[] = {
        {{}, PathTarget::Folder, {}},
        {dir.filePath(u"pdata/"_s), PathTarget::Folder, {}},
        {viewer, PathTarget::Existing, {}},
        {dir.filePath(u"pdata"_s), PathTarget::Existing, {}},
        // A mailbox file is made in its folder: the folder counts.
        {dir.filePath(u"pdata/sidexis.sdx"_s), PathTarget::FolderOrNewFile, {}},
        {dir.filePath(u"nas/sidexis.sdx"_s), PathTarget::FolderOrNewFile,
         dir.filePath(u"nas"_s) + u" does not exist; the nearest folder that exists is "_s + dir.path()},
        {viewer, PathTarget::Folder, viewer + u" is a file, not a folder"_s},
        {missing, PathTarget::Folder,
         missing + u" does not exist; the nearest folder that exists is "_s + dir.path()},
        {dir.filePath(u"pdata/gone.exe"_s), PathTarget::Existing,
         dir.filePath(u"pdata/gone.exe"_s) + u" does not exist; the nearest folder that exists is "_s +
             dir.filePath(u"pdata"_s)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(missingForPath(c.path, c.target).toStdString(), c.missing.toStdString());
}

TEST_F(CheckTest, ImagingRowsSayWhatAHandoverLacks) {
    const QString tools = dir.filePath(u"tools/"_s);
    QDir().mkpath(tools);
    // A link to /bin/true gives a program that exists and runs.
    QFile::link(u"/bin/true"_s, tools + u"dexis.exe"_s);
    // Trophy's program, a native one that this user may not run.
    QFile::copy(u"/bin/true"_s, tools + u"tw.exe"_s);
    // The copy keeps only owner read and write, with no execute bit, so the program exists but
    // cannot be run and its row is a fault.
    QFile::setPermissions(tools + u"tw.exe"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString absent = dir.filePath(u"absent/"_s);
    const struct {
        QJsonObject values;
        // Only level and check are compared here; the findings are checked separately below.
        QStringList rows; // level and check of each row
    } cases[] = {
        {{{u"dexis_enabled"_s, u"True"_s}, {u"dexis_program"_s, tools}},
         {u"ok imaging dexis hand-over folder"_s, u"ok imaging dexis program"_s}},
        {{{u"dexis_enabled"_s, u"True"_s}, {u"dexis_program"_s, absent}},
         {u"fault imaging dexis hand-over folder"_s, u"fault imaging dexis program"_s}},
        {{{u"trophy_enabled"_s, u"True"_s}, {u"trophy_program"_s, tools}},
         {u"fault imaging trophy program"_s}},
        // Set up once and switched off: looked at, and said not to be loaded.
        {{{u"dexis_program"_s, tools}},
         {u"ok imaging dexis hand-over folder"_s, u"ok imaging dexis program"_s, u"warning imaging dexis"_s}},
        {{{u"dtxstudio_enabled"_s, u"True"_s}, {u"dtxstudio_idpad"_s, u"x"_s}},
         {u"fault imaging dtxstudio"_s}},
        {{{u"dexis_enabled"_s, u"False"_s}}, {}},
    };
    for (const auto& c : cases) {
        settings(c.values);
        // Every case is checked with an answering X display, so only the imaging settings decide
        // the rows.
        const CheckRows rows = checkImaging(kXDisplay);
        QStringList seen;
        for (const CheckRow& row : rows)
            seen << levelName(row.level) + u' ' + row.check;
        EXPECT_EQ(seen, c.rows) << checkText(rows).toStdString();
    }
    // The program path is the folder setting with the program's file name appended, and the
    // finding names the nearest folder that exists.
    settings({{u"dexis_enabled"_s, u"True"_s}, {u"dexis_program"_s, absent}});
    EXPECT_EQ(
        checkImaging(kXDisplay).back().finding,
        u"the program %1dexis.exe does not exist (the nearest folder that exists is %2). Set the program "
        u"location on the Dexis tab, or install the program."_s.arg(absent, dir.path()));
}

// Printers whose queues are in the states the test gives; one not in the table is unknown.
class StatePrinters final : public platform::Printers {
public:
    // FrontDesk, the default the CUPS daemon reports in the first case, is not among these names.
    QStringList names() override { return {u"Cards"_s, u"Receipts"_s, u"Labels"_s}; }
    QString defaultPrinter() override { return def; }
    std::optional<platform::QueueState> queueState(const QString& printer) override {
        // QMap::value gives a default std::optional, that is nullopt, for a printer not in the
        // table, so its state is unknown.
        return states.value(printer);
    }
    QString def;
    QMap<QString, std::optional<platform::QueueState>> states;
};

TEST_F(CheckTest, PrinterRowsSayWhatPrintsWhereAndWhatDoesNot) {
    // The first case reads the real queues, so the test needs the CUPS daemon.
    ORIVEX_REQUIRE_SERVICE(cups, "CUPS_SERVER", "the test CUPS daemon");
    // Stopped with a message and a reason, and three jobs waiting of which one is held: the row
    // quotes "paper jam" (paused) and "3 jobs wait in its queue (1 held)".
    platform::QueueState jammed;
    jammed.stopped = true;
    jammed.message = u"paper jam"_s;
    jammed.reasons = {u"paused"_s};
    jammed.waitingJobs = 3;
    jammed.heldJobs = 1;
    platform::QueueState refusing;
    refusing.accepting = false;
    platform::QueueState holding;
    holding.waitingJobs = 2;
    holding.heldJobs = 2;
    // No message, and not accepting either: the row says CUPS gives no reason and asks for both
    // cupsenable and cupsaccept.
    platform::QueueState stoppedQuietly; // stopped and refusing, without a word from CUPS
    stoppedQuietly.stopped = true;
    stoppedQuietly.accepting = false;
    const struct {
        bool real;
        QJsonObject values;
        QString defaultPrinter;
        QMap<QString, std::optional<platform::QueueState>> states;
        QStringList rows;
    } cases[] = {
        {true,
         {{setting::apptcardPrinter, u"Cards"_s}, {setting::apptType, u"Dedicated"_s}},
         {},
         {},
         {u"ok printer for appointment cards: \"Cards\" is installed, enabled and accepts jobs; pages are "
          u"laid "
          u"out on om_card_54x86mm, print type \"Dedicated\""_s,
          u"ok printer for receipts: none is set, so these print on the user's default printer"_s,
          u"ok default printer: \"FrontDesk\" is installed, enabled and accepts jobs"_s}},
        {false,
         {{setting::apptcardPrinter, u"Old Cards"_s}, {setting::receiptPrinter, u"Receipts"_s}},
         {},
         {{u"Receipts"_s, refusing}},
         {u"fault printer for appointment cards: \"Old Cards\" is not installed on this computer, so "
          u"nothing of this kind prints. Choose an installed printer on the Printers page, or install this "
          u"one."_s,
          u"fault printer for receipts: \"Receipts\" is installed but does not accept jobs: enable it "
          u"(cupsaccept Receipts, or the printer settings); pages are laid out on A4, print type \"\""_s,
          u"warning default printer: the user has none, so a print without a printer set for its kind "
          u"fails. Choose one (lpoptions -d NAME, or the desktop's printer settings)."_s}},
        // A stopped queue still accepts jobs: they wait, and nothing prints.
        {false,
         {{setting::apptcardPrinter, u"Cards"_s}, {setting::receiptPrinter, u"Receipts"_s}},
         u"Labels"_s,
         {{u"Cards"_s, jammed}, {u"Receipts"_s, stoppedQuietly}, {u"Labels"_s, holding}},
         {u"fault printer for appointment cards: \"Cards\" is stopped, so nothing prints on it: CUPS gives "
          u"\"paper jam\" (paused). Put the printer right, then enable it (cupsenable Cards, or the "
          u"desktop's printer settings); 3 jobs wait in its queue (1 held); pages are laid out on A4, print "
          u"type \"\""_s,
          u"fault printer for receipts: \"Receipts\" is stopped, so nothing prints on it: CUPS gives no "
          u"reason. Put the printer right, then enable it (cupsenable Receipts and cupsaccept Receipts, or "
          u"the desktop's printer settings); pages are laid out on A4, print type \"\""_s,
          u"warning default printer: \"Labels\" is installed and accepts jobs, but 2 jobs wait in its queue "
          u"(2 held): held jobs print only once released (lp -i JOB -H resume, or the desktop's print "
          u"queue)"_s}},
        // CUPS does not say how a printer is: never "ok".
        {false,
         {{setting::receiptPrinter, u"Receipts"_s}},
         {},
         {},
         {u"ok printer for appointment cards: none is set, so these print on the user's default printer"_s,
          u"warning printer for receipts: \"Receipts\" is installed, but whether it prints is unknown: CUPS "
          u"did not say. Look at it in the desktop's printer settings (or lpstat -p Receipts); pages are "
          u"laid out on A4, print type \"\""_s,
          u"warning default printer: the user has none, so a print without a printer set for its kind "
          u"fails. Choose one (lpoptions -d NAME, or the desktop's printer settings)."_s}},
    };
    for (const auto& c : cases) {
        settings(c.values);
        if (c.real) {
            // Real queues from the CUPS daemon; the other cases use StatePrinters with the table's
            // default and states.
            platform::setPrinters(platform::makeCupsPrinters());
        } else {
            auto fake = std::make_unique<StatePrinters>();
            fake->def = c.defaultPrinter;
            fake->states = c.states;
            platform::setPrinters(std::move(fake));
        }
        QStringList seen;
        for (const CheckRow& row : checkPrinters())
            seen << rowText(row);
        // Joined into one string so a failure shows all three rows at once: cards, receipts, then
        // the default printer.
        EXPECT_EQ(seen.join(u'\n').toStdString(), c.rows.join(u'\n').toStdString());
    }
    platform::setPrinters(nullptr);
}

// Runs a CUPS command of the test daemon; false when it failed.
bool cups(const QString& program, const QStringList& arguments) {
    // Waits up to 10 s. A run that times out, crashes or exits non-zero counts as failed.
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The fault the check exists for: CUPS stopped the card printer (a jam) and keeps taking jobs.
TEST_F(CheckTest, AQueueCupsStoppedIsAFaultWithItsReasonAndTheJobsWaiting) {
    ORIVEX_REQUIRE_SERVICE(cupsServer, "CUPS_SERVER", "the test CUPS daemon");
    // The reason given here is the text the fault row must quote.
    ASSERT_TRUE(cups(u"cupsdisable"_s, {u"-r"_s, u"paper jam"_s, u"Receipts"_s}));
    // Nothing of this test reaches the jobs folder that the printing tests count.
    const auto enable = qScopeGuard([] {
        cups(u"cancel"_s, {u"-a"_s, u"Receipts"_s});
        cups(u"cupsenable"_s, {u"Receipts"_s});
    });
    const QString page = dir.filePath(u"page.txt"_s);
    ASSERT_TRUE(testenv::writeFile(page, "receipt\n"));
    // Two jobs, the second held, give "2 jobs wait in its queue (1 held)".
    ASSERT_TRUE(cups(u"lp"_s, {u"-d"_s, u"Receipts"_s, page}));
    ASSERT_TRUE(cups(u"lp"_s, {u"-d"_s, u"Receipts"_s, u"-H"_s, u"hold"_s, page}));
    settings({{setting::receiptPrinter, u"Receipts"_s}});
    platform::setPrinters(platform::makeCupsPrinters());
    const CheckRows rows = checkPrinters();
    // Cards, receipts, default printer: the receipts row is at index 1.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].level, CheckLevel::Fault);
    EXPECT_TRUE(rows[1].finding.startsWith(
        u"\"Receipts\" is stopped, so nothing prints on it: CUPS gives \"paper jam\" (paused). Put the "
        u"printer right, then enable it (cupsenable Receipts, or the desktop's printer settings); 2 jobs "
        u"wait in its queue (1 held); "_s))
        << rows[1].finding.toStdString();
    // A printer CUPS does not know is no state at all.
    EXPECT_EQ(platform::printers().queueState(u"NoSuchPrinter"_s), std::nullopt);
    platform::setPrinters(nullptr);
}

TEST_F(CheckTest, DisplayRowsFromTheSessionsDisplays) {
    // The first field is the platform asked for: offscreen is accepted as it is, with no display
    // at all.
    const platform::DisplayFacts waylandOnly{{}, {}, false, u"wayland-1"_s, true, true, true};
    const platform::DisplayFacts offscreen{u"offscreen"_s, {}, false, {}, false, true, true};
    const platform::DisplayFacts silentX{{}, u":9"_s, false, {}, false, true, true};
    const struct {
        platform::DisplayFacts facts;
        QString row;
    } cases[] = {
        {kXDisplay, u"ok display: windows open on the X display :7"_s},
        {waylandOnly,
         u"warning display: windows open on the Wayland display wayland-1, but DISPLAY is not set: the "
         u"window-title message and the clipboard for imaging programs under Wine need an X display "
         u"(package xwayland)."_s},
        {offscreen, u"ok display: the platform \"offscreen\" was asked for and is used"_s},
        {silentX,
         u"fault display: OVClientTools cannot open a window: no display can be used (the X display \":9\" "
         u"does not answer; WAYLAND_DISPLAY is not set). Start it from the desktop session, or set DISPLAY "
         u"(X11) or WAYLAND_DISPLAY (Wayland) to a display that can be used."_s},
    };
    for (const auto& c : cases) {
        // Each set of facts gives exactly one display row.
        const CheckRows rows = checkDisplay(c.facts);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rowText(rows[0]).toStdString(), c.row.toStdString());
    }
}

// Digora's clipboard and Owandy's window title need the X display; the holder must be beside
// the program (here, the test, it is not).
TEST_F(CheckTest, ClipboardAndWindowMessageRowsNeedTheXDisplay) {
    settings({{u"digora_enabled"_s, u"True"_s}, {u"owandy_enabled"_s, u"True"_s}});
    // The holder is looked for beside the running binary, here the test binary, where it is
    // absent. With an answering X display the clipboard row is therefore a fault naming this path.
    const QString holder = QCoreApplication::applicationDirPath() + u"/ovclipboardholder"_s;
    const struct {
        platform::DisplayFacts facts;
        QStringList rows;
    } cases[] = {
        {kNoDisplay,
         {u"fault imaging digora clipboard: the clipboard text needs an X display, and DISPLAY is not set. "
          u"Run Client Tools in the desktop session; under Wayland install xwayland."_s,
          u"fault imaging owandy window message: the window-title message needs an X display, and DISPLAY "
          u"is not set. Run Client Tools in the desktop session; under Wayland install xwayland."_s}},
        {kXDisplay,
         {u"fault imaging digora clipboard: the clipboard holder %1 is missing, so the text would end with "
          u"the program: reinstall the package."_s.arg(holder),
          u"ok imaging owandy window message: X display :7 answers; the program's link window (class "
          u"MjLinkWndClass) must be open when a patient is handed over"_s}},
    };
    // Without DISPLAY both rows fault on the X display. With X the window-message row is ok, and
    // only the missing holder is reported.
    for (const auto& c : cases) {
        QStringList seen;
        for (const CheckRow& row : checkImaging(c.facts))
            seen << rowText(row);
        EXPECT_EQ(seen.join(u'\n').toStdString(), c.rows.join(u'\n').toStdString());
    }
}

TEST_F(CheckTest, LogRowByWhereTheLinesCanGo) {
    const QString common = dir.filePath(u"common"_s);
    QDir().mkpath(common);
    ASSERT_TRUE(testenv::writeFile(dir.filePath(u"plain"_s), "a file, not a folder"));
    // The user's own log under the state folder: the check must never create it.
    const QString own = dir.filePath(u"state/orivex/clienttools.log"_s);
    const struct {
        QString logging;
        QString common;
        QString state;
        QString row;
    } cases[] = {
        {u"true"_s, common, dir.filePath(u"state"_s),
         u"ok log: logging is off (logging_enabled is not \"True\"), so nothing is written"_s},
        {u"True"_s, common, dir.filePath(u"state"_s),
         u"ok log: this user can append to the shared log %1/clienttools.log"_s.arg(common)},
        {u"True"_s, dir.filePath(u"gone"_s), dir.filePath(u"state"_s),
         u"warning log: the common documents folder %1 does not exist, so this user's lines go to %2 "
         u"instead. To write the shared log, the account needs to be in the group orivex (as root: adduser "
         u"NAME orivex; then log in again)."_s.arg(dir.filePath(u"gone"_s), own)},
        {u"True"_s, dir.filePath(u"gone"_s), dir.filePath(u"plain/state"_s),
         u"fault log: the common documents folder %1 does not exist, and the user's own log cannot be "
         u"written either: the folder %2 does not exist; nothing is logged. To write the shared log, the "
         u"account needs to be in the group orivex (as root: adduser NAME orivex; then log in again)."_s.arg(
             dir.filePath(u"gone"_s), dir.filePath(u"plain"_s))},
    };
    for (const auto& c : cases) {
        settings({{setting::loggingEnabled, c.logging}});
        qputenv("ORIVEX_COMMON_DOCUMENTS", QFile::encodeName(c.common));
        qputenv("XDG_STATE_HOME", QFile::encodeName(c.state));
        const CheckRows rows = checkLog();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rowText(rows[0]).toStdString(), c.row.toStdString());
    }
    // The variables are cleared so later tests do not inherit these folders.
    qunsetenv("ORIVEX_COMMON_DOCUMENTS");
    qunsetenv("XDG_STATE_HOME");
    // The check only probes the own log and does not write it.
    EXPECT_FALSE(QFile::exists(own));
}

// The usual practice: the imaging program is a Windows program, started through wine.
TEST_F(CheckTest, AWindowsProgramStartsUnderWineOrIsAFaultWithoutIt) {
    const QString bin = dir.filePath(u"bin/"_s);
    const QString tools = dir.filePath(u"tools/"_s);
    QDir().mkpath(bin);
    QDir().mkpath(tools);
    // Starts with "MZ", the DOS and Windows executable signature, so the check treats it as a
    // Windows program.
    ASSERT_TRUE(testenv::writeFile(tools + u"dexis.exe"_s, "MZ\x90\x00 a Windows program"));
    ASSERT_TRUE(testenv::writeFile(bin + u"wine"_s, "#!/bin/sh\n"));
    // The loader script only has to be on PATH and executable by its owner; it is never run here.
    QFile::setPermissions(bin + u"wine"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH is put back when the test ends, even after a failed ASSERT.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    settings({{u"dexis_enabled"_s, u"True"_s}, {u"dexis_program"_s, tools}});
    const QString action = dir.filePath(u"action.ini"_s);
    ASSERT_TRUE(testenv::writeFile(action, "[settings]\r\naction=images\r\npatient_id=7\r\n"));
    const struct {
        QByteArray path;
        QString row;
        QStringList start; // the dry run's lines of the start
        bool fails;
    } cases[] = {
        {QFile::encodeName(bin) + ":/usr/bin:/bin",
         u"ok imaging dexis program: %1dexis.exe exists and starts under %2wine"_s.arg(tools, bin),
         {u"start program \"%1wine\""_s.arg(bin), u"  argument 1: \"%1dexis.exe\""_s.arg(tools),
          u"  argument 2: \"@%1InfoFile.txt\""_s.arg(tools)},
         false},
        {"/usr/bin:/bin",
         u"fault imaging dexis program: %1dexis.exe is a Windows program and wine is not installed: install "
         u"it (package wine)."_s.arg(tools),
         {u"start program \"%1dexis.exe\""_s.arg(tools), u"  argument 1: \"@%1InfoFile.txt\""_s.arg(tools),
          u"  (a Windows program, and wine is not installed: the start would fail, unreported; install "
          u"wine)"_s},
         false},
    };
    for (const auto& c : cases) {
        qputenv("PATH", c.path);
        // Two rows: the hand-over folder, then the program row compared here.
        const CheckRows rows = checkImaging(kXDisplay);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rowText(rows[1]).toStdString(), c.row.toStdString());
        const DryRun said = dryRun(action, {});
        EXPECT_EQ(said.fails, c.fails);
        // The start lines are indented two spaces in the dry run's output. value() gives an empty
        // string past the end, so a short output fails the compare instead of reading out of
        // range.
        const qsizetype at = said.lines.indexOf(u"  "_s + c.start.first());
        ASSERT_GE(at, 0) << said.lines.join(u'\n').toStdString();
        for (qsizetype i = 1; i < c.start.size(); ++i)
            EXPECT_EQ(said.lines.value(at + i).toStdString(), QString(u"  "_s + c.start.at(i)).toStdString());
    }
}

// No file gives a warning, valid JSON is ok, and truncated JSON is a fault. In every case the
// file's bytes are left as they were, and a missing file stays missing.
TEST_F(CheckTest, TheSettingsStoreIsReadWithoutBeingChanged) {
    const QString path = dir.filePath(u"registry.json"_s);
    qputenv("ORIVEX_REGISTRY", QFile::encodeName(path));
    const struct {
        QByteArray content; // empty: no file
        CheckLevel level;
    } cases[] = {
        {{}, CheckLevel::Warning},
        {R"({"Software\\Orivex": {"server_ip": "10.0.0.5"}})", CheckLevel::Ok},
        {R"({"Software\\Orivex": {"server_ip": "10.0.0.5")", CheckLevel::Fault},
    };
    for (const auto& c : cases) {
        // Each case starts from no file; empty content keeps it that way.
        QFile::remove(path);
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(testenv::writeFile(path, c.content));
        }
        platform::setUserStore(platform::makeJsonFileStore(path));
        const CheckRows rows = checkSettingsStore();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].level, c.level) << rows[0].finding.toStdString();
        QFile file(path);
        // A failed open reads as empty bytes, equal to the empty content of the case with no file.
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), c.content);
    }
    qunsetenv("ORIVEX_REGISTRY");
}

// HTTP and pinned HTTPS answer ok. A certificate that is neither trusted nor pinned is a fault
// that gives its fingerprint. HTTPS to the plain port and a closed port time out at 5 s. No
// address is a warning, and an ssl value that is not a truth quotes it.
TEST_F(CheckTest, TheWebServerAnswersWithinItsBound) {
    ORIVEX_REQUIRE_SERVICE(web, "ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    ORIVEX_REQUIRE_SERVICE(caPort, "ORIVEX_WEB_HTTPS_CA_PORT",
                           "the stand-in practice web server (HTTPS, test authority)");
    const struct {
        QString server;
        QString ssl;
        CheckLevel level;
        QString finding;   // the start of it
        QString also = {}; // and a part of it further on
    } cases[] = {
        {web, u"False"_s, CheckLevel::Ok, u"http://%1/ answers (HTTP/1.1 "_s.arg(web)},
        // The stand-in's own certificate is pinned machine-wide, as a practice pins its server;
        // the instance signed by the test authority is neither trusted nor pinned here.
        {u"127.0.0.1:"_s + httpsPort, u"True"_s, CheckLevel::Ok,
         u"https://127.0.0.1:%1/ answers (HTTP/1.1 "_s.arg(httpsPort), u", pinned for this computer in "_s},
        {u"127.0.0.1:"_s + caPort, u"True"_s, CheckLevel::Fault,
         u"https://127.0.0.1:%1/ answers, but prints will be refused. The certificate of 127.0.0.1:%1 is "
         u"neither trusted nor pinned"_s.arg(caPort),
         u"SHA-256 fingerprint: "_s},
        {web, u"True"_s, CheckLevel::Fault, u"https://%1/ does not answer within 5 s"_s.arg(web)},
        {u"127.0.0.1:1"_s, u"False"_s, CheckLevel::Fault,
         u"http://127.0.0.1:1/ does not answer within 5 s"_s},
        {{}, u"False"_s, CheckLevel::Warning, u"no address is stored yet"_s},
        {web, u"maybe"_s, CheckLevel::Fault, u"'maybe'"_s},
    };
    for (const auto& c : cases) {
        settings({{setting::serverSsl, c.ssl}});
        QElapsedTimer took;
        took.start();
        const CheckRows rows = checkWebServer(c.server);
        // Even the cases that wait the 5 s bound must finish well within 12 s.
        EXPECT_LT(took.elapsed(), 12000);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].check, u"web server"_s);
        EXPECT_EQ(rows[0].level, c.level) << rows[0].finding.toStdString();
        EXPECT_TRUE(rows[0].finding.startsWith(c.finding)) << rows[0].finding.toStdString();
        // also defaults to the empty text, which every finding contains.
        EXPECT_TRUE(rows[0].finding.contains(c.also)) << rows[0].finding.toStdString();
    }
}

// What a pin accepts but a person should know: the user's own pins the machine's void, and a
// pinned certificate made for another name (the stand-in's names 127.0.0.1, not localhost).
TEST_F(CheckTest, TheWebRowTellsWhatThePinsAcceptAnyway) {
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    // Fingerprint of the live HTTPS server's certificate, fetched with a 5000 ms bound.
    const QString fingerprint =
        platform::serverCertificate(u"127.0.0.1"_s, httpsPort.toInt(), 5000).certificate.fingerprint;
    // Thirty-two bytes, the length of a SHA-256 digest, formatted like a fingerprint but unequal
    // to the server's.
    const QString other = platform::formatFingerprint(QByteArray(32, '\x5a'));
    // The sandbox holds the machine pin file each case rewrites and the user pin path each case
    // removes.
    testenv::TrustSandbox sandbox;
    settings({{setting::serverSsl, u"True"_s}});
    const struct {
        QString server;
        QStringList machinePins;
        QString userPin;
        CheckLevel level;
        // When a machine pin exists for the server, the user's own pins are not used. That gives a
        // warning when the machine pin matches and a fault when it does not. A pin for localhost
        // is accepted, with a warning that the certificate names 127.0.0.1.
        QString finding;
    } cases[] = {
        {u"127.0.0.1:"_s + httpsPort,
         {u"127.0.0.1:%1 %2"_s.arg(httpsPort, fingerprint)},
         other,
         CheckLevel::Warning,
         u"Your own pins of 127.0.0.1:%1 in %2 (%3) are not used"_s.arg(
             httpsPort, testenv::TrustSandbox::userPinsPath(), other)},
        {u"127.0.0.1:"_s + httpsPort,
         {u"127.0.0.1:%1 %2"_s.arg(httpsPort, other)},
         fingerprint,
         CheckLevel::Fault,
         u"are not used"_s},
        {u"localhost:"_s + httpsPort,
         {u"localhost:%1 %2"_s.arg(httpsPort, fingerprint)},
         {},
         CheckLevel::Warning,
         u"The certificate is made for 127.0.0.1, not for localhost."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finding.toStdString());
        QFile::remove(testenv::TrustSandbox::userPinsPath());
        if (!c.userPin.isEmpty())
            platform::addUserPin(c.server.section(u':', 0, 0), httpsPort.toInt(), c.userPin);
        sandbox.writeMachinePins(c.machinePins);
        const CheckRows rows = checkWebServer(c.server);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].level, c.level) << rows[0].finding.toStdString();
        EXPECT_TRUE(rows[0].finding.contains(c.finding)) << rows[0].finding.toStdString();
    }
}

// Every file below the folder with its bytes and time of change.
QStringList snapshot(const QString& folder) {
    // Each entry below the folder, hidden and system ones included, as path, modification time
    // with milliseconds and hex bytes. An entry that cannot be read shows empty bytes, and the
    // sort makes the iteration order irrelevant.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        entries << path + u' ' + it.fileInfo().lastModified().toString(Qt::ISODateWithMs) + u' ' +
                       QString::fromLatin1(bytes.toHex());
    }
    entries.sort();
    return entries;
}

// The built program's check and dry run on a workstation set up as a practice's, with every
// per-user folder of its own: home (with ~/.cups), configuration, runtime and state.
class CheckProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The web server's address comes from the environment; SetUp fails when it is not given.
        web = testenv::service("ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
        for (const char* folder :
             {"common", "home/.cups", "config/orivex", "runtime", "state/orivex", "dexis"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
        // Owner-only, as the XDG base directory rules require of a runtime folder.
        QFile::setPermissions(dir.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An images run can start this program, and it ends at once.
        QFile::link(u"/bin/true"_s, dir.filePath(u"dexis/dexis.exe"_s));
        // Makes FrontDesk this user's CUPS default printer.
        ASSERT_TRUE(testenv::writeFile(dir.filePath(u"home/.cups/lpoptions"_s), "Default FrontDesk\n"));
        ASSERT_TRUE(testenv::writeFile(dir.filePath(u"action.ini"_s),
                                       "[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\n"
                                       "surname=Smith\r\ndob=19800617\r\ngender=M\r\n"));
    }
    QString storePath() const { return dir.filePath(u"config/orivex/registry.json"_s); }
    // Logging on, the web server's address, and the imaging program enabled with its folder. extra
    // is spliced into the same object, so it must begin with ", ".
    void store(const QByteArray& extra) {
        ASSERT_TRUE(testenv::writeFile(
            storePath(), R"({"Software\\Orivex": {"logging_enabled": "True", "server_ip": ")" + web.toUtf8() +
                             R"(", "dexis_enabled": "True", "dexis_program": ")" +
                             dir.filePath(u"dexis/"_s).toUtf8() + "\"" + extra + "}}"));
    }
    // Runs the program; its exit code and standard output.
    std::pair<int, QByteArray> run(const QStringList& arguments, const QMap<QString, QString>& session = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without ORIVEX_REGISTRY the program finds its store under XDG_CONFIG_HOME, the file
        // storePath names.
        env.remove(u"ORIVEX_REGISTRY"_s);
        env.insert(u"HOME"_s, dir.filePath(u"home"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));
        env.insert(u"XDG_STATE_HOME"_s, dir.filePath(u"state"_s));
        env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, dir.filePath(u"common"_s));
        env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // A null value removes the variable and any other value sets it. For example,
        // {"WAYLAND_DISPLAY", QString()} takes it out of the child's environment.
        for (auto it = session.begin(); it != session.end(); ++it) {
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OVCLIENTTOOLS_EXE), arguments);
        // On a timeout the run is killed and the test marked failed, yet the exit code and output
        // are still returned.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the run did not end within 30 s";
        }
        return {process.exitCode(), process.readAllStandardOutput()};
    }
    // A print run of this process holds a switch of the default printer, made from "Cards".
    QString recordSwitch() {
        // The record lists this test process's pid and start ticks as a running print run, with
        // "Cards" as the user's own default. A dry run should take its "default now" from here.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString record = dir.filePath(u"state/orivex/default-printer.json"_s);
        EXPECT_TRUE(testenv::writeFile(
            record,
            QJsonDocument(
                QJsonObject{{u"own"_s, u"Cards"_s},
                            {u"runs"_s, QJsonArray{QJsonObject{
                                            {u"pid"_s, pid},
                                            {u"started"_s, platform::processStartTicks(pid).value_or(0)},
                                            {u"printer"_s, u"Receipts"_s}}}}})
                .toJson()));
        return record;
    }

    QTemporaryDir dir;
    QString web;
};

TEST_F(CheckProgramRun, AFaultFailsTheCheckAndNothingIsChanged) {
    // First a store with no fault: exit 0, and every line starts with ok or warning padded to
    // eight columns.
    store({});
    const QString record = recordSwitch();
    ASSERT_TRUE(testenv::writeFile(dir.filePath(u"print.ini"_s),
                                   "[settings]\r\naction=print\r\ntype=receipt\r\npatient_id=77\r\n"));
    const QStringList before = snapshot(dir.path());
    const auto [clean, cleanText] = run({u"--check"_s});
    EXPECT_EQ(clean, 0) << cleanText.constData();
    for (const QByteArray& line : cleanText.trimmed().split('\n'))
        EXPECT_TRUE(line.startsWith("ok      ") || line.startsWith("warning ")) << line.constData();

    // Sidexis is set up, but its program is not where the setting says.
    store(
        R"(, "receipt_printer": "Receipts", "sirona_enabled": "True", "sirona_program": "/opt/sidexis/sidexis.exe", "sirona_images": ")" +
        dir.filePath(u"dexis/"_s).toUtf8() + "\"");
    // Taken after the store rewrite; everything below must leave the folders exactly like this.
    const QStringList set = snapshot(dir.path());
    const auto [faulty, text] = run({u"--check"_s});
    EXPECT_EQ(faulty, 1);
    EXPECT_TRUE(
        text.contains("\nfault   imaging sirona program: the program /opt/sidexis/sidexis.exe does not "
                      "exist"))
        << text.constData();
    const auto [jsonStatus, json] = run({u"--check"_s, u"--json"_s});
    EXPECT_EQ(jsonStatus, 1);
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(document.value(u"faults"_s).toInt(), 1);
    const QJsonArray checks = document.value(u"checks"_s).toArray();
    // One JSON entry per text line: the newlines of the trimmed text plus one.
    EXPECT_EQ(checks.size(), text.trimmed().count('\n') + 1);
    QStringList faults;
    for (const QJsonValue& row : checks) {
        if (row.toObject().value(u"level"_s).toString() == u"fault"_s)
            faults << row.toObject().value(u"check"_s).toString();
    }
    EXPECT_EQ(faults, QStringList{u"imaging sirona program"_s});

    const auto [dry, plan] = run({u"--dry-run"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(dry, 0);
    // The dry run names the configured program even though it is missing, and still exits 0.
    EXPECT_TRUE(plan.contains("\"/opt/sidexis/sidexis.exe\"\n")) << plan.constData();
    EXPECT_TRUE(
        plan.contains(QByteArray("\n  write file \"" + dir.filePath(u"dexis/InfoFile.txt"_s).toUtf8())))
        << plan.constData();
    // The user's own default is read from the switch record of the run that holds one.
    const auto [dryPrint, printPlan] = run({u"--dry-run"_s, u"-x"_s, dir.filePath(u"print.ini"_s)});
    EXPECT_EQ(dryPrint, 0) << printPlan.constData();
    // "Cards" comes from the own field of the switch record, not from lpoptions.
    EXPECT_TRUE(printPlan.contains("(the default now is \"Cards\")")) << printPlan.constData();

    // No setting, log, hand-over file, printer record or lock, runtime file or dialog came of any
    // of it, in any of the user's folders.
    EXPECT_EQ(snapshot(dir.path()), set);
    // Only the counts are compared with the first snapshot, since the store's bytes changed in
    // between.
    EXPECT_EQ(before.size(), set.size());

    // A print run holding the record's lock does not hold the dry run up.
    {
        // Holds the record's lock the way a print run would; the dry run must read past it within
        // 10 s.
        const platform::FileLock held(record + u".lock"_s);
        ASSERT_TRUE(held.locked());
        QElapsedTimer took;
        took.start();
        const auto [status, again] = run({u"--dry-run"_s, u"-x"_s, dir.filePath(u"print.ini"_s)});
        EXPECT_EQ(status, 0);
        EXPECT_LT(took.elapsed(), 10000);
    }

    // As the value of an option it is no mode: the images action runs as always.
    store({});
    // "--check" is taken as the value of -c, so this is an ordinary images run: exit 0, nothing
    // printed, and the hand-over file written.
    const auto [normal, nothing] = run({u"-c"_s, u"--check"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(normal, 0);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(u"dexis/InfoFile.txt"_s)));
}

TEST_F(CheckProgramRun, ADryRunWithoutActionFileIsRefused) {
    store({});
    for (const QStringList& arguments :
         {QStringList{u"--dry-run"_s}, QStringList{u"--check"_s, u"--dry-run"_s}}) {
        // Exit code 2 and no output, whether or not --check comes first.
        const auto [status, text] = run(arguments);
        EXPECT_EQ(status, 2);
        EXPECT_TRUE(text.isEmpty());
    }
}

// Where the real run would stop, the dry run says why and exits with 1; it never shows a box.
TEST_F(CheckProgramRun, ADryRunThatWouldStopShowsNoDialogAndExitsWithOne) {
    // A folder at the action file's path, so the action file cannot be read as a file.
    QDir().mkpath(dir.filePath(u"folder.ini"_s));
    const struct {
        QByteArray store;
        QString action;
        QByteArray line;
    } cases[] = {
        {R"({"Software\\Orivex": {"server_ip": ")", dir.filePath(u"action.ini"_s),
         "error, the run would stop here: "},
        {R"({"Software\\Orivex": {}})", dir.filePath(u"folder.ini"_s),
         "the action file cannot be read (it is a folder); the run would find no action in it and do "
         "nothing"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testenv::writeFile(storePath(), c.store));
        const auto [status, text] = run({u"--dry-run"_s, u"-x"_s, c.action});
        EXPECT_EQ(status, 1) << text.constData();
        EXPECT_TRUE(text.contains(c.line)) << text.constData();
        // No dialog was shown, and the damaged store is read without being rewritten.
        EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
        // A damaged store is left as it was.
        QFile stored(storePath());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), c.store);
    }
}

TEST_F(CheckProgramRun, TheCheckAndTheDryRunTogether) {
    store({});
    // Check rows first, then a blank line, then the dry run.
    const auto [status, text] = run({u"--check"_s, u"--dry-run"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(status, 0) << text.constData();
    EXPECT_TRUE(text.startsWith("ok      settings store: ")) << text.constData();
    EXPECT_TRUE(text.contains("\n\ndry run of the action file ")) << text.constData();
    const auto [jsonStatus, json] =
        run({u"--check"_s, u"--json"_s, u"--dry-run"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(jsonStatus, 0);
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(document.value(u"faults"_s).toInt(), 0);
    const QJsonObject dry = document.value(u"dryRun"_s).toObject();
    // The default of true makes a missing "fails" key fail the test, so the key must be present
    // and false.
    EXPECT_FALSE(dry.value(u"fails"_s).toBool(true));
    EXPECT_TRUE(
        dry.value(u"lines"_s).toArray().first().toString().startsWith(u"dry run of the action file"_s));
    // A fault in the check fails the two together.
    store(R"(, "sirona_enabled": "True", "sirona_program": "/opt/sidexis/sidexis.exe")");
    // A fault found by the check gives exit 1, although the dry run itself would succeed.
    EXPECT_EQ(run({u"--check"_s, u"--dry-run"_s, u"-x"_s, dir.filePath(u"action.ini"_s)}).first, 1);
}

// An X server that takes the connection and never answers: the check waits its bound once,
// not once for the hand-overs and again for the windows.
TEST_F(CheckProgramRun, AnXDisplayThatDoesNotAnswerIsWaitedForOnce) {
    store(R"(, "digora_enabled": "True", "owandy_enabled": "True")");
    // Listening, never accepting: the connection waits in the backlog, Xlib for its answer.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    // X display N listens on TCP port 6000 + N, so display 90 is port 6090. Ports are tried upward
    // until one binds, giving up after 150.
    int number = 90;
    for (;; ++number) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(6000 + number));
        if (::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        ASSERT_LT(number, 150) << "no free port for the silent X display";
    }
    ASSERT_EQ(::listen(silent, 4), 0);
    const QString display = u"127.0.0.1:%1"_s.arg(number);
    QElapsedTimer took;
    took.start();
    // With Wayland and the platform override removed, the silent X display is the only one left to
    // try.
    const auto [status, text] = run({u"--check"_s}, {{u"DISPLAY"_s, display},
                                                     {u"WAYLAND_DISPLAY"_s, QString()},
                                                     {u"WAYLAND_SOCKET"_s, QString()},
                                                     {u"QT_QPA_PLATFORM"_s, QString()}});
    // One 3 s wait fits under 5.5 s; a second wait for the window rows would push it past 6 s.
    EXPECT_LT(took.elapsed(), 5500) << "the X display's 3 s bound was waited for more than once";
    EXPECT_EQ(status, 1);
    const QString output = QString::fromUtf8(text);
    for (const QString& row :
         {u"fault   imaging digora clipboard: the clipboard text needs an X display, and the X display "
          u"\"%1\" does not answer."_s,
          u"fault   display: OVClientTools cannot open a window: no display can be used (the X display "
          u"\"%1\" does not answer; WAYLAND_DISPLAY is not set)."_s})
        EXPECT_TRUE(output.contains(row.arg(display))) << output.toStdString();
}

} // namespace
} // namespace clienttools
