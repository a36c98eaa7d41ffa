// The UDA Tracker on generated practices of 200,000 and 1,000,000 claims (or the sizes given as
// arguments): start-up up to the first complete report (settings, connection, lists, figures,
// targets, forecast and chart) and one filter change (the month November: its figures, and the
// running year's again for the forecast panel) and the practice view (every contract of the
// running year with its performers), each against a plain libpq client running the very
// statements the program sent, reading every field. The stand-in practice (the service's own
// database, practice-sim/seed.sql) is measured first, then the generated sizes. The start-up baseline opens a
// new server session, as a program start does: a new session's first statements cost the server more
// (catalogue caches, planning), which no client can avoid, so a warm-session baseline would count the
// server's cost as the program's. The filter change's baseline runs on that session. Prints the times and
// ratios per size (aim: at most 1.3). Needs the PostgreSQL service (ORIVEX_PG_PORT, PGPASSWORD); fills a
// database of its own with the large-practice generator per size and drops it at the end.
#include "platform/clock.h"
#include "platform/dataset.h"
#include "udatracker/app/mainform.h"
#include "udatracker/app/startup.h"

#include "scratchdatabase.h"
#include "timing.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 3;

// The generator's claims run up to this day; the program is started on it, so the report is
// the running year's (April to December).
const QDate kToday(2026, 12, 11);

volatile size_t sink = 0; // keeps the baseline's reads from being optimised away

// The baseline: the statements one after the other through plain libpq, every field of every
// row read. False when one fails.
bool runWithLibpq(PGconn* conn, const QStringList& statements) {
    for (const QString& sql : statements) {
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "%s", PQresultErrorMessage(result));
            PQclear(result);
            return false;
        }
        size_t touched = 0;
        for (int row = 0; row < PQntuples(result); ++row)
            for (int column = 0; column < PQnfields(result); ++column)
                touched += static_cast<size_t>(PQgetlength(result, row, column));
        PQclear(result);
        sink = sink + touched;
    }
    return true;
}

struct Figures {
    double startUp = 0, startUpBaseline = 0, change = 0, changeBaseline = 0, practice = 0,
           practiceBaseline = 0;
    int startStatements = 0, changeStatements = 0, practiceStatements = 0, practiceLines = 0;
};

bool measureDatabase(const QByteArray& databaseName, const QString& homeDir, Figures* out);

// One practice of that many claims, made by the generator in a database of the bench's own.
bool measure(long claims, const QString& homeDir, Figures* out) {
    bench::ScratchDatabase database("uda_bench_" + QByteArray::number(QCoreApplication::applicationPid()) +
                                    '_' + QByteArray::number(qlonglong(claims)));
    if (!database.created())
        return false;
    PGconn* conn = database.connection();
    const QStringList options = {QStringLiteral("--claims"),    QString::number(claims),
                                 QStringLiteral("--patients"),  QStringLiteral("5000"),
                                 QStringLiteral("--campaigns"), QStringLiteral("1")};
    if (PQstatus(conn) != CONNECTION_OK || !bench::generatePractice(database.name(), options))
        return false;
    bench::run(conn, "analyze");
    return measureDatabase(database.name(), homeDir, out);
}

