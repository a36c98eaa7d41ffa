// Every statement the Campaign Manager and the UDA Tracker send, as they send it, against the
// stand-in practice database: it must run and return the columns the programs read.
#include "pgfixture.h"

#include "campaigns/editor/documentrules.h"
#include "platform/dataset.h"
#include "platform/sqlliteral.h"
#include "udatracker/report/forecast.h"
#include "udatracker/report/pace.h"
#include "udatracker/report/statements.h"

#include <QMap>

using platform::QueryResult;

namespace {

// Fills "%s" and "%d" placeholders in order, as the programs' Format calls do.
QString fill(QString text, std::initializer_list<QAnyStringView> values) {
    // Each value replaces whichever placeholder comes first, so mixed orders work: "id = %d and p
    // = %s" with {"5", "1"} gives "id = 5 and p = 1". Only %s and %d are known; a statement with
    // %g has it replaced before fill is called, as the sending test does.
    for (const QAnyStringView view : values) {
        const QString value = view.toString();
        const qsizetype s = text.indexOf(QStringLiteral("%s"));
        const qsizetype d = text.indexOf(QStringLiteral("%d"));
        // Takes the earlier of the two hits, or the other when one is missing: with %s at 20 and
        // %d at 9, at is 9.
        const qsizetype at = s < 0 ? d : d < 0 ? s : std::min(s, d);
        EXPECT_GE(at, 0) << "more values than placeholders";
        text.replace(at, 2, value);
    }
    // A placeholder left over means the statement asked for more values than were given.
    EXPECT_FALSE(text.contains(QStringLiteral("%s")) || text.contains(QStringLiteral("%d")));
    return text;
}

// Checks only that each named column can be found by name; extra columns and column order are not
// checked, unlike the columnNames comparisons below.
void expectColumns(const QueryResult& result, const QStringList& columns) {
    for (const QString& c : columns)
        EXPECT_GE(result.columnIndex(c), 0) << "missing column " << c.toStdString();
}

// Collects one column's texts in row order, so comparing with a list also checks the statement's
// ordering.
QStringList texts(const QueryResult& result, const QString& field) {
    QStringList values;
    for (int r = 0; r < result.rowCount(); ++r)
        values << result.value(r, field).text();
    return values;
}

// A statement whose rows come back in a transaction that is rolled back, so the seed stays.
class WritingStatementTest : public PracticeDatabaseTest {
protected:
    // The base SetUp may leave the connection closed, so begin is sent only on an open one; all
    // the test's statements then run inside this single transaction.
    void SetUp() override {
        PracticeDatabaseTest::SetUp();
        if (db.isOpen())
            db.execute(QStringLiteral("begin"));
    }
    // The rollback undoes the test's inserts and updates, so the seed counts other tests read,
    // such as the eleven live campaigns and campaign 3's seven mailings, stay as they are.
    void TearDown() override {
        if (db.isOpen())
            db.execute(QStringLiteral("rollback"));
    }
};

// The document list as the Campaign Manager builds it: the left join keeps documents without a
// media row, and coalesce gives them medium 1, which the category test counts as email.
const QString kDocs = QStringLiteral("select a.doc_id, a.doc_type, a.doc_name, a.doc_lang, \n"
                                     "coalesce(b.doc_media, 1) as doc_media from documents a\n"
                                     "left join documents_media_link b on b.doc_id = a.doc_id");

// patient_name joins the first forename to the surname, so forenames 'A B' with surname 'C' give
// 'A C'. The left joins keep a campaign without mailings as one row of nulls, which the figures
// test checks on campaign 7.
const QString kCampaignResults =
    QStringLiteral("select split_part(c.forenames, ' ', 1) || ' ' || c.surname as patient_name, "
                   "mailing_status, mailing_ddate, "
                   "mailing_adate, target \n"
                   "from \n"
                   "marketing_campaigns a left join marketing_mailings b on b.campaign_id = a.campaign_id\n"
                   "left join patient c on c.patient_id = b.patient_id\n"
                   "left join document_store d on d.doc_id = b.mailing_document");

// The practice list read at start, in practice_id order: both seeded practices, checked by name.
TEST_F(PracticeDatabaseTest, CampaignManagerStartupAndDatasets) {
    const QueryResult practices = db.query(QStringLiteral("select * from practice order by practice_id"));
    expectColumns(practices, {QStringLiteral("practice_id"), QStringLiteral("practice_name")});
    EXPECT_EQ(
        texts(practices, QStringLiteral("practice_name")),
        (QStringList{QStringLiteral("Riverside Dental Care"), QStringLiteral("Hilltop Dental Practice")}));

    // Deleted campaigns are filtered out by the condition, not removed from the table, so the row
    // count leaves campaign 8 out.
    platform::Dataset campaigns(db);
    campaigns.setTableName(QStringLiteral("marketing_campaigns"));
    campaigns.setCondition(QStringLiteral("campaign_deleted = false"));
    campaigns.open();
    EXPECT_EQ(campaigns.rowCount(), 11); // campaign 8 is deleted
    // No open() follows: the next row count relies on setCondition re-running the query of an open
    // dataset. The percent signs stay LIKE wildcards, since sqlLiteral changes only quotes and
    // backslashes.
    campaigns.setCondition(QStringLiteral("campaign_deleted = false and campaign_name like ") +
                           platform::sqlLiteral(QStringLiteral("%Nov26%")));
    ASSERT_EQ(campaigns.rowCount(), 1);
    EXPECT_EQ(campaigns.field(QStringLiteral("campaign_name")).text(), QStringLiteral("Nov26 Newsletter"));
    EXPECT_EQ(campaigns.field(QStringLiteral("campaign_date")).date(), QDate(2026, 11, 20));
    // field() reads the dataset's current row, here the single campaign matching the pattern.
    EXPECT_EQ(campaigns.field(QStringLiteral("mailing_result")).text(), QStringLiteral("send_report_1.html"));

    platform::Dataset lists(db);
    lists.setTableName(QStringLiteral("report_run"));
    // Only report runs flagged as mailing lists are opened; six are seeded, and field() reads the
    // first, run 1.
    lists.setCondition(QStringLiteral("mailing_list = true"));
    lists.open();
    EXPECT_EQ(lists.rowCount(), 6);
    EXPECT_EQ(lists.field(QStringLiteral("mailing_list_name")).text(),
              QStringLiteral("Recall due - December"));
    EXPECT_EQ(lists.field(QStringLiteral("run_id")).text(), QStringLiteral("1"));
}

TEST_F(PracticeDatabaseTest, DocumentListsByCategoryAndMedium) {
    platform::Dataset docs(db);
    docs.setSql(kDocs);
    // Expected counts per medium for one category condition.
    struct Case {
        const char* condition;
        int sms, letter, email;
    };
    // doc_media 3: SMS; 2 or doc_type 5: letter; 1 (also without a media row): email.
    const Case cases[] = {{"doc_category = 'remind'", 1, 1, 2},
                          {"doc_category = 'recall'", 1, 1, 1},
                          {"doc_category = 'marketing'", 1, 1, 5},
                          {"doc_category = 'other'", 1, 1, 2}};
    // Each case sets a new condition and opens the dataset again, so the counts start over from
    // that category's first row.
    for (const Case& c : cases) {
        docs.setCondition(QString::fromUtf8(c.condition));
        docs.open();
        int sms = 0, letter = 0, email = 0;
        for (docs.first(); !docs.eof(); docs.next()) {
            const qint64 media = docs.field(QStringLiteral("doc_media")).integer();
            // Each bool adds 0 or 1. The tests overlap: a doc_type 5 document with medium 1 counts
            // as both letter and email, so the three counts can add up to more than the rows
            // listed.
            sms += media == 3;
            letter += media == 2 || docs.field(QStringLiteral("doc_type")).integer() == 5;
            email += media == 1;
            // Every listed document must name a language; an empty text fails as well.
            EXPECT_FALSE(docs.field(QStringLiteral("doc_lang")).text().isEmpty());
        }
        EXPECT_EQ(sms, c.sms) << c.condition;
        EXPECT_EQ(letter, c.letter) << c.condition;
        EXPECT_EQ(email, c.email) << c.condition;
    }
}

TEST_F(PracticeDatabaseTest, CampaignFiguresStatements) {
    platform::Dataset results(db);
    results.setSql(kCampaignResults);
    // Campaign 4 gives one row per mailing: 28, the same total as the per-method groups below (10
    // + 5 + 2 + 7 + 1 + 3).
    results.setCondition(QStringLiteral("a.campaign_id = 4"));
    results.open();
    EXPECT_EQ(results.columnNames(),
              (QStringList{QStringLiteral("patient_name"), QStringLiteral("mailing_status"),
                           QStringLiteral("mailing_ddate"), QStringLiteral("mailing_adate"),
                           QStringLiteral("target")}));
    EXPECT_EQ(results.rowCount(), 28);
    // The left joins turn the campaign without mailings into a single row whose mailing columns
    // are null, checked here on mailing_status.
    results.setCondition(QStringLiteral("a.campaign_id = 7")); // no mailings: one empty row
    ASSERT_EQ(results.rowCount(), 1);
    EXPECT_TRUE(results.field(QStringLiteral("mailing_status")).isNull());

    // fill puts 5 into %d and 1 into %s, selecting campaign 5 of practice 1.
    const QueryResult campaign = db.query(
        fill(QStringLiteral("select * from marketing_campaigns where campaign_id = %d and practice_id = %s"),
             {"5", "1"}));
    ASSERT_EQ(campaign.rowCount(), 1);
    // The product of message_count and campaign_rpr must be 300; with the 120 messages checked
    // next, campaign_rpr is 2.5.
    EXPECT_DOUBLE_EQ(campaign.value(0, QStringLiteral("message_count")).number() *
                         campaign.value(0, QStringLiteral("campaign_rpr")).number(),
                     300.0);
    // Read as text, the count must print as 120 with no fraction.
    EXPECT_EQ(campaign.value(0, QStringLiteral("message_count")).text(), QStringLiteral("120"));

    // Keys join method and status with a slash, as in sms/s, so one map compares every group at
    // once.
    QMap<QString, qint64> byMethod;
    const QueryResult methods = db.query(fill(
        QStringLiteral(
            "select mailing_method, mailing_status, count(*) as total from marketing_mailings a left join "
            "document_store b on b.doc_id = a.mailing_document where campaign_id = %d group by "
            "mailing_method, mailing_status"),
        {"4"}));
    for (int r = 0; r < methods.rowCount(); ++r)
        byMethod[methods.value(r, QStringLiteral("mailing_method")).text() + u'/' +
                 methods.value(r, QStringLiteral("mailing_status")).text()] =
            methods.value(r, QStringLiteral("total")).integer();
    // Six method/status groups adding up to 28, the campaign's row count above.
    const QMap<QString, qint64> fixture = {{QStringLiteral("sms/s"), 10},  {QStringLiteral("sms/r"), 5},
                                           {QStringLiteral("email/s"), 2}, {QStringLiteral("email/r"), 7},
                                           {QStringLiteral("email/b"), 1}, {QStringLiteral("postal/s"), 3}};
    EXPECT_EQ(byMethod, fixture);

    // Grouped by status alone, the same mailings fall into three groups: s (10 + 2 + 3), r (5 + 7)
    // and b (1).
    const QueryResult statuses = db.query(fill(
        QStringLiteral(
            "select mailing_status, count(*) as total from marketing_mailings a left join document_store "
            "b on b.doc_id = a.mailing_document where campaign_id = %d group by mailing_status"),
        {"4"}));
    EXPECT_EQ(statuses.rowCount(), 3);
}

// Deleting sets campaign_deleted on exactly one row and leaves the campaign's seven mailings in
// place; the fixture's rollback restores the flag.
TEST_F(WritingStatementTest, DeletingACampaignOnlyMarksIt) {
    EXPECT_EQ(db.execute(fill(QStringLiteral("update marketing_campaigns set campaign_deleted = true where "
                                             "campaign_id = %d"),
                              {"3"})),
              1);
    EXPECT_EQ(db.query(QStringLiteral("select count(*) from marketing_mailings where campaign_id = 3"))
                  .value(0, 0)
                  .integer(),
              7);
}

// Counts the patients on a report run's list by their answer for one preference key.
// mailing_list_data is a comma-separated list of patient ids, unnested into an IN set; the left
// join puts a patient without a row for the key into the null group. The first %s takes the quoted
// key, the second the run id.
const QString kCountList =
    QStringLiteral("select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
                   "patient_preferences b on "
                   "b.patient_id = a.patient_id and b.pref_key = %s where a.patient_id in (select "
                   "unnest(string_to_array(mailing_list_data, ',')) from report_run where run_id = %s)) c "
                   "group by c.pref_value");
// The same count over every patient with status 'A' instead of a list; its one %s takes the quoted
// key.
const QString kCountAll = QStringLiteral(
    "select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
    "patient_preferences b on "
    "b.patient_id = a.patient_id and b.pref_key = %s where a.status = 'A') c group by c.pref_value");
// Lists a run's recipients. The third %s takes a ready-made list of quoted methods such as
// 'sms','email'; a patient without a preference has a null pref_value, which IN never matches, so
// that patient is left out. Sorted by surname, then forenames.
const QString kRecipientsList =
    QStringLiteral("select a.patient_id, a.title, a.forenames, a.surname, b.pref_value from patient a left "
                   "join patient_preferences "
                   "b on b.patient_id = a.patient_id and b.pref_key = %s where a.patient_id in (select "
                   "unnest(string_to_array(mailing_list_data, ',')) from report_run where run_id = %s) and "
                   "pref_value in (%s) order "
                   "by surname, forenames");
// As above, over active patients; its two %s take the quoted key and the method list.
const QString kRecipientsAll = QStringLiteral("select a.patient_id, a.title, a.forenames, a.surname, "
                                              "b.pref_value from patient a left join patient_preferences "
                                              "b on b.patient_id = a.patient_id and b.pref_key = %s where "
                                              "a.status = 'A' and pref_value in (%s) order by "
                                              "surname, forenames");

TEST_F(PracticeDatabaseTest, RecipientCountsAndLists) {
    // Four preference keys and an empty one, each run against list 1.
    const QStringList keys = {QStringLiteral("mailReminders"), QStringLiteral("mailRecalls"),
                              QStringLiteral("mailNews"), QStringLiteral("mailOther"), QString()};
    for (const QString& key : keys) {
        QMap<QString, qint64> counts;
        // Counts keyed by pref_value text; the expected maps file the null group under QString().
        const QueryResult rows = db.query(fill(kCountList, {platform::sqlLiteral(key), QStringLiteral("1")}));
        for (int r = 0; r < rows.rowCount(); ++r)
            counts[rows.value(r, QStringLiteral("pref_value")).text()] =
                rows.value(r, QStringLiteral("count")).integer();
        // Each named key splits list 1's ten patients into 4 sms, 3 email, 2 post and 1 without an
        // answer; the empty key is expected to join no preference row, so all ten land in the null
        // group.
        const QMap<QString, qint64> expected = key.isEmpty()
                                                   ? QMap<QString, qint64>{{QString(), 10}}
                                                   : QMap<QString, qint64>{{QStringLiteral("sms"), 4},
                                                                           {QStringLiteral("email"), 3},
                                                                           {QStringLiteral("post"), 2},
                                                                           {QString(), 1}};
        EXPECT_EQ(counts, expected) << key.toStdString();
    }

    // Recall recipients of run 1 by sms or email: the 4 + 3 patients counted above, with the
    // patient without an answer dropped by the IN test.
    const QueryResult recipients =
        db.query(fill(kRecipientsList, {platform::sqlLiteral(QStringLiteral("mailRecalls")),
                                        QStringLiteral("1"), QStringLiteral("'sms','email'")}));
    EXPECT_EQ(recipients.columnNames(),
              (QStringList{QStringLiteral("patient_id"), QStringLiteral("title"), QStringLiteral("forenames"),
                           QStringLiteral("surname"), QStringLiteral("pref_value")}));
    EXPECT_EQ(recipients.rowCount(), 7);

    // Run 5 gives no patients, and grouping nothing returns no rows at all rather than a row with
    // count 0.
    const QueryResult empty =
        db.query(fill(kCountList, {platform::sqlLiteral(QStringLiteral("mailNews")), QStringLiteral("5")}));
    EXPECT_EQ(empty.rowCount(), 0);

    // Adds up the groups of the whole-practice count and keeps the email group for the recipient
    // check.
    qint64 active = 0, email = 0;
    const QueryResult all = db.query(fill(kCountAll, {platform::sqlLiteral(QStringLiteral("mailNews"))}));
    for (int r = 0; r < all.rowCount(); ++r) {
        active += all.value(r, QStringLiteral("count")).integer();
        if (all.value(r, QStringLiteral("pref_value")).text() == QStringLiteral("email"))
            email = all.value(r, QStringLiteral("count")).integer();
    }
    // The groups together must count each active patient once, so the left join on one key adds no
    // duplicate rows.
    EXPECT_EQ(
        active,
        db.query(QStringLiteral("select count(*) from patient where status = 'A'")).value(0, 0).integer());
    // Listing the active patients who chose email must give as many rows as the email group
    // counted.
    EXPECT_EQ(db.query(fill(kRecipientsAll,
                            {platform::sqlLiteral(QStringLiteral("mailNews")), QStringLiteral("'email'")}))
                  .rowCount(),
              email);
}

TEST_F(WritingStatementTest, SendingWritesTheCampaignAndItsMailings) {
    // The sending insert as the program formats it: %g takes the rate, %d the message count and %s
    // everything else. RETURNING hands back the new campaign_id for the mailings.
    const QString insert =
        QStringLiteral("insert into marketing_campaigns (campaign_type, campaign_name, campaign_date, "
                       "report_run_id, campaign_rpr, "
                       "sms_doc, email_doc, email_subject, email_attachments, postal_doc, message_count, "
                       "practice_id) values (%s, %s, "
                       "current_timestamp, %s, %g, %s, %s, %s, %s, %s, %d, %s) RETURNING campaign_id");
    QString sql = insert;
    // fill knows no %g, so it is replaced first, and 12.5 goes in as a bare number.
    sql.replace(QStringLiteral("%g"), QStringLiteral("12.5"));
    // Values in placeholder order: type, name, report run -1, sms_doc null, email_doc 7, subject,
    // attachments, postal_doc null, message count 2, practice 1. Texts go through sqlLiteral, so
    // the apostrophe and the attachment list's double quotes and blanks each stay inside one
    // literal.
    sql = fill(sql, {platform::sqlLiteral(QStringLiteral("News")),
                     platform::sqlLiteral(QStringLiteral("Mother's Day offer")), QStringLiteral("-1"),
                     QStringLiteral("null"), QStringLiteral("7"),
                     platform::sqlLiteral(QStringLiteral("Mother's Day offer")),
                     platform::sqlLiteral(QStringLiteral("d:20181101143005|offer.pdf|\"price list.pdf\"")),
                     QStringLiteral("null"), QStringLiteral("2"), QStringLiteral("1")});
    const QueryResult created = db.query(sql);
    ASSERT_EQ(created.rowCount(), 1);
    const qint64 id = created.value(0, QStringLiteral("campaign_id")).integer();
    // The id comes from the sequence and must lie beyond the ids the seeded campaigns hold.
    EXPECT_GT(id, 12);

    // One mailing per patient: the campaign id goes in unquoted, the patient id and method as
    // literals, and mailing_status is left to its column.
    for (const char* patient : {"1001", "1002"})
        db.execute(
            fill(QStringLiteral("insert into marketing_mailings (campaign_id, patient_id, mailing_method) "
                                "values (%d, %s, %s)"),
                 {QString::number(id), platform::sqlLiteral(QString::fromUtf8(patient)),
                  platform::sqlLiteral(QStringLiteral("email"))}));

    const QueryResult row =
        db.query(QStringLiteral("select * from marketing_campaigns where campaign_id = %1").arg(id));
    // The columns read back as written or defaulted: campaign_deleted false, sms_doc null, the
    // rate as 12.5 and the name with its single apostrophe.
    EXPECT_FALSE(row.value(0, QStringLiteral("campaign_deleted")).boolean());
    EXPECT_TRUE(row.value(0, QStringLiteral("sms_doc")).isNull());
    EXPECT_EQ(row.value(0, QStringLiteral("campaign_rpr")).text(), QStringLiteral("12.5"));
    EXPECT_EQ(row.value(0, QStringLiteral("campaign_name")).text(), QStringLiteral("Mother's Day offer"));
    // Both new mailings count as pending because their status is still null.
    const QueryResult mailings = db.query(
        QStringLiteral("select * from marketing_mailings where campaign_id = %1 and mailing_status is null")
            .arg(id));
    EXPECT_EQ(mailings.rowCount(), 2);
}

TEST_F(WritingStatementTest, DocumentEditorStatements) {
    QMap<QString, int> categories;
    // Merge fields in field_id order, counted by field_cat: 8 p, 3 a, 5 s and 1 x, 17 in all, with
    // patient_title first.
    const QueryResult fields = db.query(QStringLiteral("select * from document_fields order by field_id"));
    for (int r = 0; r < fields.rowCount(); ++r)
        ++categories[fields.value(r, QStringLiteral("field_cat")).text()];
    EXPECT_EQ(categories, (QMap<QString, int>{{QStringLiteral("p"), 8},
                                              {QStringLiteral("a"), 3},
                                              {QStringLiteral("s"), 5},
                                              {QStringLiteral("x"), 1}}));
    EXPECT_EQ(fields.value(0, QStringLiteral("field_code")).text(), QStringLiteral("patient_title"));

    const QueryResult doc =
        db.query(fill(QStringLiteral("select * from documents where doc_id = %s"), {"1"}));
    EXPECT_EQ(doc.value(0, QStringLiteral("doc_name")).text(), QStringLiteral("Appointment reminder"));
    const QString stored = doc.value(0, QStringLiteral("doc_text")).text();
    // A stored document is a header and a body split at a single '|', so the body may hold no '|'
    // of its own.
    const QStringList parts = stored.split(u'|');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0), QStringLiteral("images:none"));
    EXPECT_TRUE(parts.at(1).contains(QStringLiteral("\r\n"))); // CR LF every 76 characters
    // mid(4) drops the four-character b64: prefix, the same form the insert below writes. The line
    // breaks are then removed and the rest is decoded from base64 into HTML whose merge fields sit
    // between tildes.
    const QString html =
        QString::fromUtf8(QByteArray::fromBase64(parts.at(1).mid(4).remove(u'\r').remove(u'\n').toLatin1()));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p>Dear ~patient_title~ ~patient_surname~,</p>")))
        << html.toStdString();

    // A new document through the editor's own builder: its fixed values are those a new
    // email template of the practice system has. The columns' own defaults differ here (the
    // transaction takes the change back), so a value the statement left out would show.
    db.execute(QStringLiteral("alter table documents alter doc_lang set default 'cy', alter doc_remote set "
                              "default true, alter doc_type set default 1, alter staff_id set default '1'"));
    // The builder's RETURNING doc_id lets the new row be read back.
    const QueryResult added = db.query(campaigns::insertDocumentStatement(
        QStringLiteral("images:none|b64:PHA+eDwvcD4="), QStringLiteral("Dentist's news")));
    ASSERT_EQ(added.rowCount(), 1);
    const QueryResult row =
        db.query(QStringLiteral("select doc_type, doc_text, doc_name, staff_id, doc_lang, doc_remote::text, "
                                "doc_category from documents where doc_id = %1")
                     .arg(added.value(0, QStringLiteral("doc_id")).text()));
    ASSERT_EQ(row.rowCount(), 1);
    // Listed in the select's column order. doc_type 2, staff 999, en and false each differ from
    // the defaults just set, so each must come from the statement itself; doc_category must read
    // marketing.
    const QStringList expected = {u"2"_qs,
                                  u"images:none|b64:PHA+eDwvcD4="_qs,
                                  u"Dentist's news"_qs,
                                  u"999"_qs,
                                  u"en"_qs,
                                  u"false"_qs,
                                  u"marketing"_qs};
    for (int column = 0; column < int(expected.size()); ++column)
        EXPECT_EQ(row.value(0, column).text(), expected.at(column)) << row.columnName(column).toStdString();
    // Changing document 10's text touches one row; the rollback undoes this and the insert.
    EXPECT_EQ(
        db.execute(campaigns::updateDocumentStatement(QStringLiteral("<p>plain</p>"), QStringLiteral("10"))),
        1);
}

