// Two measurements of the new-campaign wizard, each against a baseline in the same run:
//  1. Sending to 10,000 recipients (campaign row, one mailing statement per recipient in
//     pipelined batches, commit) against COPY of the same 10,000 rows into marketing_mailings
//     in one transaction (aim: at most 3x).
//  2. Counting the recipients of "All Active Patients" in the wizard on the generated practice
//     of 50,000 patients against the bare count statement through libpq (aim: at most 1.2x).
// Needs the PostgreSQL service (ORIVEX_PG_PORT, PGPASSWORD); works in databases of its own.
#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/newcampaign.h"
#include "campaigns/wizard/wizardrules.h"
#include "platform/database.h"
#include "platform/http.h"

#include "scratchdatabase.h"
#include "timing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

namespace {

// kRounds counts measured rounds; each loop below runs extra rounds first to warm caches and drops
// them.
constexpr int kRecipients = 10'000;
constexpr int kRounds = 5;
const QByteArray kSchema = ORIVEX_SOURCE_DIR "/practice-sim/schema.sql";

volatile long sink = 0; // keeps the baseline's reads from being optimised away

// Campaign 1 is inserted with an explicit id through the identity column. setval then moves the
// sequence to 1, so the program's own campaign rows get 2 and up. Campaign 1 remains as the target
// of the COPY baseline's rows.
bool loadSchema(PGconn* conn) {
    QFile schema(QString::fromUtf8(kSchema));
    return schema.open(QIODevice::ReadOnly) && bench::run(conn, schema.readAll()) &&
           bench::run(conn, "insert into practice (practice_id, practice_name) values (1, 'Riverside');"
                            "insert into marketing_campaigns (campaign_id, campaign_name, practice_id) "
                            "overriding system value values (1, 'Copied', 1);"
                            "select setval(pg_get_serial_sequence('marketing_campaigns', 'campaign_id'), 1)");
}

// The port is 0 when ORIVEX_PG_PORT is unset or not a number, as qEnvironmentVariableIntValue
// returns.
platform::ConnectionSettings settingsFor(const QByteArray& database) {
    platform::ConnectionSettings settings;
    settings.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
    settings.port = qEnvironmentVariableIntValue("ORIVEX_PG_PORT");
    settings.database = QString::fromUtf8(database);
    return settings;
}

// The baseline: the same rows by COPY in one transaction.
double copyMailings(PGconn* conn, const QList<campaigns::Recipient>& recipients) {
    // The COPY text is built before the timer starts: one tab-separated line per recipient, always
    // campaign 1, for example "1\t100000\t" followed by the mapped method.
    QByteArray data;
    for (const campaigns::Recipient& r : recipients)
        data += "1\t" + r.patientId.toUtf8() + '\t' + campaigns::mailingMethod(r.prefValue).toUtf8() + '\n';
    QElapsedTimer timer;
    timer.start();
    // begin and commit wrap the copy, so the baseline also pays for a commit, as sending does.
    bench::run(conn, "begin");
    PGresult* start =
        PQexec(conn, "copy marketing_mailings (campaign_id, patient_id, mailing_method) from stdin");
    PQclear(start);
    PQputCopyData(conn, data.constData(), int(data.size()));
    PQputCopyEnd(conn, nullptr);
    // Results are drained until null so the connection is free again. Errors are only printed, so
    // a failed copy still returns a time.
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "%s", PQresultErrorMessage(result));
        PQclear(result);
    }
    bench::run(conn, "commit");
    return bench::elapsedMs(timer);
}

bool measureSending() {
    bench::ScratchDatabase database("send_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
    if (!database.created() || PQstatus(database.connection()) != CONNECTION_OK ||
        !loadSchema(database.connection()))
        return false;
    PGconn* conn = database.connection();
    platform::Database db;
    db.open(settingsFor(database.name()));
    // Patient ids run 100000 to 109999. Indices divisible by 3 (0, 3, 6 and so on) get "sms", the
    // rest "email", about one in three.
    QList<campaigns::Recipient> recipients;
    for (int i = 0; i < kRecipients; ++i)
        recipients.append(
            {QString::number(100'000 + i), i % 3 ? QStringLiteral("email") : QStringLiteral("sms")});
    campaigns::CampaignRow row;
    row.campaignType = QStringLiteral("Recalls");
    row.campaignName = QStringLiteral("Benchmark recall");
    row.reportRunId = QStringLiteral("1");
    row.revenuePerRecipient = 12.5;
    row.messageCount = kRecipients;
    row.practiceId = QStringLiteral("1");

    // Clearing mailings and every campaign but 1 after each step gives both paths the same
    // starting tables in every round.
    const auto empty = [&] {
        return bench::run(
            conn, "delete from marketing_mailings; delete from marketing_campaigns where campaign_id <> 1");
    };
    std::vector<double> ours, copy;
    int written = 0;
    // round runs from 0 to kRounds, that is 6 rounds for 5 kept; round 0 is discarded below.
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // written reflects only the last round, and it alone decides the function's result.
        written = campaigns::writeCampaign(db, row, recipients) ? kRecipients : 0;
        const double sending = bench::elapsedMs(timer);
        empty();
        const double copying = copyMailings(conn, recipients);
        empty();
        if (round > 0) { // the first round warms the server's caches
            ours.push_back(sending);
            copy.push_back(copying);
        }
    }
    const double a = bench::median(ours), b = bench::median(copy);
    std::printf(
        "sending to %d recipients (campaign row, pipelined mailings, commit) %.1f ms; COPY of the same rows "
        "%.1f ms (median of %d)\n",
        kRecipients, a, b, kRounds);
    std::printf("ratio %.2f (aim: at most 3)\n", a / b);
    bench::result("Campaign Manager: sending a campaign", a, b);
    return written == kRecipients;
}

// The generated practice: one practice of 50,000 patients.
const QStringList kGeneratorOptions = {QStringLiteral("--patients"),   QStringLiteral("50000"),
                                       QStringLiteral("--claims"),     QStringLiteral("1000"),
                                       QStringLiteral("--practices"),  QStringLiteral("1"),
                                       QStringLiteral("--campaigns"),  QStringLiteral("2"),
                                       QStringLiteral("--recipients"), QStringLiteral("100")};

// The baseline: statement 2 through plain libpq, every row read.
double bareCount(PGconn* conn, const QByteArray& sql, long* patients) {
    QElapsedTimer timer;
    timer.start();
    PGresult* result = PQexec(conn, sql.constData());
    long total = 0;
    for (int row = 0; row < PQntuples(result); ++row)
        total += std::atol(PQgetvalue(result, row, 1)) + PQgetlength(result, row, 0);
    PQclear(result);
    const double ms = bench::elapsedMs(timer);
    sink = sink + total;
    *patients = total;
    return ms;
}

bool measureCounting(const QString& home) {
    bench::ScratchDatabase database("count_bench_" + QByteArray::number(QCoreApplication::applicationPid()));
    if (!database.created() || PQstatus(database.connection()) != CONNECTION_OK ||
        !bench::generatePractice(database.name(), kGeneratorOptions))
        return false;
    // The QFile is only a name here. The Documents folder is created on the next line, before the
    // open.
    QFile ini(home + QStringLiteral("/Documents/orivex.ini"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[Server]\npgserver=127.0.0.1\nwebserver=127.0.0.1:8282\npgport=" + qgetenv("ORIVEX_PG_PORT") +
              "\npgname=" + database.name() + "\n");
    ini.close();
    auto program = campaigns::startCampaignManager();
    if (!program)
        return false;
    program->form->show();
    // The buttons are clicked through their object names. The wizard is then found by its object
    // name and used directly for counting.
    QTest::mouseClick(program->form->findChild<QWidget*>(QStringLiteral("Button1")), Qt::LeftButton);
    QTest::mouseClick(program->form->findChild<QRadioButton*>(QStringLiteral("RadioButtonNews")),
                      Qt::LeftButton);
    QTest::mouseClick(program->form->findChild<QCheckBox*>(QStringLiteral("CheckBoxAllPatients")),
                      Qt::LeftButton);
    auto* wizard =
        program->form->findChild<campaigns::NewCampaignWizard*>(QStringLiteral("RectangleNewCampaign"));
    // The baseline runs the same statement the wizard uses for "All Active Patients" with
    // mailNews, built here and not taken from the wizard.
    const QByteArray sql = campaigns::countStatementForAllActive(QStringLiteral("mailNews")).toUtf8();
    std::vector<double> ours, bare;
    long patients = 0;
    // kRounds * 2 + 1 rounds run; round 0 warms caches and is dropped, leaving 10 measured pairs.
    for (int round = 0; round <= kRounds * 2; ++round) {
        QElapsedTimer timer;
        timer.start();
        wizard->countRecipients();
        const double counting = bench::elapsedMs(timer);
        const double plain = bareCount(database.connection(), sql, &patients);
        if (round > 0) {
            ours.push_back(counting);
            bare.push_back(plain);
        }
    }
    const double a = bench::median(ours), b = bench::median(bare);
    std::printf(
        "counting All Active Patients of %ld patients in the wizard %.1f ms; the bare count statement "
        "%.1f ms (median of %d)\n",
        patients, a, b, kRounds * 2);
    std::printf("ratio %.2f (aim: at most 1.2)\n", a / b);
    bench::result("Campaign Manager: wizard recipient count", a, b);
    // Success needs rows from the bare statement and a nonzero send_total from the wizard's own
    // count.
    return patients > 0 && wizard->send_total > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!bench::hasPostgres("bench_campaigns_sending"))
        return 2;
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    QApplication app(argc, argv);
    // The fake HTTP client is installed once, before either measurement starts the program.
    platform::setHttpClientFactory(std::make_unique<platform::FakeHttp>());
    const bool sent = measureSending();
    // Counting runs even when sending failed; both must succeed for exit status 0.
    const bool counted = measureCounting(home.path());
    return sent && counted ? 0 : 1;
}
