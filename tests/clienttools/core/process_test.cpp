// Runs the built program as a user would start it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace Qt::StringLiterals;

TEST(ClientToolsProcessTest, SettingsRunStoresTheServerAndLogs) {
    QTemporaryDir dir;
    const QString store = dir.filePath(u"registry.json"_s);
    const QString common = dir.filePath(u"common"_s);
    QDir().mkpath(common);
    QFile storeFile(store);
    ASSERT_TRUE(storeFile.open(QIODevice::WriteOnly));
    storeFile.write(R"({"Software\\Orivex": {"logging_enabled": "True"}})");
    storeFile.close();
    const QString action = dir.filePath(u"action.ini"_s);
    QFile actionFile(action);
    ASSERT_TRUE(actionFile.open(QIODevice::WriteOnly));
    actionFile.write("[settings]\r\naction=settings\r\n");
    actionFile.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORIVEX_REGISTRY"_s, store);
    env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, common);
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-s"_s, u"10.9.8.7:8282"_s, u"-x"_s, action});
    ASSERT_TRUE(process.waitForStarted(10000));

    const QString log = common + u"/clienttools.log"_s;
    const auto readLog = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Settings mode waits for "DONE": wait for the last start-up line, then end the process.
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(u": settings\r\n"_s), 20000);
    EXPECT_EQ(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished(5000);

    EXPECT_TRUE(readLog().contains(u": === Load Client Tools ===\r\n"_s));
    EXPECT_TRUE(readLog().contains(u": Parse ini file\r\n"_s));
    ASSERT_TRUE(storeFile.open(QIODevice::ReadOnly));
    const QJsonObject values =
        QJsonDocument::fromJson(storeFile.readAll()).object().value(u"Software\\Orivex"_s).toObject();
    EXPECT_EQ(values.value(u"server_ip"_s).toString(), u"10.9.8.7:8282"_s);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// The shared log is written by every user of the workstation. Two users who are not root and
// share only the folder each run the program with logging on: the second appends to the file
// the first made, whatever the first one's umask. Runs as root and switches users with setpriv;
// a machine where that is not possible fails here, it does not pass silently.
TEST(ClientToolsProcessTest, TwoUsersAppendToOneSharedLog) {
    ASSERT_EQ(::geteuid(), 0u) << "this test runs the program as two other users and needs root for that";
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    ASSERT_FALSE(setpriv.isEmpty()) << "setpriv (util-linux) is needed to run the program as another user";
    QTemporaryDir dir;
    // Both users must reach the folder; the log folder itself is set up as operations describe:
    // group-owned, group-writable, set-group-ID.
    const QString common = dir.filePath(u"documents"_s);
    ASSERT_TRUE(QDir().mkpath(common));
    constexpr gid_t kGroup = 64100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(common).constData(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(common).constData(), 02770), 0);
    const QString store = dir.filePath(u"registry.json"_s);
    QFile storeFile(store);
    ASSERT_TRUE(storeFile.open(QIODevice::WriteOnly));
    storeFile.write(R"({"Software\\Orivex": {"logging_enabled": "True"}})");
    storeFile.close();
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0644), 0);
    const QString log = common + u"/clienttools.log"_s;
    const auto readLog = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    const struct {
        int uid;
        const char* action;
    } users[] = {{64101, "first"}, {64102, "second"}};
    for (const auto& user : users) {
        SCOPED_TRACE(user.uid);
        const QString action = dir.filePath(u"%1.ini"_s.arg(user.uid));
        QFile actionFile(action);
        ASSERT_TRUE(actionFile.open(QIODevice::WriteOnly));
        actionFile.write("[settings]\r\naction=" + QByteArray(user.action) + "\r\n");
        actionFile.close();
        ASSERT_EQ(::chmod(QFile::encodeName(action).constData(), 0644), 0);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir.filePath(u"home%1"_s.arg(user.uid)));
        env.remove(u"XDG_CONFIG_HOME"_s);
        env.remove(u"XDG_RUNTIME_DIR"_s);
        env.insert(u"ORIVEX_REGISTRY"_s, store);
        env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, common);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The umask a user's session commonly has, which used to give the file mode 0644.
        process.start(u"/bin/sh"_s,
                      {u"-c"_s, u"umask 022; exec \"$@\""_s, u"sh"_s, setpriv, u"--reuid=%1"_s.arg(user.uid),
                       u"--regid=%1"_s.arg(user.uid), u"--groups=%1"_s.arg(kGroup),
                       QStringLiteral(OVCLIENTTOOLS_EXE), u"-x"_s, action});
        ASSERT_TRUE(process.waitForStarted(10000));
        const QString expected = u": "_s + QString::fromLatin1(user.action) + u"\r\n"_s;
        const bool written = QTest::qWaitFor([&] { return readLog().contains(expected); }, 20000);
        const bool stillRunning = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished(5000);
        const QString output = QString::fromLocal8Bit(process.readAll());
        ASSERT_TRUE(stillRunning) << "the run as uid " << user.uid
                                  << " ended early: " << output.toStdString();
        ASSERT_TRUE(written) << "uid " << user.uid << " could not append: " << output.toStdString();
    }
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &made), 0);
    EXPECT_EQ(made.st_uid, 64101u);
    EXPECT_EQ(made.st_gid, kGroup);
    EXPECT_EQ(made.st_mode & 07777, 0664u);
    EXPECT_EQ(readLog().count(u": === Load Client Tools ===\r\n"_s), 2);
}

} // namespace
