// The hand-over bridges carried out: in this process against a recording shell, and the built
// program run for an images action as the practice system starts it.
#include "imaging/bridges.h"
#include "imaging/handoverfile.h"
#include "imaging/launcher.h"

#include "platform/error.h"
#include "platform/safefile.h"
#include "platform/shellopen.h"

#include "linkwindowprocess.h"
#include "programrun.h"
#include "recorder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace Qt::StringLiterals;
using clienttools::HandoverPlan;
using clienttools::PatientFields;

using BridgeFunction = HandoverPlan (*)(const PatientFields&, const platform::StoreKey&);

// Patient used by most runs; the empty last braces leave the sixth field at its default, and the
// link-window tests below expect the title /P:77,Smith,John,,17-06-1980, which matches these
// values with 19800617 written day-month-year.
const PatientFields kSmith{u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, {}};

// Every bridge that writes a file, with the settings that name its folder.
const struct {
    // Passed to SCOPED_TRACE, so a failure inside the loops names the bridge that caused it.
    const char* name;
    BridgeFunction bridge;
    // Setting names that foldersAt points at one folder; some bridges read two settings, others
    // one.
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

// Builds settings in which every listed name maps to the same folder, e.g. {"dexis_program"} and
// "/tmp/x/" give {"dexis_program": "/tmp/x/"}; QJsonObject::insert replaces, so a name listed
// twice keeps one entry.
platform::StoreKey foldersAt(const QString& folder, const QStringList& names) {
    QJsonObject values;
    for (const QString& name : names)
        values.insert(name, folder);
    return {u"Software\\Orivex"_s, values};
}

// Each test gets its own temporary directory and a recording shell-open, so shell->calls shows
// whether a program start was asked for.
class HandoverRun : public ::testing::Test {
protected:
    void SetUp() override {
        auto recording = std::make_unique<platform::RecordingShellOpen>();
        // The raw pointer is taken before the move, because recording is empty once ownership
        // passes to setShellOpen.
        shell = recording.get();
        platform::setShellOpen(std::move(recording));
    }
    // QTemporaryDir deletes the directory and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    platform::RecordingShellOpen* shell = nullptr;
};

TEST_F(HandoverRun, AMissingFolderStopsTheHandoverBeforeTheProgramStarts) {
    // The folder is never created; the trailing slash matches how the other folder settings are
    // given.
    const QString missing = dir.filePath(u"not-connected/"_s);
    for (const auto& c : kFileBridges) {
        SCOPED_TRACE(c.name);
        // Every folder setting of the bridge points at the missing folder, so the write is the
        // step that fails.
        const HandoverPlan plan = c.bridge(kSmith, foldersAt(missing, c.folderSettings));
        // An empty second argument still has to surface the missing folder as platform::Error.
        EXPECT_THROW(clienttools::carryOutHandover(plan, {}), platform::Error);
        // The recording shell is shared by all iterations, so a start asked for by any earlier
        // bridge also fails every later one.
        EXPECT_TRUE(shell->calls.empty());
        // Handing over must not create the missing folder as a side effect.
        EXPECT_FALSE(QDir(missing).exists());
    }
}

// A long patient is written first and a short one second, so a write that did not truncate would
// leave the long tail behind and the comparison would fail.
TEST_F(HandoverRun, ASecondRunLeavesOnlyTheSecondPatientInTheFile) {
    const QString folder = dir.path() + u'/';
    const PatientFields longer{
        u"123456"_s, u"Maximilian Alexander"_s, u"Featherstonehaugh-Smythe"_s, u"19451231"_s, u"F"_s, {}};
    for (const auto& c : kFileBridges) {
        SCOPED_TRACE(c.name);
        const platform::StoreKey settings = foldersAt(folder, c.folderSettings);
        // The first run's plan is thrown away; only its file on disk matters.
        clienttools::carryOutHandover(c.bridge(longer, settings), {});
        const HandoverPlan second = c.bridge(kSmith, settings);
        clienttools::carryOutHandover(second, {});
        // The plan's first step is taken to be the file write; std::get throws
        // std::bad_variant_access if it is not.
        const auto& file = std::get<clienttools::step::WriteFile>(second.front());
        QFile written(file.path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The whole file must equal the second plan's bytes, not just begin with them.
        EXPECT_EQ(written.readAll(), file.bytes);
    }
}

// --- Writing one hand-over file: links, sticky folders and the umask ---

using clienttools::handover::Place;
using clienttools::handover::Way;

// The rule the writer and the workstation check share, from the facts of a folder and what
// stands at the name; the kernel's protections are given, as the test machines run without them.
TEST(HandoverWriteRule, WhatTheWriteMeets) {
    // Plain numbers handed straight to predict through Place, so no such accounts need to exist.
    constexpr uid_t kMe = 64021;
    constexpr uid_t kColleague = 64022;
    // A colleague's file, 0664, in a sticky folder of root's that the group may write.
    Place plain;
    plain.user = kMe;
    plain.folderWritable = true;
    // 03775 is sticky (01000) plus setgid (02000) plus 0775.
    plain.folderMode = S_IFDIR | 03775;
    plain.exists = true;
    // A regular file, rw-rw-r--: group-writable and readable by everyone.
    plain.fileMode = S_IFREG | 0664;
    plain.fileOwner = kColleague;
    plain.fileWritable = true;
    // Copies the baseline and applies one change, so each case differs from plain only in what its
    // lambda sets.
    const auto with = [&plain](const std::function<void(Place&)>& change) {
        Place place = plain;
        change(place);
        return place;
    };
    const struct {
        const char* what;
        Place place;
        // Given as {protected_regular, protected_symlinks}; {} leaves both at zero.
        platform::LinkProtections protections;
        Way way;
        // Empty means any reason passes, since QString::contains of an empty string is true.
        QString said; // part of the reason
    } cases[] = {
        {"a colleague's file, sticky group folder", plain, {}, Way::OverwriteInPlace, {}},
        {"the same with protected_regular 1", plain, {1, 0}, Way::OverwriteInPlace, {}},
        {"the same with protected_regular 2", plain, {2, 0}, Way::Refused, u"fs.protected_regular = 2"_s},
        {"a folder open to all, protected_regular 1",
         with([](Place& p) { p.folderMode = S_IFDIR | 01777; }),
         {1, 0},
         Way::Refused,
         u"fs.protected_regular = 1"_s},
        {"the folder's owner's file",
         with([](Place& p) { p.fileOwner = 0; }),
         {2, 0},
         Way::OverwriteInPlace,
         {}},
        {"my own file", with([](Place& p) { p.fileOwner = kMe; }), {2, 0}, Way::Replace, {}},
        {"my own folder", with([](Place& p) { p.folderOwner = kMe; }), {2, 0}, Way::Replace, {}},
        {"no sticky bit", with([](Place& p) { p.folderMode = S_IFDIR | 02775; }), {2, 0}, Way::Replace, {}},
        {"nothing there yet", with([](Place& p) { p.exists = false; }), {2, 0}, Way::Replace, {}},
        {"a colleague's link",
         with([](Place& p) { p.fileMode = S_IFLNK | 0777; }),
         {},
         Way::Refused,
         u"a symbolic link that 64022 made stands at its name"_s},
        {"a second name of another file",
         with([](Place& p) { p.fileLinks = 2; }),
         {},
         Way::Refused,
         u"not a plain file"_s},
        {"a pipe",
         with([](Place& p) { p.fileMode = S_IFIFO | 0666; }),
         {},
         Way::Refused,
         u"not a plain file"_s},
        {"a file I may not write",
         with([](Place& p) { p.fileWritable = false; }),
         {},
         Way::Refused,
         u"this user may not write it"_s},
        {"readable by all, my umask 027",
         with([](Place& p) { p.umask = 027; }),
         {},
         Way::Refused,
         u"every account may read it"_s},
        {"private to the group, my umask 027",
         with([](Place& p) {
             // Umask 027 withholds every permission from other accounts; a 0660 file grants them
             // nothing, unlike the 0664 baseline that the case above refuses.
             p.umask = 027;
             p.fileMode = S_IFREG | 0660;
         }),
         {},
         Way::OverwriteInPlace,
         {}},
        {"a folder I may not write",
         with([](Place& p) { p.folderWritable = false; }),
         {},
         Way::Refused,
         u"this user cannot make files in the folder /srv/imaging"_s},
        {"a colleague's link on the way",
         with([](Place& p) {
             // A colleague's link in /tmp on the way to the folder. This is the only case with
             // blockedLink set, so the chmod advice check below is skipped for it.
             p.blockedLink = u"/tmp/imaging"_s;
             p.blockedLinkFolder = u"/tmp"_s;
             p.blockedLinkOwner = kColleague;
         }),
         {0, 1},
         Way::Refused,
         u"fs.protected_symlinks = 1"_s},
    };
    // The folder /srv/imaging is the one the refusal reasons are expected to name.
    const QString path = u"/srv/imaging/patinfo.txt"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const clienttools::handover::Prediction prediction =
            clienttools::handover::predict(path, c.place, c.protections);
        // The reason is streamed so that a failure shows the whole text.
        EXPECT_EQ(prediction.way, c.way) << prediction.reason.toStdString();
        EXPECT_TRUE(prediction.reason.contains(c.said)) << prediction.reason.toStdString();
        // Every refusal caused by the file or the folder, rather than by a link on the way, must
        // tell the reader to set the folder to 2775.
        if (c.way == Way::Refused && c.place.blockedLink.isEmpty()) {
            EXPECT_TRUE(prediction.reason.contains(u"chmod 2775 /srv/imaging"_s))
                << prediction.reason.toStdString();
        }
    }
}

// Two members of staff in one folder, the test switching its effective user (it runs as root):
// what a colleague left at the name, a planted link above all, never lets a write reach
// another file, and what the check predicts is what the write meets.
class HandoverWriteAsUsers : public ::testing::Test {
protected:
    // Ids with no accounts behind them; seteuid and chown accept any number when run as root.
    static constexpr gid_t kGroup = 64010;
    static constexpr uid_t kColleague = 64011;
    static constexpr uid_t kMe = 64012;

    void SetUp() override {
        // The whole fixture skips when not run as root, because switching users and chown need
        // root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "writing as two other users needs root; run the suite as root (as ./dev test "
                            "in CI does) to include this test";
        // A fresh QTemporaryDir is private to its owner; 0755 lets the switched users get through
        // it.
        ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(folder()));
        // The folder is owned by root with group kGroup; each test sets its mode through
        // folderMode.
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, kGroup), 0);
        // A member's own file that nobody else may write, where a link could point.
        victim = base.filePath(u"victim.txt"_s);
        ASSERT_TRUE(testenv::writeFile(victim, "mine"));
        ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), kMe, kMe), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
        // A known umask gives the created files predictable modes; the old mask is restored in
        // TearDown.
        oldMask = ::umask(022);
    }
    void TearDown() override {
        // Clears the link-protection values a test set, so the next test starts without them.
        platform::setLinkProtections(std::nullopt);
        ::umask(oldMask);
    }

    QString folder() const { return base.filePath(u"imaging"_s); }
    QString file() const { return folder() + u"/patinfo.txt"_s; }
    // A failing ASSERT here returns only from this helper; the test goes on and reports the
    // failure.
    void folderMode(mode_t mode) const {
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), mode), 0);
    }
    // An unreadable or missing file reads as empty, which never equals the expected contents.
    QByteArray read(const QString& path) const {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Runs the write (of file() unless a path is given) as the user, with the folder's group; the
    // error text, empty when it wrote.
    // The check's prediction is taken as the same user first.
    QString writeAs(uid_t uid, const QByteArray& bytes, Way* predicted = nullptr, QString path = {}) {
        // A default-constructed QString is empty, so file() is used when no path is given.
        if (path.isEmpty())
            path = file();
        // Groups and egid must be set while the effective uid is still root; after seteuid the
        // process could not change them. The egid equals the uid, the same pairing victim's chown
        // uses.
        const gid_t group = kGroup;
        EXPECT_EQ(::setgroups(1, &group), 0);
        EXPECT_EQ(::setegid(uid), 0);
        EXPECT_EQ(::seteuid(uid), 0);
        QString error;
        if (predicted)
            *predicted = clienttools::handover::predictWrite(path).way;
        // The error is caught rather than propagated, so the ids are always restored below.
        try {
            clienttools::handover::writeFile(path, bytes);
        } catch (const platform::Error& e) {
            error = e.message();
        }
        // Root comes back first: setegid(0) and setgroups need the privilege that seteuid(0)
        // restores.
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
        EXPECT_EQ(::setgroups(0, nullptr), 0);
        return error;
    }

    // The XXXXXX in the template is replaced with a unique suffix.
    QTemporaryDir base{QDir::tempPath() + u"/orivex-write-XXXXXX"_s};
    QString victim;
    // Used by TearDown even when SetUp skipped before saving the mask.
    mode_t oldMask = 022;
};

