// Runs the built program as a user would start it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace
