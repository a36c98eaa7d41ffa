// The wizard's and sending's rules without a window: statements, counts, texts and formats.
#include "campaigns/sending/sendingrules.h"
#include "campaigns/wizard/wizardrules.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace campaigns;

// The preference key goes inside single quotes and the run id is pasted bare. Key mailRecalls and
// run 7 give pref_key = 'mailRecalls' and run_id = 7 in the list's subquery.
TEST(WizardRules, StatementsHoldTheKeyQuotedAndTheRunIdAsItIs) {
    EXPECT_EQ(countStatementForList(QStringLiteral("mailRecalls"), QStringLiteral("7")),
              u"select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
              "patient_preferences b on b.patient_id = a.patient_id and b.pref_key = 'mailRecalls' where "
              "a.patient_id "
              "in (select unnest(string_to_array(mailing_list_data, ',')) from report_run where run_id = 7)) "
              "c group "
              "by c.pref_value");
    // For all active patients, a.status = 'A' takes the place of the run subquery. An empty key
    // still gives a quoted empty pair, not a missing condition.
    EXPECT_EQ(countStatementForAllActive(QString()),
              u"select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
              "patient_preferences b on b.patient_id = a.patient_id and b.pref_key = '' where a.status = "
              "'A') c group "
              "by c.pref_value");
    // The recipients statement adds the chosen methods as an in-list and sorts by surname, then
    // forenames. Here only email is ticked.
    EXPECT_EQ(recipientsStatementForAllActive(QStringLiteral("mailNews"), methodList(false, true, false)),
              u"select a.patient_id, a.title, a.forenames, a.surname, b.pref_value from patient a left join "
              "patient_preferences b on b.patient_id = a.patient_id and b.pref_key = 'mailNews' where "
              "a.status = 'A' "
              "and pref_value in ('email') order by surname, forenames");
    // The method list is passed in as text and written into the in-list as it stands.
    EXPECT_TRUE(
        recipientsStatementForList(QStringLiteral("mailOther"), QStringLiteral("3"), QStringLiteral("'post'"))
            .contains(u"where run_id = 3) and pref_value in ('post') order by surname, forenames"));
}

// Each ticked method adds its quoted name in the fixed order sms, email, post. The letter tick
// adds post, and no ticks give an empty text.
TEST(WizardRules, MethodListFollowsTheTicksInItsOwnOrder) {
    struct Case {
        bool sms, email, letter;
        const char16_t* list;
    } cases[] = {{true, true, false, u"'sms','email'"},
                 {false, false, true, u"'post'"},
                 {true, true, true, u"'sms','email','post'"},
                 {false, false, false, u""}};
    for (const Case& c : cases)
        EXPECT_EQ(methodList(c.sms, c.email, c.letter), QString::fromUtf16(c.list));
}

TEST(WizardRules, DocumentMediaChooseTheListsIndependently) {
    struct Case {
        int media, type;
        bool sms, letter, email;
    } cases[] = {{3, 3, true, false, false},
                 {2, 2, false, true, false},
                 {1, 5, false, true, true},
                 {1, 2, false, false, true},
                 {3, 5, true, true, false}};
    // Each media and type pair decides the three lists separately. The pair is printed with any
    // failure so the broken case shows.
    for (const Case& c : cases) {
        const DocumentLists lists = documentListsFor(c.media, c.type);
        EXPECT_EQ(lists.sms, c.sms) << c.media << '/' << c.type;
        EXPECT_EQ(lists.letter, c.letter) << c.media << '/' << c.type;
        EXPECT_EQ(lists.email, c.email) << c.media << '/' << c.type;
    }
    // An entry's text is the document name, a space, and its language in brackets.
    EXPECT_EQ(documentEntryText(QStringLiteral("Recall SMS"), QStringLiteral("en")), u"Recall SMS (en)");
}