TEST_F(HandoverWriteAsUsers, APlantedLinkIsReplacedOrRefusedNeverFollowed) {
    // The same folder without and then with the sticky bit; the setgid bit and group write are
    // present both times.
    for (const mode_t mode : {mode_t(02775), mode_t(03775)}) {
        SCOPED_TRACE(mode);
        folderMode(mode);
        // Removes the link or file left by the previous iteration.
        QFile::remove(file());
        // Plants a link at the handover name that points at victim.
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(file()).constData()), 0);
        // lchown changes the owner of the link itself, not victim, making it a colleague's link.
        ASSERT_EQ(::lchown(QFile::encodeName(file()).constData(), kColleague, kColleague), 0);
        Way predicted{};
        const QString error = writeAs(kMe, "patient", &predicted);
        // In both outcomes victim keeps its bytes: the link is never written through.
        EXPECT_EQ(read(victim), "mine");
        if (mode & S_ISVTX) { // only the link's maker may replace it
            EXPECT_EQ(predicted, Way::Refused);
            EXPECT_TRUE(error.startsWith(
                u"Cannot replace file \"%1\": a symbolic link that 64011 made"_s.arg(file())))
                << error.toStdString();
            // The refusal must carry the folder setting that would let the user replace the file.
            EXPECT_TRUE(error.contains(u"chmod 2775 "_s + folder())) << error.toStdString();
            EXPECT_TRUE(QFileInfo(file()).isSymLink());
        } else {
            // Without the sticky bit, anyone who may write the folder can replace the link with a
            // fresh file.
            EXPECT_EQ(predicted, Way::Replace);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_FALSE(QFileInfo(file()).isSymLink());
            EXPECT_EQ(read(file()), "patient");
        }
        // Exactly one entry means no temporary or partial file is left behind after either a
        // replace or a refusal.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{u"patinfo.txt"_s});
    }
}

