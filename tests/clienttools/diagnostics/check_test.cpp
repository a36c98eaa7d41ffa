// The check of a workstation: its rows against real files, the stand-in web server, and the
// built program's check and dry run, which change nothing.
#include "app/check.h"
#include "settings/settings.h"

#include "platform/printers.h"
#include "platform/tlstrust.h"
#include "platform/userstore.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

class CheckTest : public ::testing::Test {
protected:
    void TearDown() override { platform::setUserStore(nullptr); }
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
    QFile::link(u"/bin/true"_s, tools + u"dexis.exe"_s);
    // Trophy's program, a native one that this user may not run.
    QFile::copy(u"/bin/true"_s, tools + u"tw.exe"_s);
    QFile::setPermissions(tools + u"tw.exe"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString absent = dir.filePath(u"absent/"_s);
    const struct {
        QJsonObject values;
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
        const CheckRows rows = checkImaging();
        QStringList seen;
        for (const CheckRow& row : rows)
            seen << levelName(row.level) + u' ' + row.check;
        EXPECT_EQ(seen, c.rows) << checkText(rows).toStdString();
    }
    settings({{u"dexis_enabled"_s, u"True"_s}, {u"dexis_program"_s, absent}});
    EXPECT_EQ(
        checkImaging().back().finding,
        u"the program %1dexis.exe does not exist (the nearest folder that exists is %2). Set the program "
        u"location on the Dexis tab, or install the program."_s.arg(absent, dir.path()));
}

class RefusingPrinters final : public platform::Printers {
public:
    QStringList names() override { return {u"Cards"_s, u"Receipts"_s}; }
    QString defaultPrinter() override { return {}; }
    std::optional<bool> acceptingJobs(const QString& printer) override { return printer != u"Receipts"_s; }
};

TEST_F(CheckTest, PrinterRowsSayWhatPrintsWhereAndWhatDoesNot) {
    ORIVEX_REQUIRE_SERVICE(cups, "CUPS_SERVER", "the test CUPS daemon");
    const struct {
        bool real;
        QJsonObject values;
        QStringList rows;
    } cases[] = {
        {true,
         {{setting::apptcardPrinter, u"Cards"_s}, {setting::apptType, u"Dedicated"_s}},
         {u"ok printer for appointment cards: \"Cards\" is installed and accepts jobs; pages are laid out on "
          u"om_card_54x86mm, print type \"Dedicated\""_s,
          u"ok printer for receipts: none is set, so these print on the user's default printer"_s,
          u"ok default printer: \"FrontDesk\""_s}},
        {false,
         {{setting::apptcardPrinter, u"Old Cards"_s}, {setting::receiptPrinter, u"Receipts"_s}},
         {u"fault printer for appointment cards: \"Old Cards\" is not installed on this computer, so nothing "
          u"of "
          u"this kind prints. Choose an installed printer on the Printers page, or install this one."_s,
          u"fault printer for receipts: \"Receipts\" is installed but does not accept jobs: enable it "
          u"(cupsaccept "
          u"Receipts, or the printer settings); pages are laid out on A4, print type \"\""_s,
          u"warning default printer: the user has none, so a print without a printer set for its kind fails. "
          u"Choose one (lpoptions -d NAME, or the desktop's printer settings)."_s}},
    };
    for (const auto& c : cases) {
        settings(c.values);
        platform::setPrinters(c.real ? platform::makeCupsPrinters() : std::make_unique<RefusingPrinters>());
        QStringList seen;
        for (const CheckRow& row : checkPrinters())
            seen << levelName(row.level) + u' ' + row.check + u": "_s + row.finding;
        EXPECT_EQ(seen.join(u'\n').toStdString(), c.rows.join(u'\n').toStdString());
    }
    platform::setPrinters(nullptr);
}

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
        QFile::remove(path);
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(testenv::writeFile(path, c.content));
        }
        platform::setUserStore(platform::makeJsonFileStore(path));
        const CheckRows rows = checkSettingsStore();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].level, c.level) << rows[0].finding.toStdString();
        QFile file(path);
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), c.content);
    }
    qunsetenv("ORIVEX_REGISTRY");
}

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
        EXPECT_LT(took.elapsed(), 12000);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].check, u"web server"_s);
        EXPECT_EQ(rows[0].level, c.level) << rows[0].finding.toStdString();
        EXPECT_TRUE(rows[0].finding.startsWith(c.finding)) << rows[0].finding.toStdString();
        EXPECT_TRUE(rows[0].finding.contains(c.also)) << rows[0].finding.toStdString();
    }
}