// The UDA Tracker's statements, held in pieces joined by single blanks as the program does.
const QString kContracts = QStringLiteral(
    "SELECT array_to_string(array_agg(configvalue), E'\\r\\n') as cno from staff_config where "
    "configname='nhsedi_cno' and staff_id is not null and staff_id <> '' and configvalue <> ''");

// The contract goes unquoted between the percent signs of a LIKE pattern, so 'A123' matches A1234
// as well, as the test below expects. The doubled blank before where is kept because the tracker's
// statement is compared with this text character for character.
QString performerList(const QString& contract) {
    return QStringLiteral(
               "select a.staff_id, a.configvalue, displayname from staff_config a left join staff b on "
               "b.staff_id = a.staff_id  where configname = 'nhsedi_cno' and configvalue like '%") +
           contract + QStringLiteral("%' order by displayname");
}

// The figures statement in the tracker's pieces, joined with single blanks. Its eleven
// placeholders in order: period length, to_timestamp format, display format, three period lengths
// for the running totals' windows, date from, date to, an extra condition pasted after the batch
// test, then the group and order lengths. With length 6, completion date 20250415 becomes period
// 202504, shown as Apr; with 8, each day is its own period.
const QStringList kFigures = {
    QStringLiteral("select *, claimed_total-confirmed_total-expected_total as noreply_total from(select "
                   "to_char(to_timestamp(substring(completed from 1 for %s), '%s'), '%s') as "
                   "Date,coalesce(sum(claimed_udas), 0.00) as claimed,"),
    QStringLiteral(
        "sum(coalesce(sum(claimed_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) as "
        "claimed_total,"),
    QStringLiteral("coalesce(sum(confirmed_udas), 0.00) as confirmed,"),
    QStringLiteral(
        "sum(coalesce(sum(confirmed_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) as "
        "confirmed_total,"),
    QStringLiteral("coalesce(sum(expected_udas), 0.00) as expected,"),
    QStringLiteral(
        "sum(coalesce(sum(expected_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) as "
        "expected_total"),
    QStringLiteral("from (select a.fp17_id, c.fp17_value as completed, a.date_submitted,"),
    QStringLiteral("a.patient_id, a.batch_id, b.fp17_value as staff_id,"),
    QStringLiteral("g.uda_desc as band_claimed, g.uda_weight::Numeric as claimed_udas, d.paid_udas as "
                   "confirmed_udas,"),
    QStringLiteral("e.paid_udas as expected_udas, h.fp17_value as cno"),
    QStringLiteral("from nhs_fp17_detail a"),
    QStringLiteral(
        "left join nhs_fp17 b on b.fp17_id = a.fp17_id and b.fp17_field = 'staff_id' and b.practice_id = "
        "a.practice_id"),
    QStringLiteral("left join nhs_fp17 c on c.fp17_id = a.fp17_id and c.fp17_field = 'complete_date' and "
                   "c.practice_id = a.practice_id"),
    QStringLiteral(
        "left join nhs_fp17_schedule d on d.fp17_id = a.fp17_id and d.practice_id = a.practice_id"),
    QStringLiteral("and d.schedule_id = (select max(schedule_id)"),
    QStringLiteral("from nhs_fp17_schedule where fp17_id = a.fp17_id and practice_id = a.practice_id)"),
    QStringLiteral("and (d.schedule <> 'DAILYS' and d.schedule is not null)"),
    QStringLiteral(
        "left join nhs_fp17_schedule e on e.fp17_id = a.fp17_id and e.practice_id = a.practice_id"),
    QStringLiteral("and e.schedule_id = (select max(schedule_id)"),
    QStringLiteral("from nhs_fp17_schedule where fp17_id = a.fp17_id and practice_id = a.practice_id)"),
    QStringLiteral("and e.schedule = 'DAILYS'"),
    QStringLiteral(
        "left join nhs_fp17 f on f.fp17_id = a.fp17_id and f.fp17_field = 'band' and f.practice_id = "
        "a.practice_id"),
    QStringLiteral(
        "left join nhs_uda g on g.uda_id = f.fp17_value::Numeric and (g.date_from <= c.fp17_value and "
        "(g.date_to >= c.fp17_value or g.date_to is null))"),
    QStringLiteral(
        "left join nhs_fp17 h on h.fp17_id = a.fp17_id and h.fp17_field = 'cno' and h.practice_id = "
        "a.practice_id"),
    QStringLiteral("where (c.fp17_value >= '%s' and c.fp17_value <= '%s') and"),
    QStringLiteral("a.batch_id = (select max(batch_id)"),
    QStringLiteral("from nhs_fp17_detail where fp17_id = a.fp17_id and practice_id = a.practice_id) %s) q"),
    QStringLiteral("group by substring(completed from 1 for %s)"),
    QStringLiteral("order by substring(completed from 1 for %s)) x"),
};

