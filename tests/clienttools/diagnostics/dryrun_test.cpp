// The dry run of an action file against what the real run of the same file then does: for every
// imaging bridge the files it writes (paths and bytes), the program it starts (the arguments
// the program receives), the clipboard text, the window message and the memo lines; for a
// print the printer switch, the page set-up and the page address.
#include "app/dryrun.h"
#include "app/run.h"
#include "imaging/launcher.h"
#include "printing/printrules.h"
#include "settings/settings.h"

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"
#include "platform/shellopen.h"
#include "platform/userstore.h"
#include "platform/windowtext.h"

#include "recorder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

// The run without its window; what it showed is read back.
class ObservedRun : public ClientToolsRun {
public:
    using ClientToolsRun::ClientToolsRun;
    // Reads back the memo the run wrote; the dry-run test skips its first three lines and compares
    // the rest with the dry run's memo lines.
    QStringList memo() const { return memoLines; }
    // Returns the page address the run computed, read back after FormCreate for comparison with
    // the dry run's "page address" line.
    QString page() const { return printAddress; }
};

// Stands in for the platform window-text service: it records each call as the dry run would
// describe it, and shows nothing on screen.
class RecordingWindowText final : public platform::WindowText {
public:
    // Reports every call as Named, so the run continues as if a window of that class was found.
    platform::WindowTextResult setWindowTextByClass(const QString& windowClass,
                                                    const QString& text) override {
        // Uses the same describeWindowText wording as the dry run, so the recorded lines can be
        // compared with the dry run's lines as text.
        lines << describeWindowText(windowClass, text);
        return platform::WindowTextResult::Named;
    }
    QStringList lines;
};

// The lines of the dry run below its "system" heading, without their indent.
QStringList systemLines(const QStringList& lines) {
    QStringList result;
    bool inSystem = false;
    for (const QString& line : lines) {
        if (line.startsWith(u"system "_s))
            inSystem = true;
        else if (inSystem)
            result << line.mid(2);
    }
    return result;
}

// Each test gets a fresh temporary folder. Dialogs are scripted with no answers and log to
// dialogs.log there, so that file exists only if a dialog was shown. The clock is fixed and the
// recorder's log path is passed through the environment.
class DryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
        platform::setClock(platform::makeFixedClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))));
        qputenv("ORIVEX_RECORDER_LOG", QFile::encodeName(dir.filePath(u"recorder.log"_s)));
    }
    void TearDown() override {
        platform::setShellOpen(nullptr);
        platform::setClipboard(nullptr);
        platform::setWindowText(nullptr);
        platform::setUserStore(nullptr);
        platform::setPrinters(nullptr);
        platform::setDialogs(nullptr);
        platform::setClock(nullptr);
        qunsetenv("ORIVEX_RECORDER_LOG");
    }
    // Every call writes the same action.ini, so each case overwrites the previous one. The
    // "[settings]" section heading and CRLF endings are added here.
    QString actionFile(const QByteArray& settings) {
        const QString path = dir.filePath(u"action.ini"_s);
        EXPECT_TRUE(testenv::writeFile(path, "[settings]\r\n" + settings));
        return path;
    }

    QTemporaryDir dir;
};

// The forenames hold non-ASCII bytes and the surname an apostrophe, so the described file bytes
// and argument text must carry these values through escaping unchanged.
const QByteArray kPatient =
    "action=images\r\npatient_id=77\r\nforenames=Zo\xc3\xab Ann\r\nsurname=O'Brien\r\n"
    "dob=19800617\r\ngender=F\r\ntitle=Ms\r\n";

