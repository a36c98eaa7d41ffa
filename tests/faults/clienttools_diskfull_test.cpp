// OVClientTools run for a Sidexis hand-over while the disk under its log or under the hand-over
// folder is full: the user reads which file could not be written and why, within a bounded
// wait, and what the log held before is kept. A full log stops nothing: its lines go to the
// user's own log and the patient is handed over.
#include "faultfigures.h"
#include "programrun.h"
#include "smallfs.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBoundMs = 20000;

class DiskFullRun : public ClientToolsImagesRun {
protected:
    QByteArray sidexisSettings(const QString& mailboxFolder) {
        return R"("sirona_enabled": "True", "sirona_program": ")" + sidexisFolder().toUtf8() +
               R"(", "sirona_images": ")" + mailboxFolder.toUtf8() + "\"";
    }
    // Waits (bounded) for the first message; returns how long it took.
    qint64 waitForMessage() {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !readFile(u"dialogs.log"_s).isEmpty(); }, kBoundMs))
            << "no message within " << kBoundMs << " ms";
        return timer.elapsed();
    }
};

TEST_F(DiskFullRun, FullLogFolderIsToldTheEarlierLogKeptAndThePatientHandedOver) {
    faults::SmallFilesystem disk(64);
    ASSERT_TRUE(disk.valid()) << disk.error().toStdString();
    const QString logPath = disk.path() + u"/clienttools.log"_s;
    // Whole pages of earlier lines: the file system hands out space by the page, so a log that
    // ended inside a page would take the next line into that page's free end.
    QByteArray earlier;
    while (earlier.size() < 4096)
        earlier += "01/02/2024 09:00:00: Earlier line\r\n";
    earlier.truncate(4096 - 2);
    earlier += "\r\n";
    {
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(earlier);
    }
    disk.fill();
    QDir().mkpath(dir.filePath(u"pdata"_s));
    QProcessEnvironment env;
    env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, disk.path());
    start(sidexisSettings(dir.filePath(u"pdata/"_s)), env);
    const qint64 waited = waitForMessage();
    const QString message = QString::fromUtf8(readFile(u"dialogs.log"_s)).trimmed();
    EXPECT_TRUE(message.contains(logPath)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"No space left on device"_s)) << message.toStdString();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const bool kept = log.readAll().startsWith(earlier);
    EXPECT_TRUE(kept);
    // The hand-over goes on: the mailbox is written, Sidexis started and the program ends.
    // It may have ended already while the message was awaited (waiting then reports false).
    EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(kBoundMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(readFile(u"pdata/sidexis.sdx"_s).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(recorderLog()).size() > 0; }, kBoundMs));
    const QStringList own = testenv::fileLines(
        qEnvironmentVariable("XDG_STATE_HOME") + u"/orivex/clienttools.log"_s, testenv::LineEnd::CrLf);
    EXPECT_FALSE(own.filter(u": Start loading imaging sirona"_s).isEmpty()) << own.join(u'|').toStdString();
    faults::recordFigure(u"Client Tools: disk full under the log"_s, message.section(u'\n', 0, 0), waited,
                         !kept);
}

TEST_F(DiskFullRun, FullHandoverFolderIsToldAndNothingStarts) {
    faults::SmallFilesystem disk(64);
    ASSERT_TRUE(disk.valid()) << disk.error().toStdString();
    disk.fill();
    start(sidexisSettings(disk.path() + u'/'));
    const qint64 waited = waitForMessage();
    const QString message = QString::fromUtf8(readFile(u"dialogs.log"_s)).trimmed();
    EXPECT_TRUE(message.contains(disk.path() + u"/sidexis.sdx"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"No space left on device"_s)) << message.toStdString();
    // The imaging program is not started with a mailbox it cannot read.
    QTest::qWait(500);
    EXPECT_TRUE(QFile(recorderLog()).size() == 0);
    const QByteArray log = readFile(u"common/clienttools.log"_s);
    EXPECT_FALSE(log.isEmpty()); // the log on the other disk goes on
    faults::recordFigure(u"Client Tools: disk full under the hand-over folder"_s,
                         message.section(u'\n', 0, 0), waited, log.isEmpty());
}

} // namespace
