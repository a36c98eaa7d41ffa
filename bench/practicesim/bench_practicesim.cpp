// Makes the large practice (50,000 patients, 200,000 claims; other sizes as arguments, passed
// to the generator) in a database of its own, and times it against the database writing the
// same number of rows by itself (insert from generate_series into one table with one index),
// median of three rounds each; prints both times and their ratio. Needs the PostgreSQL
// service (ORIVEX_PG_PORT, PGPASSWORD).
#include "scratchdatabase.h"
#include "timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

namespace {

// Each list of times needs exactly this many entries before main prints a result; the median of 3
// is the second-smallest.
constexpr int kRounds = 3;

// Runs the generator; the rows it wrote (its "table<TAB>rows" lines), or -1.
long long generate(const QByteArray& database, const QStringList& arguments, double* ms) {
    // The generator is given the scratch database only through the PG* variables; PGPASSWORD
    // passes through from the inherited environment.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGHOST"),
                       qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1")));
    environment.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("ORIVEX_PG_PORT"));
    environment.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
    environment.insert(QStringLiteral("PGDATABASE"), QString::fromUtf8(database));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(PRACTICE_SIM), QStringList{QStringLiteral("generate")} + arguments);
    // Waits up to 600,000 ms (10 min). A timeout, crash or non-zero exit prints the generator's
    // stderr and returns -1, which ends the rounds.
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return -1;
    }
    *ms = bench::elapsedMs(timer);
    long long rows = 0;
    // Sums the number after the first tab on each line. A line without a tab has indexOf -1, so
    // the whole line is read, and a non-number gives 0. For example, "patients\t50000" and
    // "claims\t200000" sum to 250,000.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        rows += line.mid(line.indexOf('\t') + 1).toLongLong();
    return rows;
}

// Times the database writing that many rows itself: create, insert from generate_series, index.
// The first drop happens before the timer starts, so a table left by a failed round cannot break
// the create. Returns -1 when any step fails, and the && stops at that step.
double baseline(PGconn* conn, long long rows) {
    bench::run(conn, "drop table if exists bench_rows");
    QElapsedTimer timer;
    timer.start();
    const bool ok =
        bench::run(conn, "create table bench_rows (id int, practice_id int, field text, value text)") &&
        bench::run(conn, "insert into bench_rows select g, g % 2 + 1, 'field' || g % 6, md5(g::text) "
                         "from generate_series(1, " +
                             QByteArray::number(rows) + ") g") &&
        bench::run(conn, "create index on bench_rows (id, field)");
    const double ms = bench::elapsedMs(timer);
    // Dropped on success and failure alike, so the next round starts empty.
    bench::run(conn, "drop table if exists bench_rows");
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::hasPostgres("bench_practicesim"))
        return 2;
    const QStringList sizes = QCoreApplication::arguments().mid(1);
    // The process id in the name keeps runs at the same time from sharing a database.
    bench::ScratchDatabase database("sim_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
    if (!database.created())
        return 1;
    PGconn* conn = database.connection();
    // Silences notices such as the skip message from "drop table if exists".
    bench::run(conn, "set client_min_messages = warning");

    int status = 1;
    std::vector<double> ours, plain;
    long long rows = 0;
    for (int round = 0; round < kRounds && PQstatus(conn) == CONNECTION_OK; ++round) {
        double ms = 0;
        // Only the first round loads the schema file; later rounds pass --replace to the generator
        // instead.
        const QStringList setup =
            round == 0 ? QStringList{QStringLiteral("--schema"),
                                     QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql")}
                       : QStringList{QStringLiteral("--replace")};
        rows = generate(database.name(), setup + sizes, &ms);
        // A failed or empty generation ends the rounds, leaving fewer than kRounds times, so main
        // returns 1.
        if (rows <= 0)
            break;
        ours.push_back(ms);
        const double base = baseline(conn, rows);
        if (base <= 0)
            break;
        plain.push_back(base);
    }
    if (ours.size() == kRounds && plain.size() == kRounds) {
        const double a = bench::median(ours), b = bench::median(plain);
        std::printf(
            "large practice, %lld rows: generator %.0f ms (%.0f rows/s); the database inserting as many "
            "rows itself %.0f ms (median of %d)\n",
            rows, a, static_cast<double>(rows) / a * 1000, b, kRounds);
        std::printf("ratio %.2f (aim: at most 3)\n", a / b);
        bench::result("practice-sim: generating a large practice", a, b);
        status = 0;
    }
    return status;
}
