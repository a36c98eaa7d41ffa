// The Campaign Manager keeps one database connection for its life. Its database server stopped
// in the middle of a session: the next click tells the driver's reason at once, the window
// stays usable, and after the server is back the same window works on, with every row written
// before still there. The server is a cluster of this test's own, so stopping it disturbs no
// other test.
#include "faultfigures.h"
#include "windowfixture.h"

#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QString kServices = QStringLiteral(ORIVEX_SOURCE_DIR "/tools/services/10-postgres.sh");

// Runs a command; its error output when it failed, empty when it succeeded.
QString run(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return program + u" did not finish"_s;
    return process.exitCode() == 0 ? QString() : QString::fromLocal8Bit(process.readAllStandardError());
}

class DatabaseRestart : public CampaignWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(cluster.isValid());
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORIVEX_PG_SEED"_s, u"none"_s);
        start.setProcessEnvironment(env);
        start.start(u"bash"_s, {kServices, u"start"_s, cluster.path()});
        ASSERT_TRUE(start.waitForFinished(180000)) << "the private cluster did not start in 3 minutes";
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().constData();
        // The fixture's scratch database goes into this cluster.
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            if (line.startsWith("export ORIVEX_PG_PORT="))
                port = line.mid(22).trimmed();
        }
        ASSERT_FALSE(port.isEmpty());
        qputenv("ORIVEX_PG_PORT", port);
        CampaignWindowTest::SetUp();
    }
    void TearDown() override {
        CampaignWindowTest::TearDown();
        run(u"bash"_s, {kServices, u"stop"_s, cluster.path()});
    }

    QString pgCtl(const QStringList& arguments) {
        const QString data = cluster.filePath(u"postgres/data"_s);
        return run(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s,
                                             u"/usr/lib/postgresql/15/bin/pg_ctl"_s, u"-D"_s, data} +
                                     arguments);
    }
    QString stopServer() { return pgCtl({u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s}); }
    QString startServer() {
        const QString folder = cluster.filePath(u"postgres"_s);
        return pgCtl({u"-l"_s, folder + u"/server.log"_s, u"-w"_s, u"-t"_s, u"60"_s, u"-o"_s,
                      u"-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off"_s.arg(
                          QString::fromLatin1(port), folder),
                      u"start"_s});
    }

    QString label(const char* name) { return find<QLabel>(name)->text(); }

    QTemporaryDir cluster;
    QByteArray port;
};

TEST_F(DatabaseRestart, StoppedServerIsToldAtOnceAndTheSameWindowWorksWhenItIsBack) {
    ASSERT_TRUE(start(1));
    // The test's own connection, too, fails once after the restart before it reconnects.
    const auto campaigns = [this] {
        const QString count = u"select count(*) from marketing_campaigns"_s;
        try {
            return db->db().query(count).value(0, 0).integer();
        } catch (const platform::DatabaseError&) {
            return db->db().query(count).value(0, 0).integer();
        }
    };
    const qint64 before = campaigns();
    clickCell("Grid1", rowOfCampaign(u"Nov18 Newsletter"_s));
    ASSERT_EQ(label("LabelCStatDel"), u"12");

    ASSERT_EQ(stopServer(), QString());
    QElapsedTimer waited;
    waited.start();
    clickCell("Grid1", rowOfCampaign(u"Spring Check-up"_s));
    const qint64 stoppedWait = waited.elapsed();
    EXPECT_LT(stoppedWait, 20000);
    const QStringList shown = dialogLines();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();

    ASSERT_EQ(startServer(), QString());
    waited.restart();
    clickCell("Grid1", rowOfCampaign(u"Nov18 Newsletter"_s));
    const qint64 backWait = waited.elapsed();
    EXPECT_EQ(label("LabelCStatDel"), u"12");
    EXPECT_EQ(dialogLines().size(), 1) << "the window works again without a restart";
    const bool kept = campaigns() == before;
    EXPECT_TRUE(kept);
    faults::recordFigure(u"Campaign Manager: database server stopped, then started again"_s, shown.first(),
                         std::max(stoppedWait, backWait), !kept);
}

} // namespace
