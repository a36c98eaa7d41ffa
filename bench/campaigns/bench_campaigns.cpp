// Opens the results of a campaign with 50,000 mailings in the Campaign Manager's window and
// sorts them by patient name, against fetching the same rows with plain libpq in the same
// run; prints both times and their ratio (aim: at most 2). Needs the PostgreSQL service
// (ORIVEX_PG_PORT, PGPASSWORD); makes a database of its own and drops it at the end.
#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"
#include "platform/dialogs.h"
#include "platform/http.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMailings = 50'000;
constexpr int kRounds = 7;

// The large practice: 50,000 patients, each sent one message of campaign 1 in any status.
const char* const kLargePractice = R"sql(
insert into practice (practice_id, practice_name) values (1, 'Large Practice');
insert into patient (patient_id, practice_id, title, forenames, surname)
select 'P' || g, 1, 'Ms',
       (array['Anna Maria', 'bob', 'Charlie', 'dora', 'Émile', 'Fatima Zahra', 'george', 'Hannah'])[1 + g % 8],
       (array['Smith', 'jones', 'Ó Súilleabháin', 'McDonald', 'evans', 'Taylor', 'brown', 'Wilson', 'Khan'])[1 + (g / 8) % 9]
         || (g % 997)
from generate_series(1, 50000) g;
insert into document_store (patient_id, doc_name)
select 'P' || g, 'mailing ' || g from generate_series(1, 50000, 10) g;
insert into marketing_campaigns (campaign_id, campaign_type, campaign_name, message_count, campaign_rpr, practice_id)
overriding system value values (1, 'marketing', 'Large newsletter', 50000, 1.5, 1);
insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate,
                                mailing_adate, mailing_document, target)
select 1, 'P' || g, (array['email', 'sms', 'postal'])[1 + g % 3], (array['s', 'r', 'b'])[1 + (g / 3) % 3],
       '2026-01-05 09:00'::timestamp + g * interval '1 second',
       case when g % 2 = 0 then '2026-01-06 09:00'::timestamp + g * interval '7 seconds' end,
       case when g % 10 = 1 then g / 10 + 1 end, 'p' || g || '@example.invalid'
from generate_series(1, 50000) g;
analyze;
)sql";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray conninfo(const QByteArray& database) {
    return "host=" + qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1")).toUtf8() +
           " port=" + qgetenv("ORIVEX_PG_PORT") + " user=postgres dbname=" + database;
}

volatile size_t sink = 0; // keeps the baseline's reads from being optimised away

bool run(PGconn* conn, const QByteArray& sql) {
    PGresult* result = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(result));
    PQclear(result);
    return ok;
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
            touched += static_cast<size_t>(PQgetlength(result, row, column)) + (PQgetvalue(result, row, column)[0] != 0);
    PQclear(result);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    sink = sink + touched;
    *rows = n;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ORIVEX_PG_PORT")) {
        std::fprintf(stderr, "bench_campaigns needs the PostgreSQL service (ORIVEX_PG_PORT); run it through ./dev bench\n");
        return 2;
    }
    // A home of its own: settings file, lock and dialogs never touch the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("ORIVEX_DIALOG_LOG", QByteArray(home.path().toUtf8() + "/dialogs.log"));
    QApplication app(argc, argv);

    const QByteArray database = "camp_bench_" + QByteArray::number(QCoreApplication::applicationPid());
    PGconn* admin = PQconnectdb(conninfo("postgres").constData());
    if (PQstatus(admin) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(admin));
        return 1;
    }
    run(admin, "create database " + database);
    PGconn* conn = PQconnectdb(conninfo(database).constData());
    QFile schema(QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql"));
    int status = 1;
    if (PQstatus(conn) == CONNECTION_OK && schema.open(QIODevice::ReadOnly) && run(conn, schema.readAll()) &&
        run(conn, kLargePractice)) {
        QDir().mkpath(home.path() + QStringLiteral("/Documents"));
        QFile ini(home.path() + QStringLiteral("/Documents/orivex.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Server]\npgserver=127.0.0.1\nwebserver=127.0.0.1:8282\npgport=" + qgetenv("ORIVEX_PG_PORT") +
                      "\npgname=" + database + "\n");
        ini.close();
        // The feedback request is the web server's work, not the program's: answered at once here.
        platform::setHttpClientFactory(std::make_unique<platform::FakeHttp>());
        auto program = campaigns::startCampaignManager();
        if (program) {
            program->form->show();
            QCoreApplication::processEvents();
            // One round unmeasured, to warm both the server's cache and the program's.
            program->form->ShowCampaignResults(QStringLiteral("1"));
            program->form->Button2Click();
            const QByteArray sql = program->data->PgQueryCampaignResults->effectiveSql().toUtf8();
            std::vector<double> ours, plain;
            int rows = 0, plainRows = 0;
            fetchWithLibpq(conn, sql, &plainRows);
            for (int round = 0; round < kRounds; ++round) {
                plain.push_back(fetchWithLibpq(conn, sql, &plainRows));
                QElapsedTimer timer;
                timer.start();
                program->form->ShowCampaignResults(QStringLiteral("1"));
                program->form->TMSFMXLiveGrid1CanSortColumn(0);
                QCoreApplication::processEvents(); // the grid lays out and paints its first rows
                ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                rows = program->data->PgQueryCampaignResults->rowCount();
                program->form->Button2Click();
            }
            const double a = median(ours), b = median(plain);
            std::printf("campaign results, %d mailings: open and sort by patient name %.1f ms; plain libpq fetch of "
                        "%d rows %.1f ms (median of %d)\n",
                        rows, a, plainRows, b, kRounds);
            std::printf("ratio %.2f (aim: at most 2)\n", a / b);
            status = rows == kMailings && plainRows == kMailings ? 0 : 1;
        }
    }
    PQfinish(conn);
    run(admin, "drop database if exists " + database + " with (force)");
    PQfinish(admin);
    return status;
}
