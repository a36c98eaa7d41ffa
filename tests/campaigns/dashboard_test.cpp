/*
 * Checks the dashboard's helpers without a database or window: the SQL text for campaign search,
 * lookup and deletion, the per-method mailing counters behind the bar chart, the action-day
 * labels, the revenue text, the results grid's sort order and the fixed dataset statements. Each
 * test compares exact strings or numbers, so any change to spacing, quoting or rounding in those
 * helpers shows here. MailingCounters and ResultsSort keep state across calls, and each test
 * builds its own object and drives it through one sequence.
 */
#include "campaigns/data/datamodule.h"
#include "campaigns/main/dashboard.h"

#include <gtest/gtest.h>

using namespace campaigns;

// Empty text adds no name filter. A single quote in the text is doubled, so O'Brien's becomes
// O''Brien''s, and the typed text stays inside the one quoted like pattern instead of ending it.
TEST(CampaignSearch, WrapsTheTextAsAQuotedLikePattern) {
    EXPECT_EQ(campaignSearchCondition(QString()), u"campaign_deleted = false");
    EXPECT_EQ(campaignSearchCondition(QStringLiteral("Nov18")),
              u"campaign_deleted = false and campaign_name like '%Nov18%'");
    EXPECT_EQ(campaignSearchCondition(QStringLiteral("O'Brien's")),
              u"campaign_deleted = false and campaign_name like '%O''Brien''s%'");
    EXPECT_EQ(campaignSearchCondition(QStringLiteral("'; drop table practice; --")),
              u"campaign_deleted = false and campaign_name like '%''; drop table practice; --%'");
}

// Ids go into the SQL as bare decimals. campaignStatement takes the practice as text and
// campaignResultsCondition takes the campaign as text, yet both write them unquoted; for example
// "3" becomes practice_id = 3.
TEST(DashboardStatements, ValuesArePutInAsDecimalAndUnquoted) {
    EXPECT_EQ(campaignStatement(17, QStringLiteral("3")),
              u"select * from marketing_campaigns where campaign_id = 17 and practice_id = 3");
    EXPECT_EQ(deleteCampaignStatement(17),
              u"update marketing_campaigns set campaign_deleted = true where campaign_id = 17");
    EXPECT_EQ(campaignResultsCondition(QStringLiteral("17")), u"a.campaign_id = 17");
    EXPECT_EQ(mailingsByMethodAndStatusStatement(17),
              u"select mailing_method, mailing_status, count(*) as total from marketing_mailings a left join "
              u"document_store b on b.doc_id = a.mailing_document where campaign_id = 17 group by "
              u"mailing_method, mailing_status");
    EXPECT_EQ(
        mailingsByStatusStatement(17),
        u"select mailing_status, count(*) as total from marketing_mailings a left join document_store b "
        u"on b.doc_id = a.mailing_document where campaign_id = 17 group by mailing_status");
}

TEST(MailingCounters, CountsByMethodAndStatus) {
    MailingCounters c;
    c.store(QStringLiteral("sms"), QStringLiteral("s"), 10);
    c.store(QStringLiteral("sms"), QStringLiteral("r"), 5);
    c.store(QStringLiteral("email"), QStringLiteral("s"), 2);
    c.store(QStringLiteral("email"), QStringLiteral("r"), 7);
    c.store(QStringLiteral("email"), QStringLiteral("b"), 1);
    c.store(QStringLiteral("postal"), QStringLiteral("s"), 3);
    // Not counted anywhere: postal beyond sent, other statuses and methods.
    c.store(QStringLiteral("postal"), QStringLiteral("r"), 40);
    c.store(QStringLiteral("email"), QStringLiteral("x"), 40);
    c.store(QStringLiteral("post"), QStringLiteral("s"), 40);
    // 12 comes from the counted sms and email rows only; none of the three stores of 40 reaches
    // any total, or this would be at least 40.
    EXPECT_EQ(c.deliveredOrRead(), 12);
    EXPECT_EQ(c.failed(), 1);
    // The largest total is sms at 10 + 5 = 15, above email with its bounce and postal's 3. The
    // chart maximum is that total times 1.1, giving 16.5.
    EXPECT_EQ(c.largestMethodTotal(), 15);
    EXPECT_DOUBLE_EQ(c.barChartMaximum(), 16.5);
    // A postal read is never stored, so its cell keeps the zero it starts with.
    EXPECT_EQ(c.at(MailingCounters::Postal, MailingCounters::Read), 0);

    // Bounced mailings count in a method's total where they decide the maximum.
    MailingCounters bounced;
    bounced.store(QStringLiteral("sms"), QStringLiteral("s"), 15);
    bounced.store(QStringLiteral("email"), QStringLiteral("s"), 10);
    bounced.store(QStringLiteral("email"), QStringLiteral("b"), 10);
    // Here the bounce decides the maximum: email's 10 sent + 10 bounced = 20 beats sms's 15, so
    // the chart maximum is 20 × 1.1 = 22.
    EXPECT_EQ(bounced.largestMethodTotal(), 20);
    EXPECT_DOUBLE_EQ(bounced.barChartMaximum(), 22);

    // With nothing stored every total is zero, and the chart maximum is 0 rather than some minimum
    // height.
    const MailingCounters empty;
    EXPECT_EQ(empty.deliveredOrRead(), 0);
    EXPECT_DOUBLE_EQ(empty.barChartMaximum(), 0);
}