// What a pin accepts but a person should know: the user's own pins the machine's void, and a
// pinned certificate made for another name (the stand-in's names 127.0.0.1, not localhost).
TEST_F(CheckTest, TheWebRowTellsWhatThePinsAcceptAnyway) {
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    const QString fingerprint =
        platform::serverCertificate(u"127.0.0.1"_s, httpsPort.toInt(), 5000).certificate.fingerprint;
    const QString other = platform::formatFingerprint(QByteArray(32, '\x5a'));
    testenv::TrustSandbox sandbox;
    settings({{setting::serverSsl, u"True"_s}});
    const struct {
        QString server;
        QStringList machinePins;
        QString userPin;
        CheckLevel level;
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

// The built program's check and dry run on a workstation set up as a practice's.
class CheckProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        web = testenv::service("ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
        QDir().mkpath(dir.filePath(u"common"_s));
        QDir().mkpath(dir.filePath(u"state"_s));
        QDir().mkpath(dir.filePath(u"dexis"_s));
        QFile::link(u"/bin/true"_s, dir.filePath(u"dexis/dexis.exe"_s));
        ASSERT_TRUE(testenv::writeFile(dir.filePath(u"action.ini"_s),
                                       "[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\n"
                                       "surname=Smith\r\ndob=19800617\r\ngender=M\r\n"));
    }
    void store(const QByteArray& extra) {
        ASSERT_TRUE(testenv::writeFile(dir.filePath(u"registry.json"_s),
                                       R"({"Software\\Orivex": {"logging_enabled": "True", "server_ip": ")" +
                                           web.toUtf8() +
                                           R"(", "dexis_enabled": "True", "dexis_program": ")" +
                                           dir.filePath(u"dexis/"_s).toUtf8() + "\"" + extra + "}}"));
    }
    // Runs the program; its exit code and standard output.
    std::pair<int, QByteArray> run(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORIVEX_REGISTRY"_s, dir.filePath(u"registry.json"_s));
        env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, dir.filePath(u"common"_s));
        env.insert(u"XDG_STATE_HOME"_s, dir.filePath(u"state"_s));
        env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OVCLIENTTOOLS_EXE), arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the run did not end within 30 s";
        }
        return {process.exitCode(), process.readAllStandardOutput()};
    }

    QTemporaryDir dir;
    QString web;
};

TEST_F(CheckProgramRun, AFaultFailsTheCheckAndNothingIsChanged) {
    store({});
    const QStringList before = snapshot(dir.path());
    const auto [clean, cleanText] = run({u"--check"_s});
    EXPECT_EQ(clean, 0) << cleanText.constData();
    for (const QByteArray& line : cleanText.trimmed().split('\n'))
        EXPECT_TRUE(line.startsWith("ok      ") || line.startsWith("warning ")) << line.constData();

    // Sidexis is set up, but its program is not where the setting says.
    store(R"(, "sirona_enabled": "True", "sirona_program": "/opt/sidexis/sidexis.exe", "sirona_images": ")" +
          dir.filePath(u"dexis/"_s).toUtf8() + "\"");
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
    EXPECT_EQ(checks.size(), text.trimmed().count('\n') + 1);
    QStringList faults;
    for (const QJsonValue& row : checks) {
        if (row.toObject().value(u"level"_s).toString() == u"fault"_s)
            faults << row.toObject().value(u"check"_s).toString();
    }
    EXPECT_EQ(faults, QStringList{u"imaging sirona program"_s});

    const auto [dry, plan] = run({u"--dry-run"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(dry, 0);
    EXPECT_TRUE(plan.contains("\"/opt/sidexis/sidexis.exe\"\n")) << plan.constData();
    EXPECT_TRUE(
        plan.contains(QByteArray("\n  write file \"" + dir.filePath(u"dexis/InfoFile.txt"_s).toUtf8())))
        << plan.constData();

    // No setting, log, hand-over file, printer record or dialog came of any of it.
    EXPECT_EQ(snapshot(dir.path()), set);
    EXPECT_EQ(before.size(), set.size());

    // As the value of an option it is no mode: the images action runs as always.
    store({});
    const auto [normal, nothing] = run({u"-c"_s, u"--check"_s, u"-x"_s, dir.filePath(u"action.ini"_s)});
    EXPECT_EQ(normal, 0);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(u"dexis/InfoFile.txt"_s)));
}

TEST_F(CheckProgramRun, ADryRunWithoutActionFileIsRefused) {
    store({});
    const auto [status, text] = run({u"--dry-run"_s});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
} // namespace clienttools
