// The hand-over bridges carried out: in this process against a recording shell, and the built
// program run for an images action as the practice system starts it.
#include "imaging/bridges.h"
#include "imaging/launcher.h"

#include "platform/error.h"
#include "platform/shellopen.h"

#include "linkwindowprocess.h"
#include "programrun.h"
#include "recorder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace Qt::StringLiterals;
using clienttools::HandoverPlan;
using clienttools::PatientFields;

using BridgeFunction = HandoverPlan (*)(const PatientFields&, const platform::StoreKey&);

const PatientFields kSmith{u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, {}};

// Every bridge that writes a file, with the settings that name its folder.
const struct {
    const char* name;
    BridgeFunction bridge;
    QStringList folderSettings;
} kFileBridges[] = {
    {"Scanora", clienttools::LoadScanora, {u"scanora_images"_s, u"scanora_program"_s}},
    {"Cliniview", clienttools::LoadCliniview, {u"cliniview_images"_s, u"cliniview_program"_s}},
    {"iCat Registration", clienttools::LoadICatRegistration, {u"icat_images"_s, u"icat_program"_s}},
    {"iCatViewer", clienttools::LoadICatViewer, {u"icatview_images"_s, u"icatview_program"_s}},
    {"Dexis", clienttools::LoadDexis, {u"dexis_program"_s}},
    {"Dexis Integrator", clienttools::LoadIntegrator, {u"integrator_program"_s}},
    {"DBSWin", clienttools::LoadDBSWin, {u"dbswin_images"_s, u"dbswin_program"_s}},
    {"EasyDent", clienttools::LoadEasyDent, {u"easydent_program"_s}},
    {"EzDent-i", clienttools::LoadEzDenti, {u"ezdenti_program"_s}},
    {"Sidexis", clienttools::LoadSidexis, {u"sirona_images"_s, u"sirona_program"_s}},
};

platform::StoreKey foldersAt(const QString& folder, const QStringList& names) {
    QJsonObject values;
    for (const QString& name : names)
        values.insert(name, folder);
    return {u"Software\\Orivex"_s, values};
}

class HandoverRun : public ::testing::Test {
protected:
    void SetUp() override {
        auto recording = std::make_unique<platform::RecordingShellOpen>();
        shell = recording.get();
        platform::setShellOpen(std::move(recording));
    }
    QTemporaryDir dir;
    platform::RecordingShellOpen* shell = nullptr;
};

TEST_F(HandoverRun, AMissingFolderStopsTheHandoverBeforeTheProgramStarts) {
    const QString missing = dir.filePath(u"not-connected/"_s);
    for (const auto& c : kFileBridges) {
        SCOPED_TRACE(c.name);
        const HandoverPlan plan = c.bridge(kSmith, foldersAt(missing, c.folderSettings));
        EXPECT_THROW(clienttools::carryOutHandover(plan, {}), platform::Error);
        EXPECT_TRUE(shell->calls.empty());
        EXPECT_FALSE(QDir(missing).exists());
    }
}

TEST_F(HandoverRun, ASecondRunLeavesOnlyTheSecondPatientInTheFile) {
    const QString folder = dir.path() + u'/';
    const PatientFields longer{
        u"123456"_s, u"Maximilian Alexander"_s, u"Featherstonehaugh-Smythe"_s, u"19451231"_s, u"F"_s, {}};
    for (const auto& c : kFileBridges) {
        SCOPED_TRACE(c.name);
        const platform::StoreKey settings = foldersAt(folder, c.folderSettings);
        clienttools::carryOutHandover(c.bridge(longer, settings), {});
        const HandoverPlan second = c.bridge(kSmith, settings);
        clienttools::carryOutHandover(second, {});
        const auto& file = std::get<clienttools::step::WriteFile>(second.front());
        QFile written(file.path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), file.bytes);
    }
}

// --- The built program ---

using HandoverProgramRun = ClientToolsImagesRun;

TEST_F(HandoverProgramRun, SidexisGetsItsMailboxFileAndIsStarted) {
    QDir().mkpath(dir.filePath(u"pdata"_s));
    start(R"("sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + dir.filePath(u"pdata/"_s).toUtf8() + "\"");
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return !(starts = readRecorderLog(recorderLog())).empty(); }, 10000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].arguments.isEmpty());

    const QByteArray mailbox = readFile(u"pdata/sidexis.sdx"_s);
    const qsizetype computer = QHostInfo::localHostName().toLatin1().size();
    ASSERT_EQ(mailbox.size(), 32 + 36 + 53 + computer);
    EXPECT_EQ(mailbox.left(3), QByteArray("\x20\x00U", 3));
    EXPECT_EQ(mailbox.mid(32, 3), QByteArray("\x24\x00N", 3));
    EXPECT_EQ(mailbox.mid(68, 3), QByteArray(1, char(53 + computer)) + QByteArray("\x00"
                                                                                  "A",
                                                                                  2));
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty());
}

