// The workstations' database role as packaging/database/desktop-role.sql makes it (the test
// cluster runs the script): it holds exactly the rights listed here; every statement the
// Campaign Manager and the UDA Tracker send runs as that role, with awkward texts wherever a
// text goes in; what the programs never do is refused; and both programs log in as the role
// their settings name. Writes are rolled back, so the seed stays.
#include "builders.h"
#include "scratchdatabase.h"
#include "testenv.h"
#include "testpaths.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/main/dashboard.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/wizardrules.h"
#include "platform/database.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "udatracker/app/settings.h"
#include "udatracker/report/statements.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace {

// Every right the role holds in the practice database, one line each: on tables (whole, or
// column by column), sequences, the database and its schemas, its own or through PUBLIC, and
// the roles it is a member of.
const char* const kGrantsStatement = R"(
select format('%s on %s%s%s', privilege_type, table_name, case when grantee = 'PUBLIC' then ' to public' end,
              case when is_grantable = 'YES' then ' with grant option' end)
from information_schema.table_privileges where grantee in (current_user, 'PUBLIC') and table_schema = 'public'
union all
select format('%s (%s) on %s%s%s', privilege_type, string_agg(column_name, ', ' order by column_name), table_name,
              case when grantee = 'PUBLIC' then ' to public' end,
              case when bool_or(is_grantable = 'YES') then ' with grant option' end)
from information_schema.column_privileges c
where grantee in (current_user, 'PUBLIC') and table_schema = 'public' and not exists (
    select from information_schema.table_privileges t where t.grantee = c.grantee and t.table_schema = c.table_schema
        and t.table_name = c.table_name and t.privilege_type = c.privilege_type)
group by grantee, table_name, privilege_type
union all
select format('%s on sequence %s%s', a.privilege_type, c.oid::regclass, case when a.grantee = 0 then ' to public' end)
from pg_class c, aclexplode(c.relacl) a where c.relkind = 'S' and a.grantee in (current_user::regrole, 0)
union all
select format('member of %s', roleid::regrole) from pg_auth_members where member = current_user::regrole
union all
select format('%s on database%s', a.privilege_type, case when a.grantee = 0 then ' to public' end)
from pg_database d, aclexplode(d.datacl) a
where d.datname = current_database() and a.grantee in (current_user::regrole, 0)
union all
select format('%s on schema %s%s', a.privilege_type, n.nspname, case when a.grantee = 0 then ' to public' end)
from pg_namespace n, aclexplode(n.nspacl) a
where a.grantee in (current_user::regrole, 0) and n.nspname not like 'pg\_%' and n.nspname <> 'information_schema'
)";

// What the statements need. Tables the programs read with "*" are granted whole; the columns
// are in alphabetical order.
const std::set<QString> kExpectedGrants = {
    // connecting, and nothing else in the database: no temporary tables, not even through PUBLIC
    QStringLiteral("CONNECT on database"),
    QStringLiteral("CONNECT on database to public"),
    QStringLiteral("USAGE on schema public"),
    QStringLiteral("USAGE on schema public to public"),
    // read whole
    QStringLiteral("SELECT on document_fields"),
    QStringLiteral("SELECT on documents"),
    QStringLiteral("SELECT on marketing_campaigns"),
    QStringLiteral("SELECT on patient"),
    QStringLiteral("SELECT on practice"),
    QStringLiteral("SELECT on report_run"),
    // read column by column
    QStringLiteral("SELECT (doc_id) on document_store"),
    QStringLiteral("SELECT (doc_id, doc_media) on documents_media_link"),
    QStringLiteral("SELECT (campaign_id, mailing_adate, mailing_ddate, mailing_document, mailing_method, "
                   "mailing_status, patient_id, target) on marketing_mailings"),
    QStringLiteral("SELECT (patient_id, pref_key, pref_value) on patient_preferences"),
    QStringLiteral("SELECT (configname, configvalue, staff_id) on staff_config"),
    QStringLiteral("SELECT (displayname, staff_id) on staff"),
    QStringLiteral("SELECT (batch_id, date_submitted, fp17_id, patient_id, practice_id) on nhs_fp17_detail"),
    QStringLiteral("SELECT (fp17_field, fp17_id, fp17_value, practice_id) on nhs_fp17"),
    QStringLiteral("SELECT (fp17_id, paid_udas, practice_id, schedule, schedule_id) on nhs_fp17_schedule"),
    QStringLiteral("SELECT (date_from, date_to, uda_desc, uda_id, uda_weight) on nhs_uda"),
    // written
    QStringLiteral(
        "INSERT (campaign_date, campaign_name, campaign_rpr, campaign_type, email_attachments, "
        "email_doc, email_subject, message_count, postal_doc, practice_id, report_run_id, sms_doc) "
        "on marketing_campaigns"),
    QStringLiteral("UPDATE (campaign_deleted) on marketing_campaigns"),
    QStringLiteral("INSERT (campaign_id, mailing_method, patient_id) on marketing_mailings"),
    QStringLiteral("INSERT (doc_category, doc_lang, doc_name, doc_remote, doc_text, doc_type, staff_id) "
                   "on documents"),
    QStringLiteral("UPDATE (doc_text) on documents"),
};