// Loops over every launcher system, each with its own temporary program and images folders. For
// each one, the dry run is checked for side effects and its "system" lines are then compared with
// what the real run did.
TEST_F(DryRunTest, EveryBridgeDoesWhatItsDryRunSaid) {
    int started = 0;
    for (const LauncherSystem& system : launcherSystems()) {
        const QString shortKey = QString::fromUtf16(system.shortKey);
        SCOPED_TRACE(shortKey.toStdString());
        QTemporaryDir place;
        const QString prog = place.filePath(u"prog/"_s);
        const QString img = place.filePath(u"img/"_s);
        QDir().mkpath(prog);
        QDir().mkpath(img);
        const QString enable = QString::fromUtf16(system.enableSetting);
        // The enable setting's name, minus its suffix, is the prefix the program and images
        // setting names are built on.
        const QString prefix = enable.chopped(setting::enabledSuffix.size());
        QJsonObject values{{enable, u"True"_s},
                           {prefix + setting::programSuffix, prog},
                           {prefix + setting::imagesSuffix, img},
                           {setting::dicomIdpad, u"8"_s},
                           {setting::digoraNameformat, u"2"_s}};
        // These two hold the program file itself.
        if (prefix == u"romexis"_s || prefix == u"acteon"_s)
            values.insert(QString(prefix + setting::programSuffix), QString(prog + u"Patient Link.exe"_s));
        // The store holds only this system's settings. The dicom id pad and digora name format
        // apply only to the bridges that read them.
        platform::setUserStore(platform::makeMemoryStore({{kSettingsKey, values}}));
        // The detached shell open returns without waiting for the started program, so the recorder
        // log is polled below.
        platform::setShellOpen(platform::makeDetachedShellOpen());
        platform::setClipboard(std::make_unique<platform::MemoryClipboard>());
        auto windows = std::make_unique<RecordingWindowText>();
        // This pointer is taken before ownership moves to the platform. It stays valid until
        // TearDown replaces the window-text service.
        const QStringList* windowLines = &windows->lines;
        platform::setWindowText(std::move(windows));
        // Deleting the log clears entries from the previous system. It also lets the check after
        // the dry run prove that the dry run started nothing.
        QFile::remove(dir.filePath(u"recorder.log"_s));
        const QString action = actionFile(kPatient);

        // The imaging programs stand in as the recorder, each where its bridge starts it.
        int programs = 0;
        // The plan is the same one the run follows. Each program it would start becomes a symlink
        // to the argument recorder, so a real start appends its arguments to recorder.log.
        for (const HandoverStep& each : buildHandover(system, readPatientFields(action, shortKey))) {
            if (const auto* start = std::get_if<step::StartProgram>(&each)) {
                ASSERT_TRUE(QFile::link(QStringLiteral(ARGVRECORDER_EXE), start->file));
                ++programs;
                ++started;
            }
        }

        // The dry run goes first. Both following checks prove it wrote no image file and started
        // no program.
        const QStringList said = systemLines(dryRun(action, {}).lines);
        EXPECT_TRUE(QDir(img).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_FALSE(QFile::exists(dir.filePath(u"recorder.log"_s)));

        // The "-x" argument and the action file make FormCreate carry out the action and then ask
        // the process to end. The recording process end reports that request instead of exiting.
        ObservedRun run({u"/opt/OVClientTools"_s, u"-x"_s, action});
        run.FormCreate();
        EXPECT_TRUE(platform::processEnd().ended());
        std::vector<RecordedStart> starts;
        // Waits up to ten seconds for one log entry per started program, because the starts are
        // detached.
        if (programs > 0) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return int((starts = readRecorderLog(dir.filePath(u"recorder.log"_s))).size()) ==
                           programs;
                },
                10000));
        }

        // What the run did, in the order the bridges do it.
        QStringList done;
        // NoSymLinks leaves out the recorder links planted in place of the programs. Hidden and
        // Subdirectories catch every file a bridge wrote anywhere under the temporary folder.
        QDirIterator files(place.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            done << describeFile(file.fileName(), file.readAll());
        }
        for (const RecordedStart& start : starts)
            done << describeStart({start.program, start.arguments});
        for (const QString& line : run.memo().mid(3)) // the first three are the arguments
            done << u"memo line "_s + quotedText(line);
        if (const QString text = platform::clipboard().text(); !text.isEmpty())
            done << describeClipboard(text);
        done << *windowLines;
        // Uses the dry run's own wording for an empty plan, so a bridge that does nothing still
        // compares equal.
        if (done.isEmpty())
            done << u"hands nothing over"_s;
        // Both sides are joined into one string, so a mismatch prints both full descriptions.
        EXPECT_EQ(said.join(u'\n').toStdString(), done.join(u'\n').toStdString());
        // The dialogs log must still be missing, which means the real run showed no dialog.
        EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
    }
    // All but Dexis Integrator, Digora, ApexNRG and Owandy start a program.
    EXPECT_EQ(started, 22);
}

// The default printer is a field that setDefaultPrinter overwrites, so the test can see the run
// switch it and switch it back. Every printer reports A6 paper.
class SwitchingPrinters final : public platform::Printers {
public:
    QStringList names() override { return {u"Front Desk"_s, u"Receipts"_s}; }
    QString defaultPrinter() override { return current; }
    void setDefaultPrinter(const QString& name) override { current = name; }
    std::optional<QPageSize> defaultMedia(const QString&) override { return QPageSize(QPageSize::A6); }
    QString current = u"Front Desk"_s;
};