TEST(WizardRules, CountsShowTickedMethodsAndAddOnlyThose) {
    // A mailing list of 10: 4 prefer sms, 3 email, 2 post, 1 has none; "fax" is no method.
    const struct {
        bool sms, email, letter;
        const char16_t *smsText, *emailText, *letterText;
        int total;
    } cases[] = {{true, true, false, u"4", u"3", u"0", 7},
                 {true, true, true, u"4", u"3", u"2", 9},
                 {false, false, true, u"0", u"0", u"2", 2},
                 {false, true, false, u"0", u"3", u"0", 3},
                 {true, false, true, u"4", u"0", u"2", 6}};
    for (const auto& c : cases) {
        // Each case ticks a set of methods and then feeds every preference. A count for an
        // unticked method shows 0 and stays out of the total.
        RecipientCounts counts(c.sms, c.email, c.letter);
        counts.add(QStringLiteral("sms"), 4);
        counts.add(QStringLiteral("email"), 3);
        counts.add(QStringLiteral("post"), 2);
        // The empty preference always counts as none (1), and fax counts nowhere, so its 9 never
        // shows. The total leaves out none: with sms and email ticked it is 4 + 3 = 7, and with
        // all three it is 4 + 3 + 2 = 9.
        counts.add(QString(), 1);
        counts.add(QStringLiteral("fax"), 9);
        // The three flags, in sms, email, letter order, label a failing case.
        const QString ticks = QStringLiteral("%1%2%3").arg(c.sms).arg(c.email).arg(c.letter);
        EXPECT_EQ(counts.smsText(), QString::fromUtf16(c.smsText)) << ticks.toStdString();
        EXPECT_EQ(counts.emailText(), QString::fromUtf16(c.emailText)) << ticks.toStdString();
        EXPECT_EQ(counts.letterText(), QString::fromUtf16(c.letterText)) << ticks.toStdString();
        EXPECT_EQ(counts.noneText(), u"1") << ticks.toStdString();
        EXPECT_EQ(counts.total(), c.total) << ticks.toStdString();
    }
    // The cost is a tenth of the count, written without trailing zeros: 4 gives 0.4, 12 gives 1.2,
    // 12345 gives 1234.5 and 0 gives 0.
    for (const auto& [count, cost] :
         {std::pair{u"4", u"0.4"}, {u"12", u"1.2"}, {u"0", u"0"}, {u"3", u"0.3"}, {u"12345", u"1234.5"}})
        EXPECT_EQ(smsCostText(QString::fromUtf16(count)), QString::fromUtf16(cost));
}

// Page one is complete only with a non-empty name and all three flags set. Each case after the
// first clears exactly one of them.
TEST(WizardRules, NextNeedsNameMethodDocumentAndRecipients) {
    EXPECT_TRUE(pageOneComplete(QStringLiteral("Nov18"), true, true, true));
    EXPECT_FALSE(pageOneComplete(QString(), true, true, true));
    EXPECT_FALSE(pageOneComplete(QStringLiteral("Nov18"), false, true, true));
    EXPECT_FALSE(pageOneComplete(QStringLiteral("Nov18"), true, false, true));
    EXPECT_FALSE(pageOneComplete(QStringLiteral("Nov18"), true, true, false));
}

// The typed figure is read in the given locale and multiplied by the recipient count: 12.5 × 7 =
// 87.50, shown as £87.50.
TEST(WizardRules, RevenueIsTheTypedFigureTimesTheRecipientsInMoney) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(revenueText(QStringLiteral("12.5"), 7, uk), u"£87.50");
    // An empty figure gives a bare 0, with no currency sign and no decimals.
    EXPECT_EQ(revenueText(QString(), 7, uk), u"0");
    // The group separator is accepted, so 1,000 × 2 gives £2,000.00.
    EXPECT_EQ(revenueText(QStringLiteral("1,000"), 2, uk), u"£2,000.00");
}

// The preview address is the base followed by a fixed path and query. A letter preview asks with
// source=sms.
TEST(WizardRules, TheLetterPreviewAsksForTheSmsSource) {
    const QString base = QStringLiteral("http://127.0.0.1:8282");
    EXPECT_EQ(previewUrl(base, PreviewKind::Letter, QStringLiteral("6"), QStringLiteral("1004")),
              u"http://127.0.0.1:8282/orivex_air/php/communications/form_data.php?action=getmerged&doc_id=6&"
              "patient_id=1004&source=sms&raw=y");
    // Empty document and patient ids stay as empty parameters, and an email preview asks with
    // source=email.
    EXPECT_TRUE(previewUrl(base, PreviewKind::Email, QString(), QString())
                    .endsWith(u"?action=getmerged&doc_id=&patient_id=&source=email&raw=y"));
}

// The stamp is year, month, day, hour, minute and second, each zero-padded and run together with
// no separators.
TEST(SendingRules, StampAndAttachmentTextQuoteOnlyWhatNeedsIt) {
    const QString stamp = attachmentStamp(QDateTime(QDate(2018, 11, 1), QTime(14, 30, 5)));
    EXPECT_EQ(stamp, u"20181101143005");
    // The text is d: and the stamp, then each name after a bar. No names give an empty text with
    // no stamp at all.
    EXPECT_EQ(attachmentText(stamp, {QStringLiteral("offer.pdf"), QStringLiteral("price.pdf")}),
              u"d:20181101143005|offer.pdf|price.pdf");
    EXPECT_EQ(attachmentText(stamp, {}), u"");
    // A name is wrapped in double quotes when it holds a space, a bar, a tab or a double quote,
    // and each inner double quote is doubled. A single quote alone leaves the name bare.
    struct Case {
        const char16_t* name;
        const char16_t* written;
    } cases[] = {{u"price list.pdf", u"\"price list.pdf\""},
                 {u"say \"hi\".txt", u"\"say \"\"hi\"\".txt\""},
                 {u"a|b.pdf", u"\"a|b.pdf\""},
                 {u"tab\there.pdf", u"\"tab\there.pdf\""},
                 {u"O'Brien.pdf", u"O'Brien.pdf"}};
    for (const Case& c : cases)
        EXPECT_EQ(quotedAttachmentName(QString::fromUtf16(c.name)), QString::fromUtf16(c.written));
}