// The rights of the current role (kGrantsStatement), its own name written as orivex_desktop.
std::set<QString> grantsOf(platform::Database& db) {
    const platform::QueryResult user = db.query(QStringLiteral("select current_user"));
    std::set<QString> lines;
    const platform::QueryResult rows = db.query(QString::fromUtf8(kGrantsStatement));
    for (int row = 0; row < rows.rowCount(); ++row)
        lines.insert(
            rows.value(row, 0).text().replace(user.value(0, 0).text(), QStringLiteral("orivex_desktop")));
    return lines;
}

class DesktopRoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVEX_REQUIRE_SERVICE(port, "ORIVEX_PG_PORT", "PostgreSQL");
        ORIVEX_REQUIRE_SERVICE(user, "ORIVEX_PG_DESKTOP_USER",
                               "PostgreSQL with the workstations' role (tools/services/10-postgres.sh)");
        ORIVEX_REQUIRE_SERVICE(password, "ORIVEX_PG_DESKTOP_PASSWORD",
                               "PostgreSQL with the workstations' role (tools/services/10-postgres.sh)");
        settings.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
        settings.port = port.toInt();
        settings.database = qEnvironmentVariable("ORIVEX_PG_DATABASE", QStringLiteral("orivex"));
        settings.user = user;
        // The password comes from a password file, as the install guide has the practice keep
        // it; the superuser's password the services export must not be the one that works.
        ASSERT_TRUE(home.isValid());
        const QString passFile = home.filePath(QStringLiteral("pgpass"));
        QFile file(passFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("%1:%2:%3:%4:%5\n")
                       .arg(settings.host, port, settings.database, user, password)
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        savedPassword = qgetenv("PGPASSWORD");
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        data.PgConnection1.open(settings);
    }
    void TearDown() override {
        data.PgConnection1.close();
        qunsetenv("PGPASSFILE");
        if (!savedPassword.isEmpty())
            qputenv("PGPASSWORD", savedPassword);
    }

    // Runs the statement in a transaction that is then rolled back.
    void runRolledBack(const QString& sql, const char* what) {
        platform::Database& db = data.PgConnection1;
        db.execute(QStringLiteral("begin"));
        EXPECT_NO_THROW(db.query(sql)) << what << ": " << sql.toStdString();
        db.execute(QStringLiteral("rollback"));
    }

    // The statement fails for want of a right; it is rolled back should it not.
    void expectRefused(const QString& sql) {
        platform::Database& db = data.PgConnection1;
        db.execute(QStringLiteral("begin"));
        try {
            db.execute(sql);
            ADD_FAILURE() << "allowed: " << sql.toStdString();
        } catch (const platform::DatabaseError& e) {
            const QString& m = e.message();
            EXPECT_TRUE(m.contains(QStringLiteral("permission denied")) ||
                        m.contains(QStringLiteral("must be owner")) ||
                        m.contains(QStringLiteral("must be superuser")))
                << sql.toStdString() << ": " << e.what();
        }
        db.execute(QStringLiteral("rollback"));
    }

    QTemporaryDir home;
    QByteArray savedPassword;
    platform::ConnectionSettings settings;
    campaigns::TDataModule2 data;
};

// The lines that are in one set and not the other, for the failure message.
std::string difference(const std::set<QString>& held, const std::set<QString>& expected) {
    std::string text;
    for (const QString& line : held)
        if (!expected.contains(line))
            text += "\n  extra: " + line.toStdString();
    for (const QString& line : expected)
        if (!held.contains(line))
            text += "\n  missing: " + line.toStdString();
    return text;
}

TEST_F(DesktopRoleTest, TheRoleHoldsExactlyTheRightsTheStatementsNeed) {
    ASSERT_TRUE(data.PgConnection1.isOpen());
    const std::set<QString> held = grantsOf(data.PgConnection1);
    EXPECT_TRUE(held == kExpectedGrants) << difference(held, kExpectedGrants);
}