// Receipts go to "Receipts" while "Front Desk" is the default. The stored page set-up gives values
// that the dry run must leave untouched and the run then replaces.
TEST_F(DryRunTest, APrintDoesWhatItsDryRunSaid) {
    const QJsonObject settings{{setting::receiptPrinter, u"Receipts"_s},
                               {setting::receiptType, u"Dedicated"_s},
                               {setting::serverIp, u"practice.example:8443"_s},
                               {setting::serverSsl, u"True"_s}};
    const QJsonObject pageSetup{{u"header"_s, u"&w&bPage &p"_s}, {u"margin_top"_s, u"0.5"_s}};
    const QJsonObject before{{kSettingsKey, settings}, {platform::kPageSetupKey, pageSetup}};
    platform::setUserStore(platform::makeMemoryStore(before));
    auto printers = std::make_unique<SwitchingPrinters>();
    // Kept after ownership moves to the platform, so the test can read the current default at each
    // step.
    const SwitchingPrinters* cups = printers.get();
    platform::setPrinters(std::move(printers));
    platform::resetPrinterSelection();
    const QString action = actionFile("action=print\r\ntype=receipt\r\npatient_id=77\r\n");

    // The dry run must leave both the default printer and the stored top margin as they were.
    const QStringList said = dryRun(action, {}).lines;
    EXPECT_EQ(cups->current, u"Front Desk"_s);
    EXPECT_EQ(platform::userStore().openKey(platform::kPageSetupKey, false)->readString(u"margin_top"_s),
              u"0.5"_s);
    // Of the six lines, indices 2 to 5 hold the printer switch, the page set-up, the paper and the
    // page address.
    ASSERT_EQ(said.size(), 6) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.at(2),
              u"printer switch: \"Receipts\" becomes the default printer for this print (the default "
              u"now is \"Front Desk\"); DONE puts the default back"_s);
    EXPECT_EQ(said.at(4), u"paper: A6 (105 x 148 mm)"_s);

    ObservedRun run({u"/opt/OVClientTools"_s, u"-x"_s, action});
    run.FormCreate();
    EXPECT_EQ(cups->current, u"Receipts"_s);
    // The expected set-up line is built from the values the run actually stored for each name
    // pageSetupWrites lists for "Dedicated", so the dry run must predict exactly what gets
    // written.
    const auto key = platform::userStore().openKey(platform::kPageSetupKey, false);
    QStringList written;
    for (const auto& [name, value] : pageSetupWrites(u"Dedicated"_s))
        written << name + u" = "_s + quotedText(key->readString(name));
    EXPECT_EQ(said.at(3), u"page set-up (print type \"Dedicated\"): "_s + written.join(u", "_s) +
                              u"; DONE puts the values back"_s);
    EXPECT_EQ(said.at(5), u"page address: "_s + quotedText(run.page()));
    // With SSL on the address is https, built from the server setting, the patient id 77 and the
    // print type.
    EXPECT_EQ(run.page(), u"https://practice.example:8443/orivex_docs/store/77/receipt.html"_s);
    // resetProgram puts the earlier default printer back, matching the dry run's "DONE puts the
    // default back".
    run.resetProgram();
    EXPECT_EQ(cups->current, u"Front Desk"_s);
}

// Three failures: a configured printer that is not in names(), no printer for the type together
// with no default printer, and a dicom id pad that is not an integer. Each must set fails and give
// the quoted line. The third line keeps its two-space indent because it sits under the system
// heading.
TEST_F(DryRunTest, ARunThatWouldFailSaysWhereAndWhy) {
    const struct {
        QJsonObject settings;
        QByteArray action;
        QString line;
    } cases[] = {
        {{{setting::apptcardPrinter, u"Gone"_s}},
         "action=print\r\ntype=apptcard\r\npatient_id=5\r\n",
         u"printer switch: refused. The printer \"Gone\" set for appointment cards is not installed on this "
         u"computer, so nothing would be printed; choose an installed printer on the Printers page."_s},
        {{},
         "action=print\r\ntype=receipt\r\npatient_id=5\r\n",
         u"printer switch: none (no printer is set for this type), and the user has no default printer: the "
         u"print would stop with \"There is no default printer.\""_s},
        {{{u"dicom_enabled"_s, u"True"_s}, {setting::dicomIdpad, u"ten"_s}},
         kPatient,
         u"  error, nothing is handed over: 'ten' is not a valid integer value"_s},
    };
    auto printers = std::make_unique<SwitchingPrinters>();
    // Clearing the field makes defaultPrinter() return an empty string for every case.
    printers->current.clear(); // the user has no default printer
    platform::setPrinters(std::move(printers));
    for (const auto& c : cases) {
        platform::setUserStore(platform::makeMemoryStore({{kSettingsKey, c.settings}}));
        const DryRun result = dryRun(actionFile(c.action), {});
        EXPECT_TRUE(result.fails);
        EXPECT_TRUE(result.lines.contains(c.line)) << result.lines.join(u'\n').toStdString();
    }
}

TEST(DryRunText, BytesAndTextsAreShownEscaped) {
    // The length 13 is given because the literal contains NUL bytes. NUL, control bytes, 0x7f and
    // bytes above it become \x escapes, CR and LF become \r and \n, the quote and backslash are
    // escaped, and printable ASCII such as '~' passes through.
    EXPECT_EQ(quotedBytes(QByteArray("\x1f\x00U\x00Zo\xeb\"\\\r\n~\x7f", 13)),
              u"\"\\x1f\\x00U\\x00Zo\\xeb\\\"\\\\\\r\\n~\\x7f\""_s)
        << quotedBytes(QByteArray("\x1f\x00U\x00Zo\xeb\"\\\r\n~\x7f", 13)).toStdString();
    // Non-ASCII letters pass through unchanged, tab becomes \t and U+0001 becomes \x01.
    EXPECT_EQ(quotedText(u"Zoë \"A\\B\"\t\x01"_s), u"\"Zoë \\\"A\\\\B\\\"\\t\\x01\""_s);
}

} // namespace
} // namespace clienttools
