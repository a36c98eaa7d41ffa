// The workstations' database role as packaging/database/desktop-role.sql makes it (the test
// cluster runs the script): every statement the Campaign Manager and the UDA Tracker send runs
// as that role, with awkward texts wherever a text goes in, and what the programs never do is
// refused. Writes are rolled back, so the seed stays.
#include "builders.h"
#include "testenv.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/main/dashboard.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/wizardrules.h"
#include "platform/database.h"
#include "udatracker/report/statements.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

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
