// The large-practice generator run small in a database of its own: the sizes asked for, the
// references between tables that the schema leaves unchecked, claims that fit their
// performer's contracts and the bands, and the same rows for the same seed.
#include "platform/database.h"

#include "testenv.h"
#include "testpaths.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The generator is run as a separate process, so the tests see only its exit code, its error
// output and the rows it leaves in the database.
const QString kProgram = QStringLiteral(ORIVEX_BINARY_DIR "/practice-sim/practice-sim");
// Only the first run in each database passes this schema through --schema; the second test's later
// runs leave it out and reuse the tables that are already there.
const QString kSchema = QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql");

// An exitCode of -1 marks a process that did not exit normally, for example one killed after the
// time-out, so it is never taken for a code the generator chose.
struct Outcome {
    int exitCode = -1;
    QString errors;
};

// Every call puts the "generate" subcommand before the arguments. The default environment is the
// test process's own, which the option test uses because it creates no database.
Outcome runGenerator(const QStringList& arguments,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, QStringList{QStringLiteral("generate")} + arguments);
    // After two minutes the child is killed, then waited for again so the QProcess is not
    // destroyed while it still runs; its exit status is then not NormalExit, and the Outcome
    // carries -1.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

class GenerateTest : public ::testing::Test {
protected:
    // Each test gets its own database with a random name, created over an admin connection to the
    // postgres database, so rows from one test never reach another.
    void SetUp() override {
        ORIVEX_REQUIRE_SERVICE(port, "ORIVEX_PG_PORT", "PostgreSQL");
        // An existing PGPASSWORD wins; otherwise it is set in this process before the environment
        // is copied below, so the generator inherits it.
        if (qEnvironmentVariableIsEmpty("PGPASSWORD"))
            qputenv("PGPASSWORD", qgetenv("ORIVEX_PG_PASSWORD"));
        settings.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
        settings.port = port.toInt();
        settings.user = qEnvironmentVariable("ORIVEX_PG_USER", QStringLiteral("postgres"));
        settings.database = QStringLiteral("postgres");
        admin.open(settings);
        // Id128 gives 32 hex digits with no braces or dashes, so the name keeps to letters, digits
        // and an underscore and can go into create database without quoting.
        name = QStringLiteral("generate_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin.execute(QStringLiteral("create database ") + name);
        // From here on, settings name the new database, and db connects to it later, while admin
        // stays on postgres, from which the test database can be dropped.
        settings.database = name;

        // The generator learns where to connect only from these PG variables; no connection option
        // is passed on its command line.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGHOST"), settings.host);
        environment.insert(QStringLiteral("PGPORT"), port);
        environment.insert(QStringLiteral("PGUSER"), settings.user);
        environment.insert(QStringLiteral("PGDATABASE"), name);
    }

    // db is closed first. with (force) also ends any session still on the database before dropping
    // it. Nothing is dropped when admin never opened.
    void TearDown() override {
        db.close();
        if (admin.isOpen())
            admin.execute(QStringLiteral("drop database if exists ") + name +
                          QStringLiteral(" with (force)"));
    }

    Outcome generate(const QStringList& arguments) { return runGenerator(arguments, environment); }

    // db is opened on first use. The first column of the first row is read as an integer, which
    // also lets an insert with a returning clause be counted.
    qint64 count(const char* sql) {
        if (!db.isOpen())
            db.open(settings);
        return db.query(QString::fromUtf8(sql)).value(0, 0).integer();
    }

    // Every generated row of the tables whose rows carry no time of their own making.
    QString digest() {
        if (!db.isOpen())
            db.open(settings);
        QString all;
        // Each table's rows are cast to text, sorted, joined with '|' and hashed. Sorting makes
        // the hash depend only on the rows' content, not on the order they are stored in. The ten
        // hashes are joined in a fixed table order.
        for (const char* table :
             {"patient", "patient_preferences", "report_run", "staff_config", "nhs_fp17_detail", "nhs_fp17",
              "nhs_fp17_schedule", "marketing_campaigns", "marketing_mailings", "document_store"})
            all += db.query(QStringLiteral("select md5(string_agg(t::text, '|' order by t::text)) from %1 t")
                                .arg(QString::fromUtf8(table)))
                       .value(0, 0)
                       .text();
        return all;
    }

    platform::ConnectionSettings settings;
    platform::Database admin;
    platform::Database db;
    QString name;
    QProcessEnvironment environment;
};

TEST_F(GenerateTest, SmallPracticeHasTheAskedSizesAndConsistentRows) {
    const Outcome run =
        generate({QStringLiteral("--schema"), kSchema, QStringLiteral("--patients"), QStringLiteral("400"),
                  QStringLiteral("--claims"), QStringLiteral("3000"), QStringLiteral("--practices"),
                  QStringLiteral("3"), QStringLiteral("--campaigns"), QStringLiteral("9"),
                  QStringLiteral("--recipients"), QStringLiteral("40"), QStringLiteral("--seed"),
                  QStringLiteral("7")});
    // ASSERT stops the test here, so the row checks never run against a failed generation, and the
    // generator's error output is shown.
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    EXPECT_EQ(count("select count(*) from patient"), 400);
    EXPECT_EQ(count("select count(*) from practice"), 3);
    // Claims are counted as distinct fp17_id because one claim can be submitted more than once,
    // which is checked below; the complete_date field appears once per claim.
    EXPECT_EQ(count("select count(distinct fp17_id) from nhs_fp17_detail"), 3000);
    EXPECT_EQ(count("select count(*) from nhs_fp17 where fp17_field = 'complete_date'"), 3000);
    EXPECT_EQ(count("select count(*) from marketing_campaigns"), 9);
    // With nine campaigns and at most 40 recipients each, more than 100 mailings means the
    // campaigns are not nearly empty.
    EXPECT_GT(count("select count(*) from marketing_mailings"), 100);
    EXPECT_EQ(count("select max(n) from (select count(*) n from marketing_mailings group by campaign_id) x"),
              40);

    // Each query counts the rows that break one rule.
    struct Rule {
        const char* what;
        const char* sql;
    };
    // Each query must return 0. In the contract rule, configvalue "A,B" becomes ",A,B," and cno B
    // must match "%,B,%", so a contract id that is only a prefix of another does not pass. In the
    // band rule, a null date_to leaves a weight open-ended. In the mailing rule, status must be
    // null exactly when ddate is, and 's' exactly when a status is set but adate is null.
    const Rule rules[] = {
        {"claim fields without a submission",
         "select count(*) from nhs_fp17 f where not exists (select 1 from nhs_fp17_detail d "
         "where d.fp17_id = f.fp17_id and d.practice_id = f.practice_id)"},
        {"submission without the six claim fields",
         "select count(*) from (select distinct fp17_id, practice_id from nhs_fp17_detail) d "
         "where (select count(*) from nhs_fp17 f where f.fp17_id = d.fp17_id and f.practice_id = "
         "d.practice_id) <> 6"},
        {"answer to an unknown claim",
         "select count(*) from nhs_fp17_schedule s where not exists (select 1 from nhs_fp17_detail d "
         "where d.fp17_id = s.fp17_id and d.practice_id = s.practice_id)"},
        {"submission for a patient of another practice",
         "select count(*) from nhs_fp17_detail d left join patient p on p.patient_id = d.patient_id "
         "where p.practice_id is distinct from d.practice_id"},
        {"claim under a contract its performer does not hold",
         "select count(*) from nhs_fp17 s join nhs_fp17 c on c.fp17_id = s.fp17_id and c.fp17_field = 'cno' "
         "left join staff_config k on k.staff_id = s.fp17_value and k.configname = 'nhsedi_cno' "
         "where s.fp17_field = 'staff_id' and (',' || k.configvalue || ',') not like ('%,' || c.fp17_value "
         "|| ',%')"},
        {"claim whose band has not exactly one weight on its completion date",
         "select count(*) from nhs_fp17 b join nhs_fp17 c on c.fp17_id = b.fp17_id and c.fp17_field = "
         "'complete_date' "
         "where b.fp17_field = 'band' and (select count(*) from nhs_uda u where u.uda_id = b.fp17_value::int "
         "and u.date_from <= c.fp17_value and (u.date_to is null or u.date_to >= c.fp17_value)) <> 1"},
        {"later batch submitted before an earlier one",
         "select count(*) from nhs_fp17_detail a join nhs_fp17_detail b on b.fp17_id = a.fp17_id "
         "and b.batch_id > a.batch_id where b.date_submitted < a.date_submitted"},
        {"mailing to a patient of another practice",
         "select count(*) from marketing_mailings m join marketing_campaigns c using (campaign_id) "
         "left join patient p on p.patient_id = m.patient_id where p.practice_id is distinct from "
         "c.practice_id"},
        {"mailing by another method than the patient's preference",
         "select count(*) from marketing_mailings m join marketing_campaigns c using (campaign_id) "
         "left join patient_preferences p on p.patient_id = m.patient_id and p.pref_key = case "
         "c.campaign_type "
         "when 'Reminders' then 'mailReminders' when 'Recalls' then 'mailRecalls' when 'News' then "
         "'mailNews' "
         "else 'mailOther' end where p.pref_value is distinct from m.mailing_method"},
        {"mailing of a list campaign to a patient not on the list",
         "select count(*) from marketing_mailings m join marketing_campaigns c using (campaign_id) "
         "join report_run r on r.run_id = c.report_run_id "
         "where not m.patient_id = any (string_to_array(r.mailing_list_data, ','))"},
        {"mailing of an all-patients campaign to an inactive patient",
         "select count(*) from marketing_mailings m join marketing_campaigns c using (campaign_id) "
         "join patient p on p.patient_id = m.patient_id where c.report_run_id = -1 and p.status <> 'A'"},
        {"stored copy of a mailing missing from the patient's documents",
         "select count(*) from marketing_mailings m left join document_store d on d.doc_id = "
         "m.mailing_document "
         "where m.mailing_document is not null and d.patient_id is distinct from m.patient_id"},
        {"sent mailing without its dates, or pending one with them",
         "select count(*) from marketing_mailings where (mailing_status is null) <> (mailing_ddate is null) "
         "or (mailing_status = 's') <> (mailing_status is not null and mailing_adate is null)"},
        {"message count differing from the mailings",
         "select count(*) from marketing_campaigns c where message_count <> "
         "(select count(*) from marketing_mailings m where m.campaign_id = c.campaign_id)"},
        {"mailing list naming an unknown patient",
         "select count(*) from (select unnest(string_to_array(mailing_list_data, ',')) id from report_run) l "
         "where not exists (select 1 from patient p where p.patient_id = l.id)"},
    };
    // EXPECT rather than ASSERT lets every broken rule be reported, each under its description.
    for (const Rule& rule : rules)
        EXPECT_EQ(count(rule.sql), 0) << rule.what;

    // The variety the benchmarks and the programs' branches rely on.
    const Rule present[] = {
        {"claims sent more than once",
         "select count(*) from (select fp17_id from nhs_fp17_detail group by fp17_id having count(*) > 1) x"},
        {"claims last answered DAILYS", "select count(*) from nhs_fp17_schedule where schedule = 'DAILYS'"},
        {"claims paid by a schedule", "select count(*) from nhs_fp17_schedule where schedule like 'SCHED%'"},
        {"claims without an answer",
         "select count(*) from nhs_fp17_detail d where not exists (select 1 from nhs_fp17_schedule s "
         "where s.fp17_id = d.fp17_id)"},
        {"performers with two contracts in one value",
         "select count(*) from staff_config where configname = 'nhsedi_cno' and configvalue like '%,%'"},
        {"patients without any preference",
         "select count(*) from patient p where not exists (select 1 from patient_preferences f "
         "where f.patient_id = p.patient_id)"},
        {"mailings read, sent and bounced",
         "select count(distinct mailing_status) - 2 from marketing_mailings"},
        {"mailings not sent yet", "select count(*) from marketing_mailings where mailing_status is null"},
    };
    // These counts must be positive, so the sample reaches each case. For the mailing statuses,
    // count(distinct) skips nulls, and subtracting 2 leaves a positive number only when at least
    // three different statuses appear.
    for (const Rule& rule : present)
        EXPECT_GT(count(rule.sql), 0) << rule.what;

    // New rows continue after the generated ids.
    EXPECT_EQ(count("insert into marketing_campaigns (campaign_name) values ('x') returning campaign_id"),
              10);
}

// The steps run in order on one database: first a filled database, then a refused run, then a
// replacement with the same seed, then one with another seed.
TEST_F(GenerateTest, SameSeedGivesTheSameRowsAndFilledDatabasesAreKept) {
    // No --practices is given, so the generator's default number of practices is used.
    const QStringList small = {QStringLiteral("--patients"),  QStringLiteral("150"),
                               QStringLiteral("--claims"),    QStringLiteral("600"),
                               QStringLiteral("--campaigns"), QStringLiteral("5")};
    const auto seed = [](const char* value) {
        return QStringList{QStringLiteral("--seed"), QString::fromUtf8(value)};
    };

    // Only this first run creates the schema; each later run writes into the tables it made.
    Outcome run = generate(QStringList{QStringLiteral("--schema"), kSchema} + small + seed("3"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString first = digest();

    // With the same seed but no --replace, the run on the filled database must end with exit code
    // 1 and the message, and leave every row as it was.
    run = generate(small + seed("3"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("already holds practice data")))
        << run.errors.toStdString();
    EXPECT_EQ(digest(), first);

    // With --replace and the same seed, the digest must match the first one, which shows that
    // generation depends only on the seed and sizes.
    run = generate(small + seed("3") + QStringList{QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(digest(), first);

    // Changing the seed must change at least one hashed row.
    run = generate(small + seed("4") + QStringList{QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_NE(digest(), first);
}

// This test has no fixture, so no test database exists. Each case must end with exit code 2 and
// error output that begins with the usage line. The cases are a zero size, a number with trailing
// letters, February 30, fewer patients than practices, --seed without a value, and an unknown
// option.
TEST(Generate, RefusesBadOptionsBeforeConnecting) {
    const QStringList cases[] = {
        {QStringLiteral("--patients"), QStringLiteral("0")},
        {QStringLiteral("--claims"), QStringLiteral("12x")},
        {QStringLiteral("--until"), QStringLiteral("2026-02-30")},
        {QStringLiteral("--practices"), QStringLiteral("3"), QStringLiteral("--patients"),
         QStringLiteral("2")},
        {QStringLiteral("--seed")},
        {QStringLiteral("--size"), QStringLiteral("9")},
    };
    for (const QStringList& arguments : cases) {
        const Outcome run = runGenerator(arguments);
        // The joined arguments name the failing case in the message.
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.startsWith(QStringLiteral("usage: practice-sim generate")));
    }
}

} // namespace