// A colleague's file in a sticky group folder: overwritten in place where the kernel's rule
// lets a member write into it, refused with what to set where it does not; the check agrees.
TEST_F(HandoverWriteAsUsers, AColleaguesFileInAStickyFolderFollowsTheKernelsRule) {
    // A sticky, setgid, group-writable folder: the case where another member's file cannot be
    // replaced, only written into.
    folderMode(03775);
    const struct {
        int protectedRegular;
        Way way;
    } cases[] = {{0, Way::OverwriteInPlace}, {1, Way::OverwriteInPlace}, {2, Way::Refused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protectedRegular);
        // Tells the code which protected_regular value to assume for this round; both predictWrite
        // and writeFile run under it.
        platform::setLinkProtections(platform::LinkProtections{c.protectedRegular, 0});
        QFile::remove(file());
        // The colleague first creates the file in an empty folder, so it belongs to the colleague.
        ASSERT_EQ(writeAs(kColleague, "colleague's patient"), QString());
        Way predicted{};
        const QString error = writeAs(kMe, "my patient", &predicted);
        EXPECT_EQ(predicted, c.way);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
        // The owner stays the colleague in every case: an overwrite in place keeps the file, and a
        // refusal leaves it untouched.
        EXPECT_EQ(info.st_uid, kColleague);
        if (c.way == Way::Refused) {
            // The full message is pinned: who owns the file, why it cannot be replaced, and the
            // commands to run as root.
            EXPECT_EQ(error,
                      u"Cannot replace file \"%1\": it belongs to 64011, the folder's sticky bit lets only "
                      u"64011 replace it, and this system's fs.protected_regular = 2 keeps others from "
                      u"writing into it. Ask the IT person to set the folder as the imaging guide says (as "
                      u"root: chgrp orivex %2; chmod 2775 %2), so that every member of the group may "
                      u"replace the file."_s.arg(file(), folder()));
            EXPECT_EQ(read(file()), "colleague's patient");
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(read(file()), "my patient");
        }
        // Exactly one file remains, so overwriting in place leaves no temporary file behind.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{u"patinfo.txt"_s});
    }
}

