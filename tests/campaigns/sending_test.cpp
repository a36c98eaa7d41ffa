// Writing a campaign against the real database: one transaction, mailings sent in pipelined
// batches, nothing left behind by a failure, a stop or a lost connection.
#include "commitdropproxy.h"
#include "scratchdb.h"

#include "campaigns/sending/sender.h"
#include "platform/database.h"

#include <gtest/gtest.h>

using namespace campaigns;

namespace {

class WritingACampaign : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ready());
        db.exec(QStringLiteral("insert into practice (practice_id, practice_name) values (1, 'Riverside')"));
        row.campaignType = QStringLiteral("Recalls");
        row.campaignName = QStringLiteral("Mother's Day offer");
        row.revenuePerRecipient = 12.5;
        row.emailDoc = QStringLiteral("null");
        row.practiceId = QStringLiteral("1");
    }
    QList<Recipient> recipients(int n) const {
        QList<Recipient> list;
        for (int i = 0; i < n; ++i)
            list.append(
                {QStringLiteral("P%1").arg(i), i % 2 ? QStringLiteral("email ") : QStringLiteral("sms")});
        return list;
    }
    qint64 count(const char* table) {
        return db.db()
            .query(QStringLiteral("select count(*) from ") + QLatin1String(table))
            .value(0, 0)
            .integer();
    }

    ScratchDatabase db;
    CampaignRow row;
};

} // namespace

TEST_F(WritingACampaign, WritesTheRowAndEveryMailingAcrossSeveralRoundTrips) {
    const int n = kMailingsPerRoundTrip * 2 + 34;
    QList<std::pair<int, int>> reports;
    row.messageCount = n;
    const auto id = writeCampaign(db.db(), row, recipients(n), [&](int written, int total) {
        reports.append({written, total});
        return true;
    });
    ASSERT_TRUE(id);
    const auto campaign = db.db().query(
        QStringLiteral(
            "select campaign_name, campaign_rpr::text, report_run_id, email_doc is null as no_doc, "
            "message_count from marketing_campaigns where campaign_id = %1")
            .arg(*id));
    ASSERT_EQ(campaign.rowCount(), 1);
    EXPECT_EQ(campaign.value(0, 0).text(), u"Mother's Day offer");
    EXPECT_EQ(campaign.value(0, 1).text(), u"12.5");
    EXPECT_EQ(campaign.value(0, 2).integer(), -1);
    EXPECT_TRUE(campaign.value(0, 3).boolean());
    EXPECT_EQ(campaign.value(0, 4).integer(), n);
    const auto methods =
        db.db().query(QStringLiteral("select mailing_method, count(*) from marketing_mailings where "
                                     "campaign_id = %1 group by 1 order by 1")
                          .arg(*id));
    ASSERT_EQ(methods.rowCount(), 2);
    EXPECT_EQ(methods.value(0, 0).text(), u"email");
    EXPECT_EQ(methods.value(0, 1).integer() + methods.value(1, 1).integer(), n);
    const QList<std::pair<int, int>> expected = {{0, n}, {500, n}, {1000, n}, {n, n}};
    EXPECT_EQ(reports, expected);
}

TEST_F(WritingACampaign, AFailingMailingLeavesNoCampaignAndTheNextSendWritesOne) {
    // The database refuses the fifth mailing of a campaign.
    db.exec(QStringLiteral(R"(
create function refuse_fifth() returns trigger language plpgsql as $$
begin
    if (select count(*) from marketing_mailings where campaign_id = new.campaign_id) >= 4 then
        raise exception 'mailing refused for patient %', new.patient_id;
    end if;
    return new;
end $$;
create trigger refuse_fifth before insert on marketing_mailings for each row execute function refuse_fifth();)"));
    try {
        writeCampaign(db.db(), row, recipients(7));
        FAIL() << "the refused mailing was not reported";
    } catch (const platform::DatabaseError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"mailing refused for patient P4"_qs))
            << error.what();
    }
    EXPECT_EQ(count("marketing_campaigns"), 0);
    EXPECT_EQ(count("marketing_mailings"), 0);

    db.exec(QStringLiteral("drop trigger refuse_fifth on marketing_mailings"));
    ASSERT_TRUE(writeCampaign(db.db(), row, recipients(7)));
    EXPECT_EQ(count("marketing_campaigns"), 1);
    EXPECT_EQ(count("marketing_mailings"), 7);
}

