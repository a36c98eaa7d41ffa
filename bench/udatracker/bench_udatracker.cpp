// Starts the UDA Tracker on a generated practice with 200,000 claims and times start-up up to
// the first complete report (settings, connection, lists, figures, target and chart), against
// a plain libpq client doing the least the same report needs: open a session, run the figures
// and target statements once, read every field. Both start from a new server session, as a
// program start does: a new session's first statement costs the server about half as much again
// (catalogue caches, planning), which no client can avoid, so a warm-session baseline would
// count the server's cost as the program's. The figures statement's time on a warm session is
// printed too. Prints the ratio (aim: at most 1.3). Needs the PostgreSQL service
// (ORIVEX_PG_PORT, PGPASSWORD); fills a database of its own with the large-practice generator
// and drops it at the end.
#include "platform/clock.h"
#include "platform/dataset.h"
#include "udatracker/app/mainform.h"
#include "udatracker/app/startup.h"
#include "udatracker/report/statements.h"

#include "scratchdatabase.h"
#include "timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kClaims = 200'000;
constexpr int kRounds = 5;

// The generator's claims run up to this day; the program is started on it, so the report is
// the running year's (April to December).
const QDate kToday(2026, 12, 11);

volatile size_t sink = 0; // keeps the baseline's reads from being optimised away

const QStringList kGeneratorOptions = {QStringLiteral("--claims"),    QString::number(kClaims),
                                       QStringLiteral("--patients"),  QStringLiteral("5000"),
                                       QStringLiteral("--campaigns"), QStringLiteral("1")};

// The baseline: one statement through plain libpq, every field of every row read.
double runWithLibpq(PGconn* conn, const QByteArray& sql, int* rows) {
    QElapsedTimer timer;
    timer.start();
    PGresult* result = PQexec(conn, sql.constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s", PQresultErrorMessage(result));
    const int n = PQntuples(result), columns = PQnfields(result);
    size_t touched = 0;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < columns; ++column)
            touched += static_cast<size_t>(PQgetlength(result, row, column));
    PQclear(result);
    const double ms = bench::elapsedMs(timer);
    sink = sink + touched;
    *rows = n;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!bench::hasPostgres("bench_udatracker"))
        return 2;
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    QApplication app(argc, argv);
    platform::setClock(platform::makeFixedClock(QDateTime(kToday, QTime(12, 0))));

    bench::ScratchDatabase database("uda_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
    if (!database.created())
        return 1;
    PGconn* conn = database.connection();
    if (PQstatus(conn) != CONNECTION_OK || !bench::generatePractice(database.name(), kGeneratorOptions))
        return 1;
    bench::run(conn, "analyze");
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    QFile ini(home.path() + QStringLiteral("/Documents/ovAdmin.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Config]\npgserver=127.0.0.1\npgport=" + qgetenv("ORIVEX_PG_PORT") +
              "\npgname=" + database.name() + "\n");
    ini.close();

    std::vector<double> ours, plain, figuresOnly;
    QByteArray figuresSql, targetSql;
    int rows = 0, plainRows = 0, targetRows = 0;
    // One round unmeasured, to warm both the server's cache and the program's.
    for (int round = -1; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto form = udatracker::startUdaTracker();
        if (!form)
            return 1;
        form->show();
        QCoreApplication::processEvents(); // the window lays out and paints its first report
        const double ms = bench::elapsedMs(timer);
        rows = form->PgQueryFigures->rowCount();
        figuresSql = form->PgQueryFigures->sql().toUtf8();
        targetSql = udatracker::targetStatement({}).toUtf8();
        form.reset();

        QElapsedTimer session;
        session.start();
        PGconn* fresh = PQconnectdb(bench::conninfo(database.name()).constData());
        if (PQstatus(fresh) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(fresh));
            PQfinish(fresh);
            return 1;
        }
        runWithLibpq(fresh, figuresSql, &plainRows);
        runWithLibpq(fresh, targetSql, &targetRows);
        const double baseline = bench::elapsedMs(session);
        PQfinish(fresh);
        const double warm = runWithLibpq(conn, figuresSql, &plainRows);
        if (round < 0)
            continue;
        ours.push_back(ms);
        figuresOnly.push_back(warm);
        plain.push_back(baseline);
    }
    const double a = bench::median(ours), b = bench::median(plain);
    std::printf("UDA Tracker, %d claims: start-up to the first report (%d months) %.1f ms; a new libpq "
                "session running the figures and target statements %.1f ms; the figures statement on a "
                "warm session %.1f ms (median of %d)\n",
                kClaims, rows, a, b, bench::median(figuresOnly), kRounds);
    std::printf("ratio %.2f (aim: at most 1.3)\n", a / b);
    return rows > 0 && rows == plainRows && targetRows == 1 ? 0 : 1;
}