// The drill-down uses the same joins: b gives the performer, c the completion date, d the claim's
// latest schedule when it is neither DAILYS nor null, e the latest when it is DAILYS, f and g the
// band and its weight valid on that date, h the contract. Only a claim's highest batch_id is kept.
// Its three %s are date from, date to and the contract, already inside quotes.
const QStringList kDetail = {
    QStringLiteral(
        "SELECT a.fp17_id, to_char(to_timestamp(c.fp17_value, 'YYYYMMDD'), 'DD/MM/YYYY') AS completed,"),
    QStringLiteral(
        "to_char(to_timestamp(a.date_submitted, 'YYYYMMDDHH24MI'), 'DD/MM/YYYY') AS date_submitted,"),
    QStringLiteral("a.patient_id, a.batch_id, b.fp17_value AS staff_id,"),
    QStringLiteral("g.uda_desc AS band_claimed, g.uda_weight ::NUMERIC AS claimed_udas, d.paid_udas AS "
                   "confirmed_udas, e.paid_udas AS expected_udas"),
    QStringLiteral("FROM nhs_fp17_detail a"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17 b ON b.fp17_id = a.fp17_id AND b.fp17_field = 'staff_id' AND b.practice_id "
        "= a.practice_id"),
    QStringLiteral("LEFT JOIN nhs_fp17 c ON c.fp17_id = a.fp17_id AND c.fp17_field = 'complete_date' AND "
                   "c.practice_id = a.practice_id"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17_schedule d ON d.fp17_id = a.fp17_id AND d.practice_id = a.practice_id"),
    QStringLiteral("AND d.schedule_id = (SELECT MAX(schedule_id)"),
    QStringLiteral("FROM nhs_fp17_schedule WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id)"),
    QStringLiteral("AND (d.schedule <> 'DAILYS' AND d.schedule IS NOT NULL)"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17_schedule e ON e.fp17_id = a.fp17_id AND e.practice_id = a.practice_id"),
    QStringLiteral("AND e.schedule_id = (SELECT MAX(schedule_id)"),
    QStringLiteral("FROM nhs_fp17_schedule WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id)"),
    QStringLiteral("AND e.schedule = 'DAILYS'"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17 f ON f.fp17_id = a.fp17_id AND f.fp17_field = 'band' AND f.practice_id = "
        "a.practice_id"),
    QStringLiteral(
        "LEFT JOIN nhs_uda g ON g.uda_id = f.fp17_value ::NUMERIC AND (g.date_from <= c.fp17_value AND "
        "(g.date_to >= c.fp17_value OR g.date_to IS NULL))"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17 h ON h.fp17_id = a.fp17_id AND h.fp17_field = 'cno' AND h.practice_id = "
        "a.practice_id"),
    QStringLiteral("WHERE (c.fp17_value >= '%s' AND c.fp17_value <= '%s') AND"),
    QStringLiteral("a.batch_id = (SELECT MAX(batch_id)"),
    QStringLiteral(
        "FROM nhs_fp17_detail WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id) AND h.fp17_value "
        "= '%s'"),
};

// The year view: month periods (YYYYMM, shown as Mon), the date range and a ready-made contract
// condition.
QString yearView(const QString& from, const QString& to, const QString& filter) {
    return fill(kFigures.join(u' '), {"6", "YYYYMM", "Mon", "6", "6", "6", from, to, filter, "6", "6"});
}

// Sums the allocations, skipping blank values before the numeric cast; a staff id adds a condition
// on a new line with the id pasted between quotes, and without one every allocation is summed.
QString target(const QString& staff = {}) {
    QString sql = QStringLiteral("SELECT sum(configvalue::Numeric) as uda_target FROM staff_config WHERE "
                                 "configname='nhsedi_alloc' and configvalue <> '' ");
    if (!staff.isEmpty())
        sql += QStringLiteral("\nand staff_id = '") + staff + u'\'';
    return sql;
}

TEST_F(PracticeDatabaseTest, UdaContractAndPerformerLists) {
    // Every contract value joined with CR LF into one text. A1234,B5678 is a single staff value
    // holding two contracts, and Z9999 is dropped by the staff id test.
    const QString cno = db.query(kContracts).value(0, QStringLiteral("cno")).text();
    EXPECT_TRUE(cno.contains(QStringLiteral("A1234,B5678\r\n"))) << cno.toStdString();
    EXPECT_TRUE(cno.contains(QStringLiteral("C9012")));
    EXPECT_FALSE(cno.contains(QStringLiteral("Z9999"))); // a row without a staff id

    // Performers of A1234 sorted by display name; PostgreSQL puts nulls last in ascending order,
    // so the locum without a staff row comes fourth.
    const QueryResult performers = db.query(performerList(QStringLiteral("A1234")));
    EXPECT_EQ(texts(performers, QStringLiteral("staff_id")),
              (QStringList{QStringLiteral("103"), QStringLiteral("102"), QStringLiteral("101"),
                           QStringLiteral("105")}));
    EXPECT_TRUE(performers.value(3, QStringLiteral("displayname")).isNull()); // a locum without a staff row
    // B5678 has two performers; 'A123' returns the same four as A1234 because the contract can
    // match anywhere in the value.
    EXPECT_EQ(db.query(performerList(QStringLiteral("B5678"))).rowCount(), 2);
    EXPECT_EQ(db.query(performerList(QStringLiteral("A123"))).rowCount(), 4); // matched as a substring
}

TEST_F(PracticeDatabaseTest, UdaYearViewAddsUpTheClaims) {
    // Pasted as it stands after the batch test, blanks included, exactly as the tracker builds it.
    const QString contract = QStringLiteral(" and h.fp17_value = 'A1234' ");
    const QueryResult year =
        db.query(yearView(QStringLiteral("20250401"), QStringLiteral("20260331"), contract));
    EXPECT_EQ(year.columnNames(),
              (QStringList{QStringLiteral("date"), QStringLiteral("claimed"), QStringLiteral("claimed_total"),
                           QStringLiteral("confirmed"), QStringLiteral("confirmed_total"),
                           QStringLiteral("expected"), QStringLiteral("expected_total"),
                           QStringLiteral("noreply_total")}));
    // Periods are ordered by their YYYYMM text, which sorts across the new year, so January
    // follows December.
    EXPECT_EQ(texts(year, QStringLiteral("date")),
              (QStringList{QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                           QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                           QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec"),
                           QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar")}));
    // The running total of the last month holds the claims of the whole year.
    const int last = year.rowCount() - 1;
    // The bands valid on each completion date, summed without the report's machinery.
    const double claimed =
        db
            .query(QStringLiteral(
                "select sum(u.uda_weight) from nhs_fp17 c "
                "join nhs_fp17 h on h.fp17_id = c.fp17_id and h.fp17_field = 'cno' and h.fp17_value = "
                "'A1234' "
                "join nhs_fp17 f on f.fp17_id = c.fp17_id and f.fp17_field = 'band' "
                "join nhs_uda u on u.uda_id = f.fp17_value::int and u.date_from <= c.fp17_value "
                "and (u.date_to is null or u.date_to >= c.fp17_value) "
                "where c.fp17_field = 'complete_date' and c.fp17_value between '20250401' and '20260331'"))
            .value(0, 0)
            .number();
    // The year's running total must equal the weights summed directly with inner joins.
    EXPECT_DOUBLE_EQ(year.value(last, QStringLiteral("claimed_total")).number(), claimed);
    // In every row, noreply_total is the running claimed total less the confirmed and expected
    // totals.
    for (int r = 0; r < year.rowCount(); ++r)
        EXPECT_NEAR(year.value(r, QStringLiteral("noreply_total")).number(),
                    year.value(r, QStringLiteral("claimed_total")).number() -
                        year.value(r, QStringLiteral("confirmed_total")).number() -
                        year.value(r, QStringLiteral("expected_total")).number(),
                    1e-9);

    // The running year has claims in every state: paid, acknowledged only, and unanswered.
    const QueryResult current =
        db.query(yearView(QStringLiteral("20260401"), QStringLiteral("20270331"), contract));
    // A month without a completed claim gives no row, and the seed's claims end in December of the
    // running year.
    ASSERT_EQ(current.rowCount(), 9); // April to December
    const int now = current.rowCount() - 1;
    EXPECT_GT(current.value(now, QStringLiteral("confirmed_total")).number(), 0);
    EXPECT_GT(current.value(now, QStringLiteral("expected_total")).number(), 0);
    EXPECT_GT(current.value(now, QStringLiteral("noreply_total")).number(), 0);
}

TEST_F(PracticeDatabaseTest, UdaMonthViewPerformerTargetAndDrillDown) {
    // Adds the performer, matched on the b join, after the contract.
    const QString filter = QStringLiteral(" and h.fp17_value = 'A1234'  and b.fp17_value = '103' ");
    // Day periods for February 2026: length 8, format YYYYMMDD, shown as the day number dd.
    const QueryResult month = db.query(fill(kFigures.join(u' '), {"8", "YYYYMMDD", "dd", "8", "8", "8",
                                                                  "20260201", "20260228", filter, "8", "8"}));
    ASSERT_EQ(month.rowCount(), 12); // staff 103 works Mondays to Wednesdays on A1234
    // The first period is the earliest February day with a claim for this filter.
    EXPECT_EQ(month.value(0, QStringLiteral("Date")).text(), QStringLiteral("02"));

    // All staff allocations together make 15600, and staff 103 alone has 1500.
    EXPECT_EQ(db.query(target()).value(0, QStringLiteral("uda_target")).integer(), 15600);
    EXPECT_EQ(db.query(target(QStringLiteral("103"))).value(0, QStringLiteral("uda_target")).integer(), 1500);

    // The same day as from and to gives that day's claims of A1234.
    const QueryResult claims = db.query(fill(kDetail.join(u' '), {"20260107", "20260107", "A1234"}));
    EXPECT_EQ(
        claims.columnNames(),
        (QStringList{QStringLiteral("fp17_id"), QStringLiteral("completed"), QStringLiteral("date_submitted"),
                     QStringLiteral("patient_id"), QStringLiteral("batch_id"), QStringLiteral("staff_id"),
                     QStringLiteral("band_claimed"), QStringLiteral("claimed_udas"),
                     QStringLiteral("confirmed_udas"), QStringLiteral("expected_udas")}));
    // Every claim of the contract completed that day, counted without the statement's joins.
    EXPECT_EQ(claims.rowCount(),
              db.query(QStringLiteral(
                           "select count(*) from nhs_fp17 c join nhs_fp17 h on h.fp17_id = c.fp17_id and "
                           "h.practice_id = c.practice_id and h.fp17_field = 'cno' and h.fp17_value = "
                           "'A1234' where c.fp17_field = 'complete_date' and c.fp17_value = '20260107'"))
                  .value(0, 0)
                  .integer());
    EXPECT_GT(claims.rowCount(), 5); // several performers
    // Completion date 20260107 reads back as 07/01/2026.
    EXPECT_EQ(claims.value(0, QStringLiteral("completed")).text(), QStringLiteral("07/01/2026"));
}

// The demo practice on 11 December 2026, part way through December, as the UDA Tracker's own
// rules read it: A1234 (its target set to 7,500 in the demo's settings) between 96 % and 100 %,
// C9012 between 100 % and 102 % of its performers' allocations, B5678 without a target of its
// own because Dr Chen works on it and on A1234; performers between 85 % and 110 % of their
// allocations, fewer claims in August, leave for everyone and a few Saturdays.
TEST_F(PracticeDatabaseTest, DemoPracticeTellsItsStories) {
    // Today is fixed, so the forecast and the leave counts depend on the seed rather than on the
    // clock.
    const QDate today(2026, 12, 11);
    const QString runningYear = QStringLiteral("2026-2027");
    // Staff and year totals come from the tracker's own statements and parsers, the same inputs
    // the program gives its forecast.
    const QList<udatracker::StaffMember> staff =
        udatracker::staffMembers(db.query(udatracker::staffSettingsStatement()));
    const QList<udatracker::ClaimTotals> year = udatracker::claimTotals(db.query(
        udatracker::yearTotalsStatement(udatracker::reportRange(runningYear, QStringLiteral("All Months")))));
    udatracker::TrackerSettings settings;
    // Only A1234 has a setting; each other contract's target must come from allocations or turn
    // out shared.
    settings.contracts = {{QStringLiteral("A1234"), {std::nullopt, 2850, 7500}}};
    const auto forecast = [&](const QString& contract, const QString& staffId) {
        return udatracker::forecastYear(
            udatracker::forecastInput(runningYear, today, contract, staffId, {}, staff, year, settings));
    };
    using udatracker::SettlementBand;
    using Kind = udatracker::TargetOf::Kind;
    // Settles a projection against the forecast's target and band; the forecast must hold a
    // projection.
    const auto bandOf = [](const udatracker::YearForecast& f) {
        return udatracker::settlement(*f.projection, f.target.udas, f.band, {}).band;
    };
    const udatracker::YearForecast a = forecast(QStringLiteral("A1234"), {});
    // A1234 takes its target from the setting, and its projection lands in the band where a
    // shortfall is carried.
    EXPECT_EQ(a.target.kind, Kind::Setting);
    EXPECT_EQ(bandOf(a), SettlementBand::ShortfallCarried) << a.projection->percentOf(7500);
    const udatracker::YearForecast b = forecast(QStringLiteral("B5678"), {});
    // B5678 gets no target of its own: its kind is Shared, naming the one performer who also works
    // on A1234.
    EXPECT_EQ(b.target.kind, Kind::Shared);
    EXPECT_EQ(b.target.names, QStringList{QStringLiteral("Dr Emily Chen")});
    const udatracker::YearForecast c = forecast(QStringLiteral("C9012"), {});
    // C9012's target is its performers' allocations, 5500 UDAs, and its projection carries an
    // excess.
    EXPECT_EQ(c.target.kind, Kind::Allocations);
    EXPECT_EQ(c.target.udas, 5500);
    EXPECT_EQ(bandOf(c), SettlementBand::ExcessCarried) << c.projection->percentOf(5500);
    // Every performer, on all their contracts, between 85 % and 110 % of their allocation.
    for (const char* id : {"101", "102", "103", "104", "105", "201", "202"}) {
        // Each performer's forecast, with A1234 passed as the contract, must have a known target
        // and land strictly between 85 % and 110 % of it.
        const udatracker::YearForecast p = forecast(QStringLiteral("A1234"), QString::fromLatin1(id));
        ASSERT_TRUE(p.target.known()) << id;
        const double percent = p.projection->percentOf(p.target.udas);
        EXPECT_GT(percent, 85) << id;
        EXPECT_LT(percent, 110) << id;
    }
    // A dip in August and in the days after Christmas; everyone takes leave; a few Saturdays.
    const QueryResult months = db.query(udatracker::figuresStatement(
        udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("All Months")),
        QStringLiteral("A1234"), {}));
    // The previous financial year by month, April first, so row 4 is August and row 8 is December.
    ASSERT_EQ(months.rowCount(), 12);
    // Reads a month's claimed text as a number of UDAs.
    const auto inMonth = [&](int row) {
        return udatracker::parseUdas(months.value(row, QStringLiteral("claimed")).text()).udas();
    };
    // Strict: August's claims must stay below 0.75 times those of each other month.
    for (const int row : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}) // all but August, row 4
        EXPECT_LT(inMonth(4), 0.75 * inMonth(row)) << row;
    EXPECT_LT(inMonth(8), inMonth(7)); // December below November
    // Those who work every weekday miss more of them than the five bank holidays since April.
    for (const char* id : {"101", "104", "201"})
        EXPECT_GE(db.query(QStringLiteral(
                               "select count(*) from generate_series(date '2026-04-01', date '2026-12-11', "
                               "interval '1 day') d where extract(isodow from d) < 6 and not exists (select "
                               "1 from nhs_fp17 b join nhs_fp17 c on c.fp17_id = b.fp17_id and "
                               "c.fp17_field = 'complete_date' where b.fp17_field = 'staff_id' and "
                               "b.fp17_value = '%1' and c.fp17_value = to_char(d, 'YYYYMMDD'))")
                               .arg(QString::fromLatin1(id)))
                      .value(0, 0)
                      .integer(),
                  10)
            << id;
    // Distinct Saturday completion dates since April must number at least one and at most 18.
    const qint64 saturdays =
        db.query(QStringLiteral(
                     "select count(distinct fp17_value) from nhs_fp17 where fp17_field = "
                     "'complete_date' and extract(isodow from to_date(fp17_value, 'YYYYMMDD')) = 6 and "
                     "fp17_value >= '20260401'"))
            .value(0, 0)
            .integer();
    EXPECT_GT(saturdays, 0);
    EXPECT_LE(saturdays, 18); // of 36 Saturdays so far, about two a month
    // Claims completed today, none later.
    EXPECT_EQ(
        db.query(QStringLiteral("select max(fp17_value) from nhs_fp17 where fp17_field = 'complete_date'"))
            .value(0, 0)
            .text(),
        QStringLiteral("20261211"));
}

// The UDA Tracker sends exactly these statements; its quoting leaves a plain value as it was.
TEST_F(PracticeDatabaseTest, UdaTrackerSendsTheStatementsWordForWord) {
    // The tracker's quoting is passed in; for plain values such as A1234 and 103 it changes
    // nothing, so its statements must equal the ones built here.
    const udatracker::Quote& quote = udatracker::kSqlLiteral;
    const QString a1234 = QStringLiteral("A1234");
    const QString staff = QStringLiteral("103");
    EXPECT_EQ(udatracker::kContractListStatement, kContracts);
    EXPECT_EQ(udatracker::performerListStatement(a1234, quote), performerList(a1234));
    // All Months of 2025-2026 spans 20250401 to 20260331 with month periods, which is the year
    // view built here.
    const auto year = udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("All Months"));
    EXPECT_EQ(udatracker::figuresStatement(year, a1234, {}, quote),
              yearView(QStringLiteral("20250401"), QStringLiteral("20260331"),
                       QStringLiteral(" and h.fp17_value = 'A1234' ")));
    // A single month switches to day periods over its own dates, and the staff condition follows
    // the contract's, separated by two blanks.
    const auto february = udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("February"));
    EXPECT_EQ(
        udatracker::figuresStatement(february, a1234, staff, quote),
        fill(kFigures.join(u' '), {"8", "YYYYMMDD", "dd", "8", "8", "8", "20260201", "20260228",
                                   " and h.fp17_value = 'A1234'  and b.fp17_value = '103' ", "8", "8"}));
    // Without a staff id the target has no staff condition; with one it ends in the quoted id.
    EXPECT_EQ(udatracker::targetStatement({}, quote), target());
    EXPECT_EQ(udatracker::targetStatement(staff, quote), target(staff));
    EXPECT_EQ(
        udatracker::detailStatement(QStringLiteral("20260107"), QStringLiteral("20260107"), a1234, quote),
        fill(kDetail.join(u' '), {"20260107", "20260107", "A1234"}));
}

// The seed holds every case the programs branch on. (Its pending mailings are not probed: the
// web server's feedback check, which tests call, sends them.)
TEST_F(PracticeDatabaseTest, SeedShowsEveryBranch) {
    // Each probe counts the rows that show one branch the programs take, and each count must be
    // above zero.
    struct Probe {
        const char* what;
        const char* sql;
    };
    const Probe probes[] = {
        {"a patient without any preference", "select count(*) from patient p where not exists (select 1 from "
                                             "patient_preferences f where f.patient_id = "
                                             "p.patient_id)"},
        {"a document without a media row", "select count(*) from documents d where not exists (select 1 from "
                                           "documents_media_link m where m.doc_id = "
                                           "d.doc_id)"},
        {"a doc_type 5 document", "select count(*) from documents where doc_type = 5"},
        {"a doc_type 5 document of medium 1",
         "select count(*) from documents d join documents_media_link m using "
         "(doc_id) where d.doc_type = 5 and m.doc_media = 1"},
        {"a staff member with two contract numbers in one value",
         "select count(*) from staff_config where configname = 'nhsedi_cno' and configvalue like '%,%'"},
        {"a contract value holding a blank",
         "select count(*) from staff_config where configname = 'nhsedi_cno' and configvalue like '% %'"},
        {"a claim last answered DAILYS",
         "select count(*) from nhs_fp17_schedule s where schedule = 'DAILYS' and schedule_id = (select "
         "max(schedule_id) from nhs_fp17_schedule where fp17_id = s.fp17_id and practice_id = "
         "s.practice_id)"},
        {"a claim last answered by a payment schedule",
         "select count(*) from nhs_fp17_schedule s where schedule <> 'DAILYS' and schedule_id = (select "
         "max(schedule_id) from nhs_fp17_schedule where fp17_id = s.fp17_id and practice_id = "
         "s.practice_id)"},
        {"a claim whose last answer names no schedule",
         "select count(*) from nhs_fp17_schedule s where schedule is null and schedule_id = (select "
         "max(schedule_id) "
         "from nhs_fp17_schedule where fp17_id = s.fp17_id and practice_id = s.practice_id)"},
        {"a claim without an answer", "select count(*) from nhs_fp17_detail d where not exists (select 1 "
                                      "from nhs_fp17_schedule s where s.fp17_id "
                                      "= d.fp17_id and s.practice_id = d.practice_id)"},
        {"a claim sent in three batches", "select count(*) from (select fp17_id from nhs_fp17_detail group "
                                          "by fp17_id, practice_id having count(*) = "
                                          "3) x"},
        {"a band whose weight changed during a financial year",
         "select count(*) from nhs_uda a join nhs_uda b on b.uda_id = a.uda_id and b.date_from > a.date_from "
         "where "
         "substring(b.date_from from 5) <> '0401' and b.uda_weight <> a.uda_weight"},
    };
    for (const Probe& probe : probes)
        EXPECT_GT(db.query(QString::fromUtf8(probe.sql)).value(0, 0).integer(), 0) << probe.what;

    // Mailings read, pending and bounced by every method the dashboard counts; letters sent and returned.
    QStringList kinds;
    // Distinct method/status pairs of mailings that have a status, sorted; pending mailings have
    // none and are left out.
    const QueryResult statuses = db.query(QStringLiteral(
        "select distinct mailing_method || '/' || mailing_status as kind from marketing_mailings "
        "where mailing_status is not null order by 1"));
    for (int r = 0; r < statuses.rowCount(); ++r)
        kinds << statuses.value(r, 0).text();
    // Both postal and post appear as methods, so each spelling is present in the seed.
    for (const char* kind :
         {"email/b", "email/r", "email/s", "sms/b", "sms/r", "sms/s", "postal/s", "postal/b", "post/s"})
        EXPECT_TRUE(kinds.contains(QString::fromUtf8(kind))) << kind;
    // The seed holds exactly two practices.
    EXPECT_EQ(db.query(QStringLiteral("select count(*) from practice")).value(0, 0).integer(), 2);
}

// A claim sent again is listed once, with its latest batch, and counted once in the figures.
TEST_F(PracticeDatabaseTest, ResentClaimCountsOnceWithItsLatestBatch) {
    // Finds the lowest-numbered claim with three detail rows, along with its highest batch,
    // completion day and contract; min() is there only so the grouped query can return those
    // columns.
    const QueryResult resent = db.query(QStringLiteral(
        "select d.fp17_id, max(d.batch_id) as latest, min(c.fp17_value) as completed, min(h.fp17_value) as "
        "cno "
        "from nhs_fp17_detail d "
        "join nhs_fp17 c on c.fp17_id = d.fp17_id and c.practice_id = d.practice_id and c.fp17_field = "
        "'complete_date' "
        "join nhs_fp17 h on h.fp17_id = d.fp17_id and h.practice_id = d.practice_id and h.fp17_field = 'cno' "
        "group by d.fp17_id having count(*) = 3 order by d.fp17_id limit 1"));
    ASSERT_EQ(resent.rowCount(), 1);
    const QString day = resent.value(0, QStringLiteral("completed")).text();
    // The drill-down for that claim's day and contract.
    const QueryResult claims =
        db.query(fill(kDetail.join(u' '), {day, day, resent.value(0, QStringLiteral("cno")).text()}));
    int found = 0;
    // Other claims of the day are skipped; the resent claim must appear exactly once, carrying its
    // latest batch.
    for (int r = 0; r < claims.rowCount(); ++r) {
        if (claims.value(r, QStringLiteral("fp17_id")).text() !=
            resent.value(0, QStringLiteral("fp17_id")).text())
            continue;
        ++found;
        EXPECT_EQ(claims.value(r, QStringLiteral("batch_id")).text(),
                  resent.value(0, QStringLiteral("latest")).text());
    }
    EXPECT_EQ(found, 1);
}

} // namespace