TEST_F(HandoverProgramRun, AMissingMailboxFolderIsShownAndNothingStarts) {
    const QString missing = dir.filePath(u"not-connected/"_s);
    start(R"("sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + missing.toUtf8() + "\"");
    (void)QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, 20000);
    const QByteArray mailbox = missing.toUtf8() + "sidexis.sdx";
    EXPECT_TRUE(readFile(u"dialogs.log"_s).contains(mailbox)) << readFile(u"dialogs.log"_s).constData();
    // The program stays open for the user.
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_TRUE(readRecorderLog(recorderLog()).empty());
}

TEST_F(HandoverProgramRun, InLoadThemAllAMissingFolderLeavesTheLaterSystemsUnloaded) {
    QDir().mkpath(dir.filePath(u"pdata"_s));
    const QString missing = dir.filePath(u"not-connected/"_s);
    start(R"("imaging_autoload": "True", "dexis_enabled": "True", "dexis_program": ")" + missing.toUtf8() +
          R"(", "sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + dir.filePath(u"pdata/"_s).toUtf8() + "\"");
    (void)QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, 20000);
    const QByteArray infoFile = missing.toUtf8() + "InfoFile.txt";
    EXPECT_TRUE(readFile(u"dialogs.log"_s).contains(infoFile)) << readFile(u"dialogs.log"_s).constData();
    EXPECT_EQ(process.state(), QProcess::Running);
    // Sidexis comes after Dexis and is neither handed its mailbox nor started.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"pdata/sidexis.sdx"_s)));
    EXPECT_TRUE(readRecorderLog(recorderLog()).empty());
}