// Running the script again takes back what was given since: a membership (through which the
// role could SET ROLE), a column beyond the statements' and temporary tables for everyone. It
// runs in a database of its own for a role of its own, so the other tests never see the extras.
TEST(DesktopRoleScript, RunningItAgainTakesBackWhatWasGivenSince) {
    ScratchDatabase scratch(QStringLiteral("desktop_role"));
    if (!scratch.ready())
        GTEST_SKIP() << "needs PostgreSQL (tools/services/10-postgres.sh)";
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString role = QStringLiteral("orivex_desktop_") + pid,
                  other = QStringLiteral("orivex_other_") + pid;
    QFile file(QStringLiteral(ORIVEX_SOURCE_DIR "/packaging/database/desktop-role.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll()).replace(QStringLiteral("orivex_desktop"), role);
    // The superuser sees the rights as the role does.
    const auto heldByRole = [&] {
        scratch.exec(QStringLiteral("set role ") + role);
        const std::set<QString> lines = grantsOf(scratch.db());
        scratch.exec(QStringLiteral("reset role"));
        return lines;
    };

    scratch.exec(script);
    const std::set<QString> first = heldByRole();
    EXPECT_TRUE(first == kExpectedGrants) << difference(first, kExpectedGrants);
    scratch.exec(QStringLiteral("create role %1; grant %1 to %2; grant pg_read_all_data to %2; "
                                "grant select (doc_path) on document_store to %2; "
                                "grant temporary on database %3 to public")
                     .arg(other, role, scratch.name()));
    const std::set<QString> given = heldByRole();
    EXPECT_TRUE(given.contains(QStringLiteral("member of ") + other)) << difference(given, kExpectedGrants);
    EXPECT_TRUE(given.contains(QStringLiteral("member of pg_read_all_data")));
    EXPECT_TRUE(given.contains(QStringLiteral("SELECT (doc_id, doc_path) on document_store")));
    EXPECT_TRUE(given.contains(QStringLiteral("TEMPORARY on database to public")));

    scratch.exec(script);
    const std::set<QString> held = heldByRole();
    EXPECT_TRUE(held == kExpectedGrants) << difference(held, kExpectedGrants);
    // Membership is what SET ROLE asks for.
    EXPECT_EQ(scratch.db()
                  .query(QStringLiteral("select pg_has_role('%1', '%2', 'member')").arg(role, other))
                  .value(0, 0)
                  .text(),
              u"f");
    scratch.exec(QStringLiteral("drop owned by %1; drop role %1; drop role %2").arg(role, other));
}

// Both programs log in as the role their settings file names (the server says which one). The
// password file holds that role's password only, so a program that ignored the setting would
// log in as postgres and be refused.
TEST_F(DesktopRoleTest, TheProgramsLogInAsTheRoleTheirSettingsName) {
    const QString documents = platform::userDocumentsFolder();
    ASSERT_TRUE(QDir().mkpath(documents));
    const auto write = [&](const QString& name, const QString& text) {
        QFile file(documents + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    const QString port = QString::number(settings.port);
    write(QStringLiteral("orivex.ini"),
          QStringLiteral(
              "[Server]\r\npgserver=%1\r\nwebserver=%1:8282\r\npgport=%2\r\npgname=%3\r\npguser=%4\r\n")
              .arg(settings.host, port, settings.database, settings.user));
    write(QStringLiteral("ovAdmin.ini"),
          QStringLiteral("[Config]\r\npgserver=%1\r\npgport=%2\r\npgname=%3\r\npguser=%4\r\n")
              .arg(settings.host, port, settings.database, settings.user));
    const QString whoAmI = QStringLiteral("select current_user");

    campaigns::TDataModule2 manager;
    ASSERT_TRUE(manager.DataModuleCreate());
    EXPECT_EQ(manager.PgConnection1.query(whoAmI).value(0, 0).text(), settings.user);

    platform::Database tracker;
    tracker.open(udatracker::connectionSettings(
        udatracker::readTrackerSettings(platform::IniFile(udatracker::settingsFilePath()))));
    EXPECT_EQ(tracker.query(whoAmI).value(0, 0).text(), settings.user);
}

TEST_F(DesktopRoleTest, EveryStatementOfTheCampaignManagerAndTheUdaTrackerRuns) {
    ASSERT_TRUE(data.PgConnection1.isOpen());
    // The datasets as the data module holds them, with every condition the windows set.
    data.PgTableCampaigns->open();
    EXPECT_GT(data.PgTableCampaigns->rowCount(), 0);
    data.PgTableMailingLists->open();
    EXPECT_GT(data.PgTableMailingLists->rowCount(), 0);
    for (const campaigns::CampaignKind& kind : campaigns::campaignKinds()) {
        data.PgQueryDocs->setCondition(kind.documentsCondition);
        EXPECT_NO_THROW(data.PgQueryDocs->open()) << kind.documentsCondition.toStdString();
    }
    data.PgQueryCampaignResults->setCondition(campaigns::campaignResultsCondition(QStringLiteral("4")));
    data.PgQueryCampaignResults->open();
    EXPECT_GT(data.PgQueryCampaignResults->rowCount(), 0);

    const QString fixed[] = {
        campaigns::kPracticeStatement,
        campaigns::campaignStatement(5, QStringLiteral("1")),
        campaigns::mailingsByMethodAndStatusStatement(5),
        campaigns::mailingsByStatusStatement(5),
        campaigns::actionsPerDayStatement(5),
        campaigns::deleteCampaignStatement(5),
        campaigns::kMergeFieldsStatement,
        campaigns::documentStatement(QStringLiteral("1")),
        udatracker::kContractListStatement,
        udatracker::figuresStatement(
            udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("June")),
            QStringLiteral("A1234"), QStringLiteral("3")),
        udatracker::targetStatement(QString()),
        udatracker::staffSettingsStatement(),
        udatracker::detailStatement(QStringLiteral("20250601"), QStringLiteral("20250630"),
                                    QStringLiteral("A1234")),
    };
    for (const QString& sql : fixed)
        runRolledBack(sql, "fixed");
    for (const TextBuilder& builder : textBuilders())
        for (const QString& text : awkwardTexts())
            runRolledBack(builder.statement(text), builder.name);

    // Sending as the program does it, stopped just before its commit.
    campaigns::CampaignRow row;
    row.campaignType = campaigns::kNewsType;
    row.campaignName = awkwardTexts().front();
    row.emailDoc = QStringLiteral("1");
    row.practiceId = QStringLiteral("1");
    QList<campaigns::Recipient> recipients;
    for (const QString& text : awkwardTexts())
        recipients.append({text, QStringLiteral("email")});
    std::optional<int> sent = 0;
    EXPECT_NO_THROW(sent = campaigns::writeCampaign(data.PgConnection1, row, recipients,
                                                    [](int written, int total) { return written < total; }));
    EXPECT_EQ(sent, std::nullopt);
}

TEST_F(DesktopRoleTest, WhatTheProgramsNeverDoIsRefused) {
    const platform::QueryResult role = data.PgConnection1.query(QStringLiteral(
        "select rolsuper, rolcreatedb, rolcreaterole, rolreplication, rolbypassrls from pg_roles "
        "where rolname = current_user"));
    ASSERT_EQ(role.rowCount(), 1);
    for (int column = 0; column < role.columnCount(); ++column)
        EXPECT_FALSE(role.value(0, column).boolean()) << role.columnName(column).toStdString();

    const char* never[] = {
        // writes to what the suite only reads
        "update patient set surname = 'Nobody' where patient_id = '1001'",
        "insert into staff_config (staff_id, configname, configvalue) values ('1', 'nhsedi_alloc', '99999')",
        "delete from practice",
        "update nhs_fp17_schedule set paid_udas = 100",
        // writes the suite never makes to what it writes
        "delete from marketing_mailings",
        "update marketing_mailings set mailing_status = 'r'",
        "update marketing_campaigns set campaign_name = 'Renamed'",
        "update documents set doc_name = 'Renamed' where doc_id = 1",
        "delete from documents where doc_id = 1",
        "truncate marketing_campaigns cascade",
        // making, changing and dropping anything
        "drop table patient",
        "alter table marketing_campaigns add column note text",
        "create table notes (note text)",
        "create temporary table notes (note text)",
        "alter role orivex_desktop superuser",
        "alter role postgres password 'taken'",
        "create role intruder login superuser",
    };
    for (const char* sql : never)
        expectRefused(QString::fromUtf8(sql));
}

// Nothing in the programs sets TLS: libpq's own PGSSLMODE (and the files it names) decide,
// so a practice can require TLS without the programs' settings.
TEST_F(DesktopRoleTest, TheConnectionHonoursLibpqsSslMode) {
    qputenv("PGSSLMODE", "require");
    platform::Database db;
    try {
        db.open(settings);
        ADD_FAILURE() << "connected without TLS although TLS was required";
    } catch (const platform::DatabaseError& e) {
        // The test cluster offers no TLS.
        EXPECT_TRUE(e.message().contains(QStringLiteral("SSL"))) << e.what();
    }
    qunsetenv("PGSSLMODE");
}

} // namespace
