// Runs the built program for an images action, as the practice system starts it.
#include "recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace Qt::StringLiterals;

class ImagesRunTest : public ::testing::Test {
protected:
    void run(const QByteArray& settingsJson) {
        QFile store(dir.filePath(u"registry.json"_s));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(R"({"Software\\Orivex": {"logging_enabled": "True", )" + settingsJson + "}}");
        store.close();
        QFile action(dir.filePath(u"action.ini"_s));
        ASSERT_TRUE(action.open(QIODevice::WriteOnly));
        action.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n"
                     "dob=19800617\r\ngender=M\r\n");
        action.close();
        QDir().mkpath(dir.filePath(u"common"_s));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORIVEX_REGISTRY"_s, store.fileName());
        env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, dir.filePath(u"common"_s));
        env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
        env.insert(u"ORIVEX_RECORDER_LOG"_s, recorderLog());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action.fileName()});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString recorderLog() const { return dir.filePath(u"recorder.log"_s); }
    QString readFile(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QByteArray recorder() const { return QByteArrayLiteral(ARGVRECORDER_EXE); }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir dir;
    QProcess process;
};

TEST_F(ImagesRunTest, OneSystemStartsItsProgramAndEnds) {
    run(R"("acteon_enabled": "True", "acteon_program": ")" + recorder() + "\"");
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return !(starts = readRecorderLog(recorderLog())).empty(); }, 10000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, (QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"19800617"_s}));
    EXPECT_TRUE(readFile(u"common/clienttools.log"_s).contains(u": Start loading imaging acteon\r\n"_s));
    EXPECT_TRUE(readFile(u"dialogs.log"_s).isEmpty());
}

TEST_F(ImagesRunTest, SeveralWithAutoloadStartEachThenEnd) {
    run(R"("imaging_autoload": "True", "acteon_enabled": "True", "acteon_program": ")" + recorder() +
        R"(", "romexis_enabled": "True", "romexis_program": ")" + recorder() + "\"");
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return (starts = readRecorderLog(recorderLog())).size() >= 2; }, 10000);
    ASSERT_EQ(starts.size(), 2u);
    // Both are started detached at once, so either may write first.
    QList<QStringList> received{starts[0].arguments, starts[1].arguments};
    EXPECT_TRUE(received.contains(QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"19800617"_s}));
    const QString log = readFile(u"common/clienttools.log"_s);
    EXPECT_LT(log.indexOf(u"Start loading imaging romexis"_s),
              log.indexOf(u"Start loading imaging acteon"_s));
    EXPECT_TRUE(log.contains(u"load them all"_s));
}

TEST_F(ImagesRunTest, NoneEnabledTellsTheUserAndWaitsForDone) {
    run(R"("dexis_enabled": "False")");
    (void)QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, 20000);
    EXPECT_EQ(readFile(u"dialogs.log"_s), u"No imaging system set\n"_s);
    EXPECT_EQ(process.state(), QProcess::Running);
}

} // namespace