// Two members of staff share a workstation and hand patients over in turn into one imaging
// folder the practice made writable for their group; the shared log is not writable for
// either of them yet. Each replaces the other's file with exactly the bytes of the patient,
// and the log that cannot be written is told once and stops nothing.
class TwoUsersHandover : public ::testing::Test {
protected:
    static constexpr uid_t kGroup = 64000;
    static constexpr uid_t kUsers[2] = {64001, 64002};

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "handing over as two other users needs root, to run the program under their "
                            "user ids; run the suite as root (as ./dev test in CI does) to include this test";
        ASSERT_TRUE(base.isValid());
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        // The build tree may lie where others cannot go: each user runs a copy.
        program = base.filePath(u"OVClientTools"_s);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVCLIENTTOOLS_EXE), program));
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
        QDir().mkpath(base.filePath(u"common"_s)); // the shared log's folder, root's alone
        ASSERT_TRUE(QDir().mkpath(shared()));
        ASSERT_EQ(::chown(QFile::encodeName(shared()).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared()).constData(), 0775), 0); // group-writable, not setgid
    }

    QString shared() const { return base.filePath(u"imaging"_s); }
    QString home(int user) const { return base.filePath(u"home-%1"_s.arg(kUsers[user])); }

    // The user's images action for the patient, run as the user; the run's exit code.
    int handOver(int user, const PatientFields& patient) {
        const QString dir = home(user);
        for (const char* sub : {"", "/run", "/tmp"})
            QDir().mkpath(dir + QLatin1String(sub));
        writeText(dir + u"/registry.json"_s,
                  R"({"Software\\Orivex": {"logging_enabled": "True", "integrator_enabled": "True", )"
                  R"("integrator_program": ")" +
                      shared().toUtf8() + R"(/"}})");
        writeText(dir + u"/action.ini"_s, "[settings]\r\naction=images\r\npatient_id=" + patient.id.toUtf8() +
                                              "\r\nforenames=" + patient.forenames.toUtf8() + "\r\nsurname=" +
                                              patient.surname.toUtf8() + "\r\ndob=" + patient.dob.toUtf8() +
                                              "\r\ngender=" + patient.gender.toUtf8() + "\r\n");
        for (const QString& path : QStringList{dir, dir + u"/run"_s, dir + u"/tmp"_s,
                                               dir + u"/registry.json"_s, dir + u"/action.ini"_s})
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kUsers[user], kUsers[user]), 0);
        QFile::setPermissions(dir + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(dir + u"/dialogs.log"_s);

        QProcessEnvironment env;
        env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        env.insert(u"HOME"_s, dir);
        env.insert(u"LANG"_s, u"C.UTF-8"_s);
        env.insert(u"TMPDIR"_s, dir + u"/tmp"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, dir + u"/run"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ORIVEX_REGISTRY"_s, dir + u"/registry.json"_s);
        env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, base.filePath(u"common"_s));
        env.insert(u"ORIVEX_DIALOG_LOG"_s, dir + u"/dialogs.log"_s);
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"ASAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s, u"LSAN_OPTIONS"_s})
            if (system.contains(name))
                env.insert(name, system.value(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        const uid_t uid = kUsers[user];
        process.setChildProcessModifier([uid] {
            const gid_t group = kGroup;
            if (::setgroups(1, &group) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {u"-x"_s, dir + u"/action.ini"_s});
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the run as " << uid << " did not end";
        }
        return process.exitCode();
    }

    static void writeText(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir base{QDir::tempPath() + u"/orivex-two-users-XXXXXX"_s};
    QString program;
};

TEST_F(TwoUsersHandover, EachReplacesTheOthersFileAndTheUnwritableLogStopsNothing) {
    const PatientFields white{u"1001"_s, u"Daniel"_s, u"White"_s, u"19450822"_s, u"M"_s, {}};
    const platform::StoreKey settings = foldersAt(shared() + u'/', {u"integrator_program"_s});
    const QString file = shared() + u"/patinfo.txt"_s;
    const struct {
        int user;
        const PatientFields& patient;
    } turns[] = {{0, kSmith}, {1, white}, {0, white}, {1, kSmith}};
    for (const auto& turn : turns) {
        const uid_t uid = kUsers[turn.user];
        SCOPED_TRACE(uid);
        EXPECT_EQ(handOver(turn.user, turn.patient), 0);
        const HandoverPlan plan = clienttools::LoadIntegrator(turn.patient, settings);
        const auto& expected = std::get<clienttools::step::WriteFile>(plan.front());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, uid);
        EXPECT_EQ(info.st_gid, kGroup);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        EXPECT_EQ(QDir(shared()).entryList(QDir::Files | QDir::Hidden), QStringList{u"patinfo.txt"_s});

        // Told once, and the run's lines are in the user's own log.
        const QStringList told =
            testenv::fileLines(home(turn.user) + u"/dialogs.log"_s, testenv::LineEnd::Lf);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(told.at(0).startsWith(u"Cannot open the log "_s +
                                          base.filePath(u"common/clienttools.log"_s) +
                                          u": Permission denied"_s))
            << told.at(0).toStdString();
        const QStringList own = testenv::fileLines(
            home(turn.user) + u"/.local/state/orivex/clienttools.log"_s, testenv::LineEnd::CrLf);
        EXPECT_FALSE(own.filter(u": Start loading imaging integrator"_s).isEmpty())
            << own.join(u'|').toStdString();
    }
}

// The Owandy runs share the test X server's one link-window class.
class OwandyRun : public HandoverProgramRun {
protected:
    void SetUp() override { display = testenv::service("ORIVEX_TEST_DISPLAY", "Xvfb"); }
    QProcessEnvironment onDisplay() const {
        QProcessEnvironment env;
        env.insert(u"DISPLAY"_s, display);
        return env;
    }
    QString display;
};

TEST_F(OwandyRun, NoLinkWindowIsToldAndTheProgramStillEnds) {
    if (display.isEmpty())
        return;
    start(R"("owandy_enabled": "True")", onDisplay());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(readFile(u"dialogs.log"_s), "No Window Found\n");
}

TEST_F(OwandyRun, TheRunningLinkWindowGetsThePatient) {
    if (display.isEmpty())
        return;
    LinkWindowProcess owandy(display);
    ASSERT_TRUE(owandy.started());
    start(R"("owandy_enabled": "True")", onDisplay());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty());
    const QStringList records = owandy.waitForRecords(2);
    EXPECT_TRUE(records.contains(u"1 _NET_WM_NAME UTF8_STRING /P:77,Smith,John,,17-06-1980"_s))
        << records.join(u'\n').toStdString();
    EXPECT_TRUE(records.contains(u"1 WM_NAME STRING /P:77,Smith,John,,17-06-1980"_s));
}

// Under Wayland the link window of a program under Wine lives on XWayland's display.
TEST_F(HandoverProgramRun, UnderWaylandTheLinkWindowOnXWaylandGetsThePatient) {
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    ORIVEX_REQUIRE_SERVICE(xwayland, "ORIVEX_TEST_XWAYLAND_DISPLAY", "weston's XWayland");
    LinkWindowProcess owandy(xwayland);
    ASSERT_TRUE(owandy.started());
    QProcessEnvironment session;
    session.insert(u"DISPLAY"_s, xwayland);
    session.insert(u"WAYLAND_DISPLAY"_s, wayland);
    // No platform asked for: the program chooses its own, as from the desktop.
    session.insert(u"QT_QPA_PLATFORM"_s, QString());
    start(R"("owandy_enabled": "True")", session);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty()) << readFile(u"dialogs.log"_s).constData();
    const QStringList records = owandy.waitForRecords(2);
    EXPECT_TRUE(records.contains(u"1 _NET_WM_NAME UTF8_STRING /P:77,Smith,John,,17-06-1980"_s))
        << records.join(u'\n').toStdString();
}

} // namespace
