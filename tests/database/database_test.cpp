/*
 * Integration tests of platform::Database against a live PostgreSQL server, through the
 * PracticeDatabaseTest fixture, which provides an open db and the settings it used. They cover
 * quoting through sqlLiteral, conversion of column values, the driver's error text, row counts
 * from execute, and connection failures: a refused port, a silent peer, a terminated backend and a
 * server process frozen with SIGSTOP. After a lost connection the next statement is expected to
 * succeed on a new backend, checked by comparing pg_backend_pid before and after. The last test
 * needs no server.
 */
#include "pgfixture.h"
#include "platform/sqlliteral.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <cmath>
#include <csignal>

using platform::ConversionError;
using platform::DatabaseError;
using platform::Value;

namespace {

// Texts as users type them into search boxes and names, and how they come back.
TEST_F(PracticeDatabaseTest, QuotedTextsReachTheServerUnchanged) {
    // A doubled apostrophe, a backslash path, a lone percent sign and the null QString must each
    // survive a round trip through a literal; the null QString is expected back equal to
    // QString().
    const QString texts[] = {QStringLiteral("Mother's Day offer"),
                             QStringLiteral("%"),
                             QStringLiteral("100% off"),
                             QStringLiteral("O''Brien"),
                             QStringLiteral("C:\\docs\\offer.pdf"),
                             QString(),
                             QStringLiteral("Zoë Ó Súilleabháin"),
                             QStringLiteral("'; drop table patient; --")};
    for (const QString& text : texts) {
        const QString literal = platform::sqlLiteral(text);
        // Streaming the literal into the failure message shows exactly what was sent when a round
        // trip differs.
        EXPECT_EQ(db.query(QStringLiteral("select ") + literal + QStringLiteral(" as t")).value(0, 0).text(),
                  text)
            << literal.toStdString();
    }
    // Pins the exact form: the apostrophe is doubled and the whole text is wrapped in single
    // quotes.
    EXPECT_EQ(platform::sqlLiteral(QStringLiteral("Mother's Day")), QStringLiteral("'Mother''s Day'"));
}

TEST_F(PracticeDatabaseTest, SearchWithApostropheAndPercentFindsTheRightCampaigns) {
    // The percent signs are added before quoting, so they act as wildcards, while any % the user
    // typed stays a wildcard too; that is why searching "%" matches every campaign.
    const auto names = [this](const QString& typed) {
        const auto rows = db.query(
            QStringLiteral("select campaign_name from marketing_campaigns where campaign_name like ") +
            platform::sqlLiteral(u'%' + typed + u'%') + QStringLiteral(" order by campaign_id"));
        QStringList found;
        for (int r = 0; r < rows.rowCount(); ++r)
            found << rows.value(r, 0).text();
        return found;
    };
    EXPECT_EQ(names(QStringLiteral("Mother's")), QStringList{QStringLiteral("Mother's Day offer")});
    EXPECT_EQ(names(QStringLiteral("Nov26")), QStringList{QStringLiteral("Nov26 Newsletter")});
    // Compares against count(*) so the check holds whatever the fixture stores.
    EXPECT_EQ(names(QStringLiteral("%")).size(),
              db.query(QStringLiteral("select count(*) from marketing_campaigns")).value(0, 0).integer());
}

TEST_F(PracticeDatabaseTest, ValuesConvertAsTheProgramsReadThem) {
    // One row whose columns a to k each probe one conversion rule.
    const auto row = db.query(QStringLiteral("select 12.5::numeric as a, 13.5::numeric as b, -2.5::numeric "
                                             "as c, 7 as d, null::numeric as e, '' as f, "
                                             "'Apr' as g, true as h, date '2026-12-11' as i, timestamp "
                                             "'2026-12-11 09:30:05.25' as j, 2.5::float8 as k"));
    // "A" finds column a, so lookup by name ignores case.
    EXPECT_EQ(row.value(0, QStringLiteral("A")).integer(), 12); // halves go to the even neighbour
    EXPECT_EQ(row.value(0, QStringLiteral("b")).integer(), 14);
    EXPECT_EQ(row.value(0, QStringLiteral("c")).integer(), -2);
    EXPECT_EQ(row.value(0, QStringLiteral("d")).integer(), 7);
    // A numeric null reads as 0 through integer() and as empty through text(), yet still reports
    // isNull().
    EXPECT_EQ(row.value(0, QStringLiteral("e")).integer(), 0);
    EXPECT_TRUE(row.value(0, QStringLiteral("e")).isNull());
    EXPECT_EQ(row.value(0, QStringLiteral("e")).text(), QString());
    // Empty text reads as 0.0, whereas non-numeric text such as "Apr" throws ConversionError
    // instead of giving 0.
    EXPECT_EQ(row.value(0, QStringLiteral("f")).number(), 0.0);
    EXPECT_THROW(row.value(0, QStringLiteral("g")).integer(), ConversionError);
    EXPECT_THROW(row.value(0, QStringLiteral("g")).number(), ConversionError);
    EXPECT_TRUE(row.value(0, QStringLiteral("h")).boolean());
    EXPECT_EQ(row.value(0, QStringLiteral("i")).date(), QDate(2026, 12, 11));
    EXPECT_EQ(row.value(0, QStringLiteral("j")).dateTime(),
              QDateTime(QDate(2026, 12, 11), QTime(9, 30, 5, 250)));
    EXPECT_DOUBLE_EQ(row.value(0, QStringLiteral("k")).number(), 2.5);
    // Column 0 is numeric, 3 an int and 6 a text, so the kinds follow the server's column types.
    EXPECT_EQ(row.columnKind(0), platform::ColumnKind::Number);
    EXPECT_EQ(row.columnKind(3), platform::ColumnKind::Integer);
    EXPECT_EQ(row.columnKind(6), platform::ColumnKind::Text);
    // An unknown column name throws instead of returning a null value.
    EXPECT_THROW(row.value(0, QStringLiteral("nope")), DatabaseError);
}

// The message must start with the server's own text, including its two spaces after "ERROR:", so
// callers see the driver's wording unchanged.
TEST_F(PracticeDatabaseTest, FailingStatementRaisesTheDriverText) {
    try {
        db.query(QStringLiteral("select * from no_such_table"));
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("ERROR:  relation \"no_such_table\" does not exist")))
            << e.what();
    }
    // The connection stays usable after a failed statement.
    EXPECT_EQ(db.query(QStringLiteral("select 1")).value(0, 0).integer(), 1);
}