// The year is left out while all the days fall in one year and is added to every label once they
// cross into another. The French case shows that the month form follows the locale passed in.
TEST(ActionDayLabels, DayAndMonthWithTheYearOnlyWhenTheDaysRunIntoAnother) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(actionDayLabels({QDate(2026, 1, 31), QDate(2026, 2, 1)}, uk),
              (QStringList{u"31 Jan"_qs, u"1 Feb"_qs}));
    EXPECT_EQ(actionDayLabels({QDate(2025, 12, 31), QDate(2026, 1, 1)}, uk),
              (QStringList{u"31 Dec 2025"_qs, u"1 Jan 2026"_qs}));
    EXPECT_EQ(actionDayLabels({QDate(2026, 4, 1)}, QLocale(QLocale::French, QLocale::France)),
              QStringList{u"1 avr."_qs});
    EXPECT_TRUE(actionDayLabels({}, uk).isEmpty());
}

TEST(PotentialRevenue, UsesTheRegionalMoneyFormat) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // The amount is count times value, 120 × 2.5 = 300, written with the locale's currency sign,
    // digit grouping and two decimals.
    EXPECT_EQ(potentialRevenueText(120, 2.5, uk), u"£300.00");
    EXPECT_EQ(potentialRevenueText(1250, 1, uk), u"£1,250.00");
    EXPECT_EQ(potentialRevenueText(0, 0, uk), u"£0.00");
}

// ResultsSort remembers the last column clicked. Another click on the same column flips ASC and
// DESC, a click on a different column starts at ASC, and reset forgets the column, so the next
// click ascends.
TEST(ResultsSort, FirstClickAscendsTheNextReversesAnotherColumnAscends) {
    ResultsSort sort;
    EXPECT_EQ(sort.click(QStringLiteral("patient_name")), u"patient_name ASC CIS");
    EXPECT_EQ(sort.click(QStringLiteral("patient_name")), u"patient_name DESC CIS");
    EXPECT_EQ(sort.click(QStringLiteral("patient_name")), u"patient_name ASC CIS");
    EXPECT_EQ(sort.click(QStringLiteral("mailing_status")), u"mailing_status ASC CIS");
    sort.reset();
    EXPECT_EQ(sort.click(QStringLiteral("mailing_status")), u"mailing_status ASC CIS");
}

// Each statement is several lines joined by "\n". The first documents line keeps its trailing
// space before the break, so a comparison has to match that space too.
TEST(DatasetStatements, AreHeldAsTheirLinesJoinedByLineBreaks) {
    EXPECT_EQ(kDocumentsStatement, u"select a.doc_id, a.doc_type, a.doc_name, a.doc_lang, \n"
                                   u"coalesce(b.doc_media, 1) as doc_media from documents a\n"
                                   u"left join documents_media_link b on b.doc_id = a.doc_id");
    EXPECT_EQ(kCampaignResultsStatement,
              u"select split_part(c.forenames, ' ', 1) || ' ' || c.surname as patient_name, mailing_status, "
              u"mailing_ddate, mailing_adate, target \n"
              u"from \n"
              u"marketing_campaigns a left join marketing_mailings b on b.campaign_id = a.campaign_id\n"
              u"left join patient c on c.patient_id = b.patient_id\n"
              u"left join document_store d on d.doc_id = b.mailing_document");
}
