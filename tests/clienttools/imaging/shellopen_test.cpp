/*
 * Checks how the shell layer turns a program text and a parameter text into a process start.
 * splitWindowsCommandLine gets a table of parameter texts and must give the argument lists the
 * Windows rules make. resolveShellCommand is checked for each kind of target, from Windows
 * programs routed through wine on PATH to documents and addresses handed to xdg-open. RecorderTest
 * installs the real detached shell open and starts copies of the argument recorder under the file
 * names the imaging bridges use, then reads back through readRecorderLog what each started program
 * received. PATH, the current folder and the recorder's log variable are changed during the tests
 * and put back afterwards.
 */
#include "recorder.h"

#include "imaging/bridges.h"
#include "imaging/launcher.h"
#include "settings/settings.h"

#include "platform/shellopen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace Qt::StringLiterals;

struct SplitCase {
    const char* text;
    QStringList arguments;
};

TEST(ShellOpenTest, SplitsParameterTextsByTheWindowsRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\t c", {u"a"_s, u"b"_s, u"c"_s}},
        {"\"a b\" c", {u"a b"_s, u"c"_s}},
        {"x\"a b\"y", {u"xa by"_s}},
        {"C:\\TW\\77 \\\\server\\share", {u"C:\\TW\\77"_s, u"\\\\server\\share"_s}},
        // Backslashes count only before a quote: 2n give n and the quote groups, 2n+1 give a literal quote.
        {"a\\\"b", {u"a\"b"_s}},
        {"a\\\\\"b c\"", {u"a\\b c"_s}},
        {"a\\\\\\\"b", {u"a\\\"b"_s}},
        {"\"C:\\Images\\\\\"", {u"C:\\Images\\"_s}},
        // "" inside quotes is one literal quote, and the quoted part ends there.
        {"\"a\"\"b\"", {u"a\"b"_s}},
        {"\"a\"\"b c\"", {u"a\"b"_s, u"c"_s}},
        {"\"\"\"a\"\"\"", {u"\"a\""_s}},
        {"\"\" x", {u""_s, u"x"_s}},
        {"/LastName Smith /FirstName John /IDNumber 000077 ",
         {u"/LastName"_s, u"Smith"_s, u"/FirstName"_s, u"John"_s, u"/IDNumber"_s, u"000077"_s}},
        {"/p\"Smith, John::::77::06-17-80::M\"", {u"/pSmith, John::::77::06-17-80::M"_s}},
        {"unterminated \"quote here", {u"unterminated"_s, u"quote here"_s}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(platform::splitWindowsCommandLine(QString::fromUtf8(c.text)), c.arguments) << c.text;
}

// ASSERT_TRUE here only returns from writeFile, so a file that cannot be made leaves the calling
// test running; executable adds the owner's execute bit after the bytes are written.
void writeFile(const QString& path, const QByteArray& bytes, bool executable) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

TEST(ShellOpenTest, ChoosesHowToStartAFile) {
    QTemporaryDir dir;
    const QString nativeExe = dir.filePath(u"cmdlink.exe"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ARGVRECORDER_EXE), nativeExe));
    const QString windowsExe = dir.filePath(u"tw.exe"_s);
    writeFile(windowsExe, "MZ\x90\0", false);
    const QString document = dir.filePath(u"notes.pdf"_s);
    writeFile(document, "%PDF-1.4", false);
    const QString script = dir.filePath(u"run.sh"_s);
    writeFile(script, "#!/bin/sh\n", true);
    const QString bin = dir.filePath(u"bin"_s);
    QDir().mkpath(bin);
    // PATH is narrowed to the test's own bin folder so only a wine placed there counts, and is put
    // back at the end.
    const QByteArray oldPath = qgetenv("PATH");

    // Without wine a Windows program is still tried directly: the start fails unreported.
    qputenv("PATH", bin.toUtf8());
    EXPECT_EQ(platform::resolveShellCommand(windowsExe, u"-P x"_s).program, windowsExe);
    // An executable named wine on PATH becomes the program, with the Windows program as first
    // argument and the parameter text split by the Windows rules, so the unquoted blank after -N
    // splits the name into two arguments.
    writeFile(bin + u"/wine"_s, "#!/bin/sh\n", true);
    const auto withWine = platform::resolveShellCommand(windowsExe, u"-PC:\\TW\\77 -NJohn Smith"_s);
    EXPECT_EQ(withWine.program, bin + u"/wine"_s);
    EXPECT_EQ(withWine.arguments, (QStringList{windowsExe, u"-PC:\\TW\\77"_s, u"-NJohn"_s, u"Smith"_s}));

    // The copied recorder is a native executable: it is started itself, and the quoted part of the
    // text stays one argument.
    const auto native = platform::resolveShellCommand(nativeExe, u"/ID=77 \"/FN=John Paul\""_s);
    EXPECT_EQ(native.program, nativeExe);
    EXPECT_EQ(native.arguments, (QStringList{u"/ID=77"_s, u"/FN=John Paul"_s}));
    EXPECT_EQ(platform::resolveShellCommand(script, u"a"_s).program, script);

    // A document's parameter text is dropped: xdg-open receives only its path.
    const auto doc = platform::resolveShellCommand(document, u"ignored"_s);
    EXPECT_EQ(doc.program, u"xdg-open"_s);
    EXPECT_EQ(doc.arguments, QStringList{document});
    const auto url = platform::resolveShellCommand(u"https://practice.example/x?id=1"_s, {});
    EXPECT_EQ(url.program, u"xdg-open"_s);
    EXPECT_EQ(url.arguments, QStringList{u"https://practice.example/x?id=1"_s});
    // A bare name is looked for on PATH.
    writeFile(bin + u"/NNTBridge.exe"_s, "#!/bin/sh\n", true);
    EXPECT_EQ(platform::resolveShellCommand(u"NNTBridge.exe"_s, {}).program, bin + u"/NNTBridge.exe"_s);
    // ... after the current folder, and one found there is started by its full path (an empty
    // program folder setting leaves the bare name).
    const QString oldFolder = QDir::currentPath();
    // The current folder is process-wide, so it is restored straight after the one call that needs
    // it, before any check can fail.
    QDir::setCurrent(dir.path());
    const auto here = platform::resolveShellCommand(u"cmdlink.exe"_s, u"/ID=77"_s);
    QDir::setCurrent(oldFolder);
    // Canonical paths are compared because the resolved path and the temporary folder's path may
    // spell the same file differently, for instance through a symbolic link.
    EXPECT_TRUE(QFileInfo(here.program).isAbsolute()) << here.program.toStdString();
    EXPECT_EQ(QFileInfo(here.program).canonicalFilePath(), QFileInfo(nativeExe).canonicalFilePath());
    EXPECT_EQ(here.arguments, QStringList{u"/ID=77"_s});
    // A program that is not there is tried directly (and fails unreported), never opened as a
    // document.
    const QString missing = dir.filePath(u"opt/romexis"_s);
    // A path with no file behind it still becomes the program, even with a quoted parameter text.
    EXPECT_EQ(platform::resolveShellCommand(missing, u"\"77\""_s).program, missing);
    // An empty program text gives an empty program.
    EXPECT_TRUE(platform::resolveShellCommand({}, u"a"_s).program.isEmpty());
    qputenv("PATH", oldPath);
}