// A colleague's link on the way to the folder, in a sticky folder open to all (as /tmp is):
// followed only where fs.protected_symlinks lets it be, and the check says the same.
TEST_F(HandoverWriteAsUsers, AColleaguesLinkOnTheWayFollowsTheKernelsRule) {
    // The real folder is group-writable and not sticky, so only the link on the way can block the
    // write.
    folderMode(0775);
    const QString open = base.filePath(u"open"_s);
    ASSERT_TRUE(QDir().mkpath(open));
    // 01777 makes this folder sticky and open to everyone, which is the case protected_symlinks
    // governs.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    const QString link = open + u"/imaging"_s;
    // open/imaging becomes a link to the real folder.
    ASSERT_EQ(::symlink(QFile::encodeName(folder()).constData(), QFile::encodeName(link).constData()), 0);
    // Owned by the colleague rather than by root or kMe.
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kColleague, kColleague), 0);
    // The write goes through the link, not straight to file().
    const QString through = link + u"/patinfo.txt"_s;
    for (const int protectedSymlinks : {0, 1}) {
        SCOPED_TRACE(protectedSymlinks);
        platform::setLinkProtections(platform::LinkProtections{0, protectedSymlinks});
        QFile::remove(file());
        Way predicted{};
        const QString error = writeAs(kMe, "patient", &predicted, through);
        // With protected_symlinks 0 the link is followed and the file is created fresh at its
        // name.
        EXPECT_EQ(predicted, protectedSymlinks ? Way::Refused : Way::Replace);
        EXPECT_EQ(error.contains(u"fs.protected_symlinks = 1"_s), protectedSymlinks == 1)
            << error.toStdString();
        // The real file exists only when the write went through the link.
        EXPECT_EQ(QFile::exists(file()), protectedSymlinks == 0);
    }
}