// Worked numbers: the insert adds 1, 2, 3 (3 rows); the update touches 2 and 3 (2 rows), giving 1,
// 3, 4, whose sum is 8.
TEST_F(PracticeDatabaseTest, ExecuteReportsTouchedRowsAndEachStatementCommits) {
    db.execute(QStringLiteral("create temp table t (n int)"));
    EXPECT_EQ(db.execute(QStringLiteral("insert into t select generate_series(1, 3)")), 3);
    EXPECT_EQ(db.execute(QStringLiteral("update t set n = n + 1 where n > 1")), 2);
    EXPECT_EQ(db.query(QStringLiteral("select sum(n) from t")).value(0, 0).integer(), 8);
}

TEST_F(PracticeDatabaseTest, RefusedConnectionIsAClearError) {
    // Listening and then closing yields a local port that was free a moment ago, so connecting to
    // it should be refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    // A separate Database is used so the fixture's connection stays open for other checks.
    platform::Database other;
    platform::ConnectionSettings refused = settings;
    refused.port = closedPort;
    try {
        other.open(refused);
        FAIL() << "connected to a closed port";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Connection refused"))) << e.what();
    }
    // A failed open leaves the object closed, and a later query throws rather than trying to
    // connect.
    EXPECT_FALSE(other.isOpen());
    EXPECT_THROW(other.query(QStringLiteral("select 1")), DatabaseError);
}

// A peer that accepts the connection but never answers must not hang the program.
TEST_F(PracticeDatabaseTest, SilentServerTimesOut) {
    // The listening socket completes the TCP handshake but nothing ever replies, so only the
    // 2-second connect timeout can end the wait; 10 seconds leaves margin.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    platform::ConnectionSettings mute = settings;
    mute.port = silent.serverPort();
    mute.connectTimeoutSeconds = 2;
    platform::Database other;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(other.open(mute), DatabaseError);
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(PracticeDatabaseTest, ServerDroppingTheConnectionFailsOneStatementThenRecovers) {
    // The backend pid is read first so the later check can prove that a new connection was made.
    const qint64 pid = db.query(QStringLiteral("select pg_backend_pid()")).value(0, 0).integer();
    platform::Database admin;
    admin.open(settings);
    // A second connection is needed because a backend cannot be terminated through itself here;
    // the 5000 is the wait in milliseconds for it to exit.
    admin.query(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(pid));

    // Exactly one statement fails on the dead connection; the next one reconnects and reads the
    // fixture's two practice rows.
    EXPECT_THROW(db.query(QStringLiteral("select count(*) from practice")), DatabaseError);
    EXPECT_EQ(db.query(QStringLiteral("select count(*) from practice")).value(0, 0).integer(), 2);
    EXPECT_NE(db.query(QStringLiteral("select pg_backend_pid()")).value(0, 0).integer(), pid);
}

// A server that stops answering mid-session (its process frozen) ends the wait after the time
// limit and a grace; once it answers again the next statement connects anew.
TEST_F(PracticeDatabaseTest, FrozenServerEndsTheWaitAndTheNextStatementReconnects) {
    // A 1-second statement limit on its own connection keeps the wait short and leaves the
    // fixture's db untouched.
    platform::ConnectionSettings limited = settings;
    limited.statementTimeoutSeconds = 1;
    platform::Database frozen;
    frozen.open(limited);
    // SIGSTOP only works when the test runs as the server's OS user, hence the skip instead of a
    // failure.
    const auto pid = pid_t(frozen.query(QStringLiteral("select pg_backend_pid()")).value(0, 0).integer());
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "the server's process cannot be stopped from this account";
    // The destructor resumes the process on every exit path, including a failed assertion, so the
    // server is never left frozen; the second SIGCONT later is harmless.
    struct Thaw {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{pid};
    QElapsedTimer timer;
    timer.start();
    try {
        frozen.query(QStringLiteral("select 1"));
        ADD_FAILURE() << "a frozen server answered";
    } catch (const platform::DatabaseTimeoutError& e) {
        // With a 1-second limit, the reported 11 seconds is the limit plus the grace the comment
        // above describes.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("The practice database server gave no reply for 11 seconds")))
            << e.what();
    }
    EXPECT_LT(timer.elapsed(), 20000);
    ::kill(pid, SIGCONT);
    // The first statement after the thaw must succeed, on a backend whose pid differs from the
    // frozen one.
    EXPECT_EQ(frozen.query(QStringLiteral("select 1")).value(0, 0).integer(), 1);
    EXPECT_NE(frozen.query(QStringLiteral("select pg_backend_pid()")).value(0, 0).integer(), pid);
}

// A default-constructed Database was never opened, so any query throws.
TEST(Database, ClosedConnectionRefusesWork) {
    platform::Database db;
    EXPECT_THROW(db.query(QStringLiteral("select 1")), DatabaseError);
}

} // namespace