// The real shell layer starting the recorder under each program's own file name.
class RecorderTest : public ::testing::Test {
protected:
    // log() is the file startedWith reads back; the variable passes it on to each recorder
    // started, and the detached shell open makes carryOutHandover really start processes.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORIVEX_RECORDER_LOG", log().toUtf8());
        platform::setShellOpen(platform::makeDetachedShellOpen());
    }
    void TearDown() override { qunsetenv("ORIVEX_RECORDER_LOG"); }
    QString log() const { return dir.filePath(u"recorder.log"_s); }
    // The recorder copied into the program folder under the name the bridge starts.
    QString installAs(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(ARGVRECORDER_EXE), path));
        return path;
    }
    // Carries out the plan, then polls the log for up to ten seconds until a start appears,
    // expects exactly one and removes the log so the next call in the same test starts from
    // nothing. When nothing started, the returned marker makes the caller's comparison fail
    // showing it.
    QStringList startedWith(const clienttools::HandoverPlan& plan) {
        clienttools::carryOutHandover(plan, {});
        std::vector<RecordedStart> starts;
        (void)QTest::qWaitFor([&] { return !(starts = readRecorderLog(log())).empty(); }, 10000);
        EXPECT_EQ(starts.size(), 1u);
        QFile::remove(log());
        return starts.empty() ? QStringList{u"<not started>"_s} : starts.front().arguments;
    }
    // Holds the recorder copies and the log, and goes with the fixture.
    QTemporaryDir dir;
};