// A practice database measured over the rounds (one more unmeasured first, to warm the
// server's cache and the program's).
bool measureDatabase(const QByteArray& databaseName, const QString& homeDir, Figures* out) {
    QFile ini(homeDir + QStringLiteral("/Documents/ovAdmin.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write("[Config]\npgserver=127.0.0.1\npgport=" + qgetenv("ORIVEX_PG_PORT") +
              "\npgname=" + databaseName +
              // A measurement, not a practice's use: no statement is cut off on a loaded machine.
              "\npgtimeout=600\n");
    ini.close();

    std::vector<double> startUp, startUpBaseline, change, changeBaseline, practice, practiceBaseline;
    for (int round = -1; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto form = udatracker::startUdaTracker();
        if (!form)
            return false;
        form->show();
        QCoreApplication::processEvents(); // the window lays out and paints its first report
        const double started = bench::elapsedMs(timer);
        const QStringList atStart = form->statementsSent();

        auto* month = form->findChild<QComboBox*>(QStringLiteral("ComboBoxMonth"));
        timer.restart();
        month->setCurrentIndex(month->findText(QStringLiteral("November")));
        QCoreApplication::processEvents();
        const double changed = bench::elapsedMs(timer);
        const QStringList onChange = form->statementsSent().mid(atStart.size());
        if (form->PgQueryFigures->rowCount() == 0 || onChange.isEmpty()) {
            std::fprintf(stderr, "bench_udatracker: the report came out empty\n");
            return false;
        }
        const qsizetype beforePractice = form->statementsSent().size();
        timer.restart();
        form->ShowPractice();
        QCoreApplication::processEvents();
        const double practiceShown = bench::elapsedMs(timer);
        const QStringList onPractice = form->statementsSent().mid(beforePractice);
        out->practiceLines = int(form->practiceView()->lines().size());
        if (out->practiceLines == 0) {
            std::fprintf(stderr, "bench_udatracker: the practice view came out empty\n");
            return false;
        }
        form.reset();

        QElapsedTimer session;
        session.start();
        PGconn* fresh = PQconnectdb(bench::conninfo(databaseName).constData());
        if (PQstatus(fresh) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(fresh));
            PQfinish(fresh);
            return false;
        }
        bool ok = runWithLibpq(fresh, atStart);
        const double startBase = bench::elapsedMs(session);
        session.restart();
        ok = ok && runWithLibpq(fresh, onChange);
        const double changeBase = bench::elapsedMs(session);
        session.restart();
        ok = ok && runWithLibpq(fresh, onPractice);
        const double practiceBase = bench::elapsedMs(session);
        PQfinish(fresh);
        if (!ok)
            return false;
        if (round < 0)
            continue;
        startUp.push_back(started);
        startUpBaseline.push_back(startBase);
        change.push_back(changed);
        changeBaseline.push_back(changeBase);
        practice.push_back(practiceShown);
        practiceBaseline.push_back(practiceBase);
        out->startStatements = int(atStart.size());
        out->changeStatements = int(onChange.size());
        out->practiceStatements = int(onPractice.size());
    }
    out->startUp = bench::median(startUp);
    out->startUpBaseline = bench::median(startUpBaseline);
    out->change = bench::median(change);
    out->changeBaseline = bench::median(changeBaseline);
    out->practice = bench::median(practice);
    out->practiceBaseline = bench::median(practiceBaseline);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!bench::hasPostgres("bench_udatracker"))
        return 2;
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtol(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {200'000, 1'000'000};
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    QApplication app(argc, argv);
    platform::setClock(platform::makeFixedClock(QDateTime(kToday, QTime(12, 0))));
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));

    const auto report = [](const QString& what, const Figures& f) {
        std::printf("UDA Tracker, %s (median of %d):\n"
                    "  start-up to the first report %.1f ms; a new libpq session running its %d statements "
                    "%.1f ms; ratio %.2f (aim: at most 1.3)\n"
                    "  one filter change (November) %.1f ms; libpq running its %d statements %.1f ms; "
                    "ratio %.2f (aim: at most 1.3)\n"
                    "  the practice view (%d lines) %.1f ms; libpq running its %d statements %.1f ms; "
                    "ratio %.2f (aim: at most 1.3)\n",
                    qPrintable(what), kRounds, f.startUp, f.startStatements, f.startUpBaseline,
                    f.startUp / f.startUpBaseline, f.change, f.changeStatements, f.changeBaseline,
                    f.change / f.changeBaseline, f.practiceLines, f.practice, f.practiceStatements,
                    f.practiceBaseline, f.practice / f.practiceBaseline);
        std::fflush(stdout);
    };
    // The stand-in practice as the services load it, unless only sizes were asked for.
    const QByteArray standIn = qgetenv("ORIVEX_PG_DATABASE");
    if (argc == 1 && !standIn.isEmpty()) {
        Figures f;
        if (!measureDatabase(standIn, home.path(), &f))
            return 1;
        report(QStringLiteral("the stand-in practice (%1)").arg(QString::fromLatin1(standIn)), f);
    }
    for (const long claims : sizes) {
        Figures f;
        if (claims <= 0 || !measure(claims, home.path(), &f))
            return 1;
        report(QStringLiteral("%1 claims").arg(claims), f);
    }
    return 0;
}