// Under umask 027 nothing of a patient's is readable by other accounts; the folder's group
// gets write only where the folder is group-writable.
TEST_F(HandoverWriteAsUsers, TheFileHonoursTheUmask) {
    ::umask(027);
    // Each case gives the folder mode and the file mode and group expected under umask 027.
    const struct {
        mode_t folder;
        mode_t file;
        gid_t group;
    } cases[] = {{0755, 0640, kMe}, {0775, 0660, kGroup}, {02770, 0660, kGroup}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Only the 0755 case hands the folder to kMe; otherwise root owns it and the user writes
        // through group membership.
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), c.folder == 0755 ? kMe : 0, kGroup), 0);
        folderMode(c.folder);
        QFile::remove(file());
        ASSERT_EQ(writeAs(kMe, "patient"), QString());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        EXPECT_EQ(info.st_gid, c.group);
    }
}

// --- The built program ---

using HandoverProgramRun = ClientToolsImagesRun;

TEST_F(HandoverProgramRun, SidexisGetsItsMailboxFileAndIsStarted) {
    // The images folder has to exist before the run for the handover to succeed.
    QDir().mkpath(dir.filePath(u"pdata"_s));
    // The settings fragment passed to start: the bridge enabled, with its program folder and
    // images folder.
    start(R"("sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + dir.filePath(u"pdata/"_s).toUtf8() + "\"");
    // Twenty seconds for the run to end; a hang fails here instead of at the checks.
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return !(starts = readRecorderLog(recorderLog())).empty(); }, 10000);
    ASSERT_EQ(starts.size(), 1u);
    // The program is started with no arguments; the patient travels only through the file.
    EXPECT_TRUE(starts[0].arguments.isEmpty());

    const QByteArray mailbox = readFile(u"pdata/sidexis.sdx"_s);
    const qsizetype computer = QHostInfo::localHostName().toLatin1().size();
    // The size is three fixed-size parts plus the host name's Latin-1 bytes, so the file has to
    // carry this machine's name.
    ASSERT_EQ(mailbox.size(), 32 + 36 + 53 + computer);
    // The checks sit at offsets 0, 32 and 68, the running sums of the part sizes in the length
    // check above.
    EXPECT_EQ(mailbox.left(3), QByteArray("\x20\x00U", 3));
    EXPECT_EQ(mailbox.mid(32, 3), QByteArray("\x24\x00N", 3));
    // The byte at offset 68 must equal 53 plus the host name length, the size of the last part.
    EXPECT_EQ(mailbox.mid(68, 3), QByteArray(1, char(53 + computer)) + QByteArray("\x00"
                                                                                  "A",
                                                                                  2));
    // A successful run shows no dialog.
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty());
}