TEST_F(RecorderTest, ProgramsReceiveTheArgumentsTheirTextsMake) {
    using namespace clienttools;
    // Patient 77 with forename, surname, birth date 19800617 and sex M; each bridge turns these
    // into its own parameter text, and the recorder shows the arguments that text split into.
    const PatientFields john{u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, {}};
    installAs(u"cmdlink.exe"_s);
    installAs(u"SOPRO Imaging.exe"_s);
    installAs(u"DrSuni.exe"_s);
    installAs(u"DTXSync.exe"_s);
    installAs(u"cdrstart.exe"_s);
    // Each program setting is this folder with a trailing slash, so each bridge starts the
    // recorder copy under its own file name from it.
    const QString folder = dir.path() + u'/';
    const platform::StoreKey settings(kSettingsKey, {{u"dentaleye_program"_s, folder},
                                                     {u"sopro_program"_s, folder},
                                                     {u"suni_program"_s, folder},
                                                     {u"dtxstudio_program"_s, folder},
                                                     {u"dicom_program"_s, folder},
                                                     {u"dicom_idpad"_s, u"6"_s}});

    EXPECT_EQ(startedWith(LoadDentalEye(john, settings)),
              (QStringList{u"/ID=77"_s, u"/FN=John"_s, u"/LN=Smith"_s, u"/BD=19800617"_s, u"/Sex=M"_s}));
    // The one birth date comes out as 17/06/1980, 06-17-80 or 1980-06-17 depending on the bridge.
    EXPECT_EQ(startedWith(LoadSopro(john, settings)),
              (QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"17/06/1980"_s}));
    EXPECT_EQ(startedWith(LoadDrSuni(john, settings)), QStringList{u"/pSmith, John::::77::06-17-80::M"_s});
    EXPECT_EQ(startedWith(LoadDTXStudio(john, settings)),
              (QStringList{u"-c"_s, u"UPDATE_CREATE"_s, u"-r"_s, u"77"_s, u"-f"_s, u"John"_s, u"-l"_s,
                           u"Smith"_s, u"-b"_s, u"1980-06-17"_s, u"-g"_s, u"MALE"_s}));
    // This case reads the dicom_ settings: an id pad of 6 turns 77 into 000077.
    EXPECT_EQ(
        startedWith(LoadSchick(john, settings)),
        (QStringList{u"/LastName"_s, u"Smith"_s, u"/FirstName"_s, u"John"_s, u"/IDNumber"_s, u"000077"_s}));
}

TEST_F(RecorderTest, FullProgramPathsAndNamesWithBlanksAndQuotes) {
    using namespace clienttools;
    // Here the settings hold the full path of one recorder copy, named without extension, and both
    // bridges use it.
    const QString romexis = installAs(u"romexis"_s);
    const platform::StoreKey settings(kSettingsKey,
                                      {{u"romexis_program"_s, romexis}, {u"acteon_program"_s, romexis}});
    // Blanks, a comma and an apostrophe in the names must each survive inside a single argument;
    // the empty birth date leaves three arguments.
    const PatientFields odd{u"77"_s, u"Mary Ann"_s, u"O'Neil, Jr"_s, u""_s, u"F"_s, {}};
    EXPECT_EQ(startedWith(LoadRomexis(odd, settings)),
              (QStringList{u"77"_s, u"O'Neil, Jr"_s, u"Mary Ann"_s}));
    EXPECT_EQ(startedWith(LoadActeon({u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, {}}, settings)),
              (QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"19800617"_s}));
}

} // namespace