// Whole numbers have no point, and 0.1 + 0.2 reads 0.3 rather than its binary tail. Large whole
// numbers stay in full. Small values switch to exponent form at 1e-06, while 0.00001 stays plain.
TEST(SendingRules, RevenueIsWrittenInTheGeneralNumberForm) {
    struct Case {
        double value;
        const char16_t* written;
    } cases[] = {{12.5, u"12.5"},
                 {20, u"20"},
                 {0, u"0"},
                 {0.1 + 0.2, u"0.3"},
                 {10000000000, u"10000000000"},
                 {0.00001, u"0.00001"},
                 {0.000001, u"1e-06"},
                 {1234567.891, u"1234567.891"}};
    for (const Case& c : cases)
        EXPECT_EQ(generalNumber(c.value), QString::fromUtf16(c.written)) << c.value;
}

// Texts are single-quoted with inner quotes doubled, while ids, the count and the revenue go in
// bare. Left unset, the report run becomes -1, the SMS and postal documents become null, and the
// attachments become an empty quoted text.
TEST(SendingRules, CampaignStatementQuotesTextsAndLeavesIdsAndNullBare) {
    CampaignRow row;
    row.campaignType = QStringLiteral("News");
    // The %1 in the name must reach the statement unchanged, not be taken as a placeholder.
    row.campaignName = QStringLiteral("Mother's Day 100%1 offer");
    row.revenuePerRecipient = 12.5;
    row.emailDoc = QStringLiteral("11");
    row.emailSubject = QStringLiteral("Mother's Day");
    row.messageCount = 7;
    row.practiceId = QStringLiteral("1");
    const QString columns =
        QStringLiteral("insert into marketing_campaigns (campaign_type, campaign_name, campaign_date, "
                       "report_run_id, campaign_rpr, sms_doc, email_doc, email_subject, email_attachments, "
                       "postal_doc, message_count, practice_id) values ");
    EXPECT_EQ(newCampaignStatement(row),
              columns + u"('News', 'Mother''s Day 100%1 offer', current_timestamp, -1, 12.5, null, 11, "
                        "'Mother''s Day', '', null, 7, 1) RETURNING campaign_id");

    // Every id in its own column: a mailing list's run, and a document for each method.
    row.campaignType = QStringLiteral("Recalls");
    // Revenue 12.5 and count 7 carry over from the first row. Each document now fills its own
    // column, and the run id replaces -1.
    row.campaignName = QStringLiteral("Recall");
    row.reportRunId = QStringLiteral("7");
    row.smsDoc = QStringLiteral("21");
    row.emailDoc = QStringLiteral("22");
    row.postalDoc = QStringLiteral("23");
    row.emailSubject = QStringLiteral("Due");
    row.emailAttachments = QStringLiteral("d:20181101143005|offer.pdf");
    row.practiceId = QStringLiteral("2");
    EXPECT_EQ(newCampaignStatement(row),
              columns + u"('Recalls', 'Recall', current_timestamp, 7, 12.5, 21, 22, 'Due', "
                        "'d:20181101143005|offer.pdf', 23, 7, 2) RETURNING campaign_id");

    // Without a practice the statement could not run: it is refused with a reason instead.
    row.practiceId.clear();
    // The refusal must be a platform::Error carrying kNoPracticeChosen; a statement that gets
    // built fails the test.
    try {
        newCampaignStatement(row);
        ADD_FAILURE() << "a campaign statement without a practice was built";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.message(), kNoPracticeChosen);
    }
}

// The patient id's quote is doubled, and the method loses the blanks and control character around
// it, so ' email \t\x01' is written as email.
TEST(SendingRules, MailingMethodIsThePreferenceWithoutSurroundingBlanks) {
    EXPECT_EQ(mailingStatement(42, QStringLiteral("P'1"), QStringLiteral(" email \t\x01")),
              u"insert into marketing_mailings (campaign_id, patient_id, mailing_method) values (42, 'P''1', "
              u"'email')");
    EXPECT_EQ(mailingMethod(QStringLiteral("post")), u"post");
    // A preference made only of blanks gives an empty method.
    EXPECT_EQ(mailingMethod(QStringLiteral("  ")), u"");
}