TEST_F(WritingACampaign, AStopBeforeTheCommitLeavesNothing) {
    const int n = kMailingsPerRoundTrip + 1;
    for (const int stopAt : {kMailingsPerRoundTrip, n}) {
        const auto id =
            writeCampaign(db.db(), row, recipients(n), [&](int written, int) { return written < stopAt; });
        EXPECT_FALSE(id) << stopAt;
        EXPECT_EQ(count("marketing_campaigns"), 0) << stopAt;
        EXPECT_EQ(count("marketing_mailings"), 0) << stopAt;
    }
}

TEST_F(WritingACampaign, ALostConnectionIsAnErrorNotAQuietReconnectThatCommitsTheRest) {
    const int n = kMailingsPerRoundTrip * 2;
    platform::Database killer;
    platform::ConnectionSettings admin;
    admin.port = db.port();
    admin.database = db.name();
    killer.open(admin);
    bool killed = false;
    EXPECT_THROW(writeCampaign(db.db(), row, recipients(n),
                               [&](int written, int) {
                                   if (written > 0 && !killed) {
                                       killer.execute(QStringLiteral(
                                           "select pg_terminate_backend(pid) from "
                                           "pg_stat_activity where datname = current_database() "
                                           "and pid <> pg_backend_pid()"));
                                       killed = true;
                                   }
                                   return true;
                               }),
                 platform::DatabaseError);
    EXPECT_TRUE(killed);
    EXPECT_EQ(killer.query(QStringLiteral("select count(*) from marketing_mailings")).value(0, 0).integer(),
              0);
    EXPECT_EQ(killer.query(QStringLiteral("select count(*) from marketing_campaigns")).value(0, 0).integer(),
              0);
    // Outside the transaction the connection comes back by itself.
    EXPECT_TRUE(writeCampaign(db.db(), row, recipients(3)));
    EXPECT_EQ(count("marketing_mailings"), 3);
}

// The reply to the commit never comes: what became of the campaign is asked, not guessed, and
// said only as the database answers (or that it could not be asked).
TEST_F(WritingACampaign, ALostReplyToTheCommitIsLookedUpBeforeAnythingIsSaid) {
    const struct {
        const char* name;
        CommitDropProxy::AtCommit at;
        bool serverGone;
        SendOutcome expected;
        qint64 rowsAfter;
    } cases[] = {
        {"reply lost", CommitDropProxy::AtCommit::LoseReply, false, SendOutcome::Saved, 1},
        {"commit lost", CommitDropProxy::AtCommit::LoseStatement, false, SendOutcome::NotSaved, 0},
        {"server gone", CommitDropProxy::AtCommit::LoseReply, true, SendOutcome::Unknown, 1},
    };
    for (const auto& c : cases) {
        db.exec(QStringLiteral("delete from marketing_mailings; delete from marketing_campaigns"));
        CommitDropProxy proxy(db.port());
        ASSERT_NE(proxy.port(), 0);
        proxy.setAtCommit(c.at);
        proxy.setRefuseAfterCut(c.serverGone);
        platform::Database relayed;
        platform::ConnectionSettings settings;
        settings.port = proxy.port();
        settings.database = db.name();
        relayed.open(settings);
        try {
            writeCampaign(relayed, row, recipients(3));
            ADD_FAILURE() << c.name << ": the lost reply was not reported";
            continue;
        } catch (const CommitReplyLost& lost) {
            EXPECT_TRUE(proxy.cut()) << c.name;
            EXPECT_EQ(lookUpSendOutcome(relayed, lost), c.expected) << c.name;
            EXPECT_EQ(count("marketing_campaigns"), c.rowsAfter) << c.name;
            EXPECT_EQ(count("marketing_mailings"), c.rowsAfter * 3) << c.name;
            if (c.rowsAfter == 1) {
                EXPECT_EQ(db.db()
                              .query(QStringLiteral("select campaign_id from marketing_campaigns"))
                              .value(0, 0)
                              .integer(),
                          lost.campaignId)
                    << c.name;
            }
        }
    }
}

TEST(SendOutcome, ReadFromTheTransactionsStatusAndElseTheRow) {
    EXPECT_EQ(sendOutcomeOf(u"committed"_qs, false), SendOutcome::Saved);
    EXPECT_EQ(sendOutcomeOf(u"aborted"_qs, false), SendOutcome::NotSaved);
    EXPECT_EQ(sendOutcomeOf(u"in progress"_qs, true), SendOutcome::Unknown);
    // Too old for the server to remember: the row, whose id no other insert takes, tells.
    EXPECT_EQ(sendOutcomeOf(QString(), true), SendOutcome::Saved);
    EXPECT_EQ(sendOutcomeOf(QString(), false), SendOutcome::NotSaved);
}
