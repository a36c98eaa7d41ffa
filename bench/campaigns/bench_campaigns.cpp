// Opens the results of a campaign with 50,000 mailings in the Campaign Manager's window and
// sorts them by patient name, against fetching the same rows with plain libpq in the same
// run; prints both times and their ratio (aim: at most 2). Needs the PostgreSQL service
// (ORIVEX_PG_PORT, PGPASSWORD); fills a database of its own with the large-practice
// generator and drops it at the end.
#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"
#include "platform/dialogs.h"
#include "platform/http.h"

#include "scratchdatabase.h"
#include "timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMailings = 50'000;
constexpr int kRounds = 7;

// The large generated practice, one practice, sized so that its newsletter reaches 50,000
// patients (the generator caps every campaign at --recipients); the newest campaign is
// still unsent, so a fourth is made to leave the newsletter (the third) sent.
const QStringList kGeneratorOptions = {QStringLiteral("--patients"),   QStringLiteral("120000"),
                                       QStringLiteral("--claims"),     QStringLiteral("1000"),
                                       QStringLiteral("--practices"),  QStringLiteral("1"),
                                       QStringLiteral("--campaigns"),  QStringLiteral("4"),
                                       QStringLiteral("--recipients"), QStringLiteral("50000")};

volatile size_t sink = 0; // keeps the baseline's reads from being optimised away

// The campaign with the most mailings, when it has the 50,000 the measurement is about.
QString largestCampaign(PGconn* conn) {
    PGresult* result =
        PQexec(conn, "select campaign_id, count(*) from marketing_mailings group by campaign_id "
                     "order by 2 desc limit 1");
    QString id;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
        std::atoi(PQgetvalue(result, 0, 1)) == kMailings)
        id = QString::fromUtf8(PQgetvalue(result, 0, 0));
    else
        std::fprintf(stderr, "the generated practice has no campaign of %d mailings\n", kMailings);
    PQclear(result);
    return id;
}

// The baseline: the same statement through plain libpq, every field of every row read.
double fetchWithLibpq(PGconn* conn, const QByteArray& sql, int* rows) {
    QElapsedTimer timer;
    timer.start();
    PGresult* result = PQexec(conn, sql.constData());
    const int n = PQntuples(result), columns = PQnfields(result);
    size_t touched = 0;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < columns; ++column)
            touched += static_cast<size_t>(PQgetlength(result, row, column)) +
                       (PQgetvalue(result, row, column)[0] != 0);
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
    if (!bench::hasPostgres("bench_campaigns"))
        return 2;
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    QApplication app(argc, argv);

    bench::ScratchDatabase database("camp_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
    if (!database.created())
        return 1;
    PGconn* conn = database.connection();
    int status = 1;
    QString campaign;
    if (PQstatus(conn) == CONNECTION_OK && bench::generatePractice(database.name(), kGeneratorOptions))
        campaign = largestCampaign(conn);
    if (!campaign.isEmpty()) {
        QDir().mkpath(home.path() + QStringLiteral("/Documents"));
        QFile ini(home.path() + QStringLiteral("/Documents/orivex.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Server]\npgserver=127.0.0.1\nwebserver=127.0.0.1:8282\npgport=" +
                      qgetenv("ORIVEX_PG_PORT") + "\npgname=" + database.name() + "\n");
        ini.close();
        // The feedback request is the web server's work, not the program's: answered at once here.
        platform::setHttpClientFactory(std::make_unique<platform::FakeHttp>());
        auto program = campaigns::startCampaignManager();
        if (program) {
            program->form->show();
            QCoreApplication::processEvents();
            // One round unmeasured, to warm both the server's cache and the program's.
            program->form->showCampaignResults(campaign);
            program->form->closeCampaignResults();
            const QByteArray sql = program->data->PgQueryCampaignResults->effectiveSql().toUtf8();
            std::vector<double> ours, plain;
            int rows = 0, plainRows = 0;
            fetchWithLibpq(conn, sql, &plainRows);
            for (int round = 0; round < kRounds; ++round) {
                plain.push_back(fetchWithLibpq(conn, sql, &plainRows));
                QElapsedTimer timer;
                timer.start();
                program->form->showCampaignResults(campaign);
                program->form->sortResults(0);
                QCoreApplication::processEvents(); // the grid lays out and paints its first rows
                ours.push_back(bench::elapsedMs(timer));
                rows = program->data->PgQueryCampaignResults->rowCount();
                program->form->closeCampaignResults();
            }
            const double a = bench::median(ours), b = bench::median(plain);
            std::printf(
                "campaign results, %d mailings: open and sort by patient name %.1f ms; plain libpq fetch of "
                "%d rows %.1f ms (median of %d)\n",
                rows, a, plainRows, b, kRounds);
            std::printf("ratio %.2f (aim: at most 2)\n", a / b);
            bench::result("Campaign Manager: campaign results", a, b);
            status = rows == kMailings && plainRows == kMailings ? 0 : 1;
        }
    }
    return status;
}