TEST_F(HandoverProgramRun, AMissingMailboxFolderIsShownAndNothingStarts) {
    const QString missing = dir.filePath(u"not-connected/"_s);
    start(R"("sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + missing.toUtf8() + "\"");
    (void)QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, 20000);
    // The dialog must name the full path of the file that could not be written.
    const QByteArray mailbox = missing.toUtf8() + "sidexis.sdx";
    EXPECT_TRUE(readFile(u"dialogs.log"_s).contains(mailbox)) << readFile(u"dialogs.log"_s).constData();
    // The program stays open for the user.
    EXPECT_EQ(process.state(), QProcess::Running);
    // Nothing was started, because the failed write stops the handover before the start.
    EXPECT_TRUE(readRecorderLog(recorderLog()).empty());
}

TEST_F(HandoverProgramRun, InLoadThemAllAMissingFolderLeavesTheLaterSystemsUnloaded) {
    QDir().mkpath(dir.filePath(u"pdata"_s));
    const QString missing = dir.filePath(u"not-connected/"_s);
    // Load-all with two systems enabled: the first has a missing folder and the second a valid
    // one.
    start(R"("imaging_autoload": "True", "dexis_enabled": "True", "dexis_program": ")" + missing.toUtf8() +
          R"(", "sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
          R"(", "sirona_images": ")" + dir.filePath(u"pdata/"_s).toUtf8() + "\"");
    (void)QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, 20000);
    // The first system's file in the missing folder, which the dialog must name.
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
    // Both users are run with kGroup as their only supplementary group.
    static constexpr uid_t kUsers[2] = {64001, 64002};

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "handing over as two other users needs root, to run the program under their "
                            "user ids; run the suite as root (as ./dev test in CI does) to include this test";
        ASSERT_TRUE(base.isValid());
        // Leaves base at 0755 so both users can reach the program copy, their homes and the shared
        // folder.
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        // The build tree may lie where others cannot go: each user runs a copy.
        program = base.filePath(u"OVClientTools"_s);
        // The build provides OVCLIENTTOOLS_EXE; the copy is run instead so that it lies where the
        // other users can reach it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVCLIENTTOOLS_EXE), program));
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
        // Left owned by root with default permissions, so neither user can create the shared log
        // there.
        QDir().mkpath(base.filePath(u"common"_s)); // the shared log's folder, root's alone
        ASSERT_TRUE(QDir().mkpath(shared()));
        // Owned by root, group kGroup, 0775: members write into it through the group, and new
        // files get no group from a setgid bit.
        ASSERT_EQ(::chown(QFile::encodeName(shared()).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared()).constData(), 0775), 0); // group-writable, not setgid
    }

    QString shared() const { return base.filePath(u"imaging"_s); }
    // One home per user id, e.g. base/home-64001 for user 0.
    QString home(int user) const { return base.filePath(u"home-%1"_s.arg(kUsers[user])); }

    // The user's images action for the patient, run as the user; the run's exit code.
    int handOver(int user, const PatientFields& patient) {
        // Shadows the name of nothing else here; a fresh home for each call, reused across turns.
        const QString dir = home(user);
        // The empty suffix creates the home itself.
        for (const char* sub : {"", "/run", "/tmp"})
            QDir().mkpath(dir + QLatin1String(sub));
        // Enables logging and the integrator bridge, with its program folder at the shared folder
        // plus a slash.
        writeText(dir + u"/registry.json"_s,
                  R"({"Software\\Orivex": {"logging_enabled": "True", "integrator_enabled": "True", )"
                  R"("integrator_program": ")" +
                      shared().toUtf8() + R"(/"}})");
        // The action file uses CRLF line ends.
        writeText(dir + u"/action.ini"_s, "[settings]\r\naction=images\r\npatient_id=" + patient.id.toUtf8() +
                                              "\r\nforenames=" + patient.forenames.toUtf8() + "\r\nsurname=" +
                                              patient.surname.toUtf8() + "\r\ndob=" + patient.dob.toUtf8() +
                                              "\r\ngender=" + patient.gender.toUtf8() + "\r\n");
        // Everything the run needs to write or read is handed to the user.
        for (const QString& path : QStringList{dir, dir + u"/run"_s, dir + u"/tmp"_s,
                                               dir + u"/registry.json"_s, dir + u"/action.ini"_s})
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kUsers[user], kUsers[user]), 0);
        // Owner-only access, which a runtime directory is expected to have.
        QFile::setPermissions(dir + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The dialog log is removed so that each turn counts only its own lines.
        QFile::remove(dir + u"/dialogs.log"_s);

        // A fresh environment: the child sees only the variables inserted here, not the test's
        // own.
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
        // Sanitizer settings, when set, are passed on so an instrumented build behaves the same in
        // the child.
        for (const QString& name : {u"ASAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s, u"LSAN_OPTIONS"_s})
            if (system.contains(name))
                env.insert(name, system.value(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        const uid_t uid = kUsers[user];
        // Runs in the child between fork and exec. setuid comes last because afterwards the child
        // could not change groups or gid; any failure exits with 126 so the run never goes on as
        // root.
        process.setChildProcessModifier([uid] {
            const gid_t group = kGroup;
            if (::setgroups(1, &group) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
        // The child's output appears in the test's own output.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {u"-x"_s, dir + u"/action.ini"_s});
        // After thirty seconds the run is killed and failed, and the exit code of the killed
        // process is returned.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the run as " << uid << " did not end";
        }
        return process.exitCode();
    }

    // A failing ASSERT here only leaves the helper; the test continues.
    static void writeText(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The XXXXXX suffix keeps concurrent runs apart.
    QTemporaryDir base{QDir::tempPath() + u"/orivex-two-users-XXXXXX"_s};
    QString program;
};

TEST_F(TwoUsersHandover, EachReplacesTheOthersFileAndTheUnwritableLogStopsNothing) {
    const PatientFields white{u"1001"_s, u"Daniel"_s, u"White"_s, u"19450822"_s, u"M"_s, {}};
    // The same folder value the registry gives, so the plan's bytes match what the run writes.
    const platform::StoreKey settings = foldersAt(shared() + u'/', {u"integrator_program"_s});
    const QString file = shared() + u"/patinfo.txt"_s;
    const struct {
        int user;
        // A reference: kSmith and white both outlive the turns array.
        const PatientFields& patient;
    } turns[] = {{0, kSmith}, {1, white}, {0, white}, {1, kSmith}};
    for (const auto& turn : turns) {
        // Used by the owner check below and named by the trace.
        const uid_t uid = kUsers[turn.user];
        SCOPED_TRACE(uid);
        EXPECT_EQ(handOver(turn.user, turn.patient), 0);
        // Builds the expected bytes in this process from the same patient and folder setting.
        const HandoverPlan plan = clienttools::LoadIntegrator(turn.patient, settings);
        const auto& expected = std::get<clienttools::step::WriteFile>(plan.front());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // The owner becomes the turn's user, so the file was replaced rather than written into.
        EXPECT_EQ(info.st_uid, uid);
        // The file gets kGroup although the folder has no setgid bit and the user's egid is the
        // user's own id.
        EXPECT_EQ(info.st_gid, kGroup);
        // Group-writable, so the other member can replace it on the next turn.
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        EXPECT_EQ(QDir(shared()).entryList(QDir::Files | QDir::Hidden), QStringList{u"patinfo.txt"_s});

        // Told once, and the run's lines are in the user's own log.
        const QStringList told =
            testenv::fileLines(home(turn.user) + u"/dialogs.log"_s, testenv::LineEnd::Lf);
        // Exactly one dialog line per turn: the unwritable shared log is told once.
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        // The dialog names the shared log's path and the system's error text.
        EXPECT_TRUE(told.at(0).startsWith(u"Cannot open the log "_s +
                                          base.filePath(u"common/clienttools.log"_s) +
                                          u": Permission denied"_s))
            << told.at(0).toStdString();
        // The run's log lines go to the user's own state folder instead, with CRLF line ends.
        const QStringList own = testenv::fileLines(
            home(turn.user) + u"/.local/state/orivex/clienttools.log"_s, testenv::LineEnd::CrLf);
        // Proves the run logged its start to that file.
        EXPECT_FALSE(own.filter(u": Start loading imaging integrator"_s).isEmpty())
            << own.join(u'|').toStdString();
    }
}

// The Owandy runs share the test X server's one link-window class.
class OwandyRun : public HandoverProgramRun {
protected:
    // An empty display means the service is missing; both tests then return early and pass.
    void SetUp() override { display = testenv::service("ORIVEX_TEST_DISPLAY", "Xvfb"); }
    // Only DISPLAY is set in this environment; it is handed to start for the run.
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
    // No link window runs, so the program has nothing to send the patient to.
    start(R"("owandy_enabled": "True")", onDisplay());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    // The single dialog line is exactly this text, and the run still ends with exit code 0.
    EXPECT_EQ(readFile(u"dialogs.log"_s), "No Window Found\n");
}

TEST_F(OwandyRun, TheRunningLinkWindowGetsThePatient) {
    if (display.isEmpty())
        return;
    // A link-window process on the same display, which records what is set on its window.
    LinkWindowProcess owandy(display);
    ASSERT_TRUE(owandy.started());
    start(R"("owandy_enabled": "True")", onDisplay());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty());
    // Waits for two records, one for each title property the run sets.
    const QStringList records = owandy.waitForRecords(2);
    // The UTF-8 title property holds the patient's id, surname, forename, an empty field and the
    // date written day-month-year.
    EXPECT_TRUE(records.contains(u"1 _NET_WM_NAME UTF8_STRING /P:77,Smith,John,,17-06-1980"_s))
        << records.join(u'\n').toStdString();
    // The plain-string title property carries the same text.
    EXPECT_TRUE(records.contains(u"1 WM_NAME STRING /P:77,Smith,John,,17-06-1980"_s));
}

// Under Wayland the link window of a program under Wine lives on XWayland's display.
TEST_F(HandoverProgramRun, UnderWaylandTheLinkWindowOnXWaylandGetsThePatient) {
    // Both services are required; the macro names the variable and the service for each.
    ORIVEX_REQUIRE_SERVICE(wayland, "ORIVEX_TEST_WAYLAND_DISPLAY", "weston");
    ORIVEX_REQUIRE_SERVICE(xwayland, "ORIVEX_TEST_XWAYLAND_DISPLAY", "weston's XWayland");
    // The link window lives on the XWayland display, not the Wayland one.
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
    // No dialog, so the window was found through DISPLAY while WAYLAND_DISPLAY was also set.
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty()) << readFile(u"dialogs.log"_s).constData();
    const QStringList records = owandy.waitForRecords(2);
    // The same title text as on a plain X display.
    EXPECT_TRUE(records.contains(u"1 _NET_WM_NAME UTF8_STRING /P:77,Smith,John,,17-06-1980"_s))
        << records.join(u'\n').toStdString();
}

} // namespace
