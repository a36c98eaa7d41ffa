// Runs the built program for an images action, as the practice system starts it.
#include "programrun.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {
using namespace Qt::StringLiterals;

// Gives the images run fixture a way to read a run's files as UTF-8 text and the path of the
// argument recorder. The recorder is set as the imaging program, so each start it receives can be
// read back from its log.
class ImagesRunTest : public ClientToolsImagesRun {
protected:
    QString readText(const QString& name) const { return QString::fromUtf8(readFile(name)); }
    QByteArray recorder() const { return QByteArrayLiteral(ARGVRECORDER_EXE); }
};

// The process may end before the recorder has written its log, so the log is polled for up to ten
// seconds. The arguments are the patient id, surname, forename and birth date, in that order.
TEST_F(ImagesRunTest, OneSystemStartsItsProgramAndEnds) {
    start(R"("acteon_enabled": "True", "acteon_program": ")" + recorder() + "\"");
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return !(starts = readRecorderLog(recorderLog())).empty(); }, 10000);
    // The poll's result is ignored: a log that never appears fails here as a size of zero rather
    // than as a timeout.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, (QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"19800617"_s}));
    EXPECT_TRUE(readText(u"common/clienttools.log"_s).contains(u": Start loading imaging acteon\r\n"_s));
    EXPECT_TRUE(readText(u"dialogs.log"_s).isEmpty());
}

TEST_F(ImagesRunTest, SeveralWithAutoloadStartEachThenEnd) {
    start(R"("imaging_autoload": "True", "acteon_enabled": "True", "acteon_program": ")" + recorder() +
          R"(", "romexis_enabled": "True", "romexis_program": ")" + recorder() + "\"");
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<RecordedStart> starts;
    (void)QTest::qWaitFor([&] { return (starts = readRecorderLog(recorderLog())).size() >= 2; }, 10000);
    // Waiting for at least two entries, and not just one, keeps a slower second start from being
    // missed.
    ASSERT_EQ(starts.size(), 2u);
    // Both are started detached at once, so either may write first.
    QList<QStringList> received{starts[0].arguments, starts[1].arguments};
    EXPECT_TRUE(received.contains(QStringList{u"77"_s, u"Smith"_s, u"John"_s, u"19800617"_s}));
    const QString log = readText(u"common/clienttools.log"_s);
    // In the log, romexis is loaded before acteon.
    EXPECT_LT(log.indexOf(u"Start loading imaging romexis"_s),
              log.indexOf(u"Start loading imaging acteon"_s));
    EXPECT_TRUE(log.contains(u"load them all"_s));
}

TEST_F(ImagesRunTest, NoneEnabledTellsTheUserAndWaitsForDone) {
    // With no system enabled, the run must not end. The dialog is logged first, then the process
    // is checked to be still running.
    start(R"("dexis_enabled": "False")");
    (void)QTest::qWaitFor([&] { return !readText(u"dialogs.log"_s).isEmpty(); }, 20000);
    EXPECT_EQ(readText(u"dialogs.log"_s), u"No imaging system set\n"_s);
    EXPECT_EQ(process.state(), QProcess::Running);
}

} // namespace
