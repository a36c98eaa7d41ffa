/*
 * Tests of platform::Dataset and DatasetModel. A Dataset holds a base statement or table name, a
 * server-side condition merged into its where clause, a local filter predicate, local sort fields
 * and a cursor; changing the condition rereads the rows from the server, while the filter and the
 * sort fields act locally on the rows already read. The first test checks only the merged
 * statement text, on a Database that was never opened; the rest run against the fixture's data.
 * DatasetModel shows the visible rows to a Qt view, either chosen columns with headers and
 * formatters or every column, and bindView keeps the view's current row and the dataset's cursor
 * in step.
 */
#include "pgfixture.h"

#include "platform/datasetmodel.h"

#include <QSignalSpy>
#include <QTableView>

using platform::Dataset;
using platform::DatasetModel;

namespace {

// Writes "<null>" for nulls so that a null and an empty text compare as different.
QStringList column(const Dataset& data, const QString& field) {
    QStringList texts;
    for (int row = 0; row < data.rowCount(); ++row)
        texts << (data.value(row, field).isNull() ? QStringLiteral("<null>") : data.value(row, field).text());
    return texts;
}

// Without a where clause the condition goes on its own line before any trailing order by or group
// by, and a trailing semicolon is dropped; with one, both sides are parenthesised, so "a = 1 or b
// = 2" plus "c = 3" becomes "(a = 1 or b = 2) and (c = 3)". An empty condition leaves the
// statement as it is.
TEST(DatasetCondition, IsJoinedIntoTheStatementsWhereClause) {
    struct Case {
        const char* sql;
        const char* condition;
        const char* expected;
    };
    // In the last case the closing parenthesis goes on a new line, so the line comment cannot
    // swallow it.
    const Case cases[] = {
        {"select * from marketing_campaigns", "campaign_deleted = false",
         "select * from marketing_campaigns\nwhere campaign_deleted = false"},
        {"select * from practice order by practice_id;", "practice_id = 1",
         "select * from practice\nwhere practice_id = 1\norder by practice_id"},
        {"select * from t where a = 1 or b = 2 order by a", "c = 3",
         "select * from t where (a = 1 or b = 2) and (c = 3)\norder by a"},
        {"select x from t where x in (select y from u where z = 'order by') group by x", "x > 1",
         "select x from t where (x in (select y from u where z = 'order by')) and (x > 1)\ngroup by x"},
        {"select a.doc_id from documents a\nleft join documents_media_link b on b.doc_id = a.doc_id",
         "doc_category = 'recall'",
         "select a.doc_id from documents a\nleft join documents_media_link b on b.doc_id = a.doc_id\nwhere "
         "doc_category = 'recall'"},
        {"select \"where\" from t -- where\n", "", "select \"where\" from t -- where\n"},
        // A comment that mentions "where" neither passes for the clause nor hides the condition.
        {"select * from t -- where\n", "c = 3", "select * from t -- where\nwhere c = 3"},
        {"select * from t where a = 1 -- where b\norder by a", "c = 3",
         "select * from t where (a = 1 -- where b\n) and (c = 3)\norder by a"},
    };
    // The statement text is built without the server, so a closed Database is enough.
    platform::Database closed;
    Dataset data(closed);
    for (const Case& c : cases) {
        // Each case sets both the statement and the condition, so nothing carries over from the
        // previous one.
        data.setSql(QString::fromUtf8(c.sql));
        data.setCondition(QString::fromUtf8(c.condition));
        EXPECT_EQ(data.effectiveSql(), QString::fromUtf8(c.expected)) << c.sql;
    }
}

TEST_F(PracticeDatabaseTest, ChangingTheConditionRereadsTheRows) {
    Dataset docs(db);
    docs.setSql(QStringLiteral("select a.doc_id, a.doc_type, a.doc_name, a.doc_lang, \n"
                               "coalesce(b.doc_media, 1) as doc_media from documents a\n"
                               "left join documents_media_link b on b.doc_id = a.doc_id"));
    docs.setCondition(QStringLiteral("doc_category = 'recall'"));
    docs.open();
    EXPECT_EQ(docs.rowCount(), 3);
    // The spy starts after open, so the count holds only the reread caused by the next condition.
    QSignalSpy resets(&docs, &Dataset::reset);
    docs.setCondition(QStringLiteral("doc_category = 'other'"));
    EXPECT_EQ(resets.count(), 1);
    QStringList names = column(docs, QStringLiteral("doc_name"));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Opening hours SMS"), QStringLiteral("Opening hours letter"),
                                  QStringLiteral("Patient survey")}));
    // Clearing the condition rereads all 16 documents.
    docs.setCondition(QString());
    EXPECT_EQ(docs.rowCount(), 16);

    // A condition the server rejects leaves the dataset open without rows.
    EXPECT_THROW(docs.setCondition(QStringLiteral("no_such_column = 1")), platform::DatabaseError);
    EXPECT_EQ(docs.rowCount(), 0);
    EXPECT_EQ(docs.currentRow(), -1);
}

TEST_F(PracticeDatabaseTest, AConditionAfterACommentMentioningWhereStillSelects) {
    // Each statement ends in a comment that contains "where", and the second has no newline after
    // it.
    const char* statements[] = {
        "select * from marketing_campaigns -- where the campaigns are kept\n",
        "select * from marketing_campaigns where campaign_deleted = false -- where not deleted",
        "select * from marketing_campaigns where campaign_deleted = false -- where\norder by campaign_name",
    };
    for (const char* sql : statements) {
        // A fresh Dataset per statement keeps each case independent.
        Dataset campaigns(db);
        campaigns.setSql(QString::fromUtf8(sql));
        campaigns.setCondition(QStringLiteral("practice_id = 2 and campaign_deleted = false"));
        ASSERT_NO_THROW(campaigns.open()) << sql;
        QStringList names = column(campaigns, QStringLiteral("campaign_name"));
        names.sort();
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("Hilltop newsletter"), QStringLiteral("Hilltop recall drive")}))
            << sql;
    }
}

TEST_F(PracticeDatabaseTest, LocalFilterAndServerConditionCombine) {
    Dataset campaigns(db);
    campaigns.setTableName(QStringLiteral("marketing_campaigns"));
    campaigns.setCondition(QStringLiteral("campaign_deleted = false"));
    // The filter keeps practice 2 locally, on top of the server's condition.
    campaigns.setFilter(
        [](const platform::Record& r) { return r.value(QStringLiteral("practice_id")).integer() == 2; });
    campaigns.open();
    EXPECT_EQ(column(campaigns, QStringLiteral("campaign_name")),
              (QStringList{QStringLiteral("Hilltop recall drive"), QStringLiteral("Hilltop newsletter")}));
    // The new condition rereads the rows, and the existing filter is applied again to them.
    campaigns.setCondition(QStringLiteral("campaign_deleted = false and campaign_name like '%newsletter%'"));
    EXPECT_EQ(column(campaigns, QStringLiteral("campaign_name")),
              QStringList{QStringLiteral("Hilltop newsletter")});
    campaigns.setFilter({});
    EXPECT_EQ(campaigns.rowCount(), 2); // "Nov26 Newsletter" differs in case

    // A filter that fails part-way leaves no rows and no current row to read past them.
    campaigns.setCondition({});
    // The cursor is placed on the last row so that its reset to -1 can be seen.
    campaigns.setCurrentRow(campaigns.rowCount() - 1);
    // Rows 0 and 1 pass through short-circuit; row 2 reads a missing field, which throws part-way
    // through the pass.
    EXPECT_THROW(campaigns.setFilter([](const platform::Record& r) {
        return r.row() < 2 || r.value(QStringLiteral("no_such_field")).isNull();
    }),
                 platform::DatabaseError);
    EXPECT_EQ(campaigns.rowCount(), 0);
    EXPECT_EQ(campaigns.currentRow(), -1);
    // With no rows, eof() is true and field() gives a null value rather than throwing.
    EXPECT_TRUE(campaigns.eof());
    EXPECT_TRUE(campaigns.field(QStringLiteral("campaign_name")).isNull());
}

// A sort spec is a field, then optional ASC or DESC, then optional CIS, all case-insensitive as
// "NAME desc cis" shows. Nulls come first ascending and last descending; without CIS capitals sort
// before small letters. Ties keep the read order: "A" precedes "a" both ways, as it does in the
// values list; an empty spec restores that order.
TEST_F(PracticeDatabaseTest, SortsLocallyWithOrWithoutCase) {
    Dataset data(db);
    data.setSql(
        QStringLiteral("select * from (values ('b', 10), ('A', 9), ('a', 100), ('C', null), (null, 2)) "
                       "v(name, n)"));
    data.open();
    struct Case {
        const char* sort;
        QStringList names;
    };
    const auto list = [](std::initializer_list<const char*> items) {
        QStringList names;
        for (const char* item : items)
            names << QString::fromUtf8(item);
        return names;
    };
    const Case cases[] = {
        {"name ASC CIS", list({"<null>", "A", "a", "b", "C"})},
        {"name", list({"<null>", "A", "C", "a", "b"})},
        {"NAME desc cis", list({"C", "b", "A", "a", "<null>"})},
        {"n", list({"C", "<null>", "A", "b", "a"})},
        {"n DESC", list({"a", "b", "A", "<null>", "C"})},
        {"", list({"b", "A", "a", "C", "<null>"})},
    };
    for (const Case& c : cases) {
        data.setSortFields(QString::fromUtf8(c.sort));
        EXPECT_EQ(column(data, QStringLiteral("name")), c.names) << c.sort;
    }
    // An unknown field throws, and sortFields() is empty afterwards.
    EXPECT_THROW(data.setSortFields(QStringLiteral("missing ASC")), platform::DatabaseError);
    EXPECT_EQ(data.sortFields(), QString());

    // A numeric NaN comes after every number, as on the server.
    data.setSql(QStringLiteral("select * from (values ('nan', 'NaN'::numeric), ('one', 1), ('nan2', 'NaN'), "
                               "('minus', -1)) v(name, n)"));
    data.open();
    data.setSortFields(QStringLiteral("n"));
    EXPECT_EQ(column(data, QStringLiteral("name")), list({"minus", "one", "nan", "nan2"}));
    data.setSortFields(QStringLiteral("n DESC"));
    EXPECT_EQ(column(data, QStringLiteral("name")), list({"nan", "nan2", "one", "minus"}));
}

TEST_F(PracticeDatabaseTest, CaseInsensitiveSortReadsNamesAsPeopleDo) {
    Dataset data(db);
    data.setSql(QStringLiteral("select * from (values ('Zoe'), ('Émile'), ('oliver'), ('Ó Súilleabháin'), "
                               "('Eve'), ('émile'), ('Pat'), ('Emma'), ('O''Brien')) v(name)"));
    // CIS places accented and capitalised forms beside their plain letters instead of after every
    // ASCII name.
    data.setSortFields(QStringLiteral("name ASC CIS"));
    const QStringList byName = {QStringLiteral("Émile"),
                                QStringLiteral("émile"),
                                QStringLiteral("Emma"),
                                QStringLiteral("Eve"),
                                QStringLiteral("Ó Súilleabháin"),
                                QStringLiteral("O'Brien"),
                                QStringLiteral("oliver"),
                                QStringLiteral("Pat"),
                                QStringLiteral("Zoe")};
    // The user's language decides; without one (the C locale) the neutral order still holds.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()}) {
        // close and open redo the sort under the new default locale; the system default is
        // restored afterwards so later tests are unaffected.
        QLocale::setDefault(locale);
        data.close();
        data.open();
        EXPECT_EQ(column(data, QStringLiteral("name")), byName) << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::system());
    // Without CIS the bytes decide, as before.
    data.setSortFields(QStringLiteral("name"));
    // In UTF-8, é's first byte is above every ASCII letter, and é is above É, so "émile" comes
    // last.
    EXPECT_EQ(column(data, QStringLiteral("name")).last(), u"émile");
}

TEST_F(PracticeDatabaseTest, CursorWalksTheVisibleRows) {
    Dataset data(db);
    data.setSql(QStringLiteral("select g as Date from generate_series(1, 4) g"));
    // Reading a field before open throws.
    EXPECT_THROW(data.field(QStringLiteral("date")), platform::DatabaseError);
    data.open();
    data.setSortFields(QStringLiteral("date DESC"));
    QList<qint64> seen;
    // The unquoted alias Date reaches the server as date, yet "DATE" still finds it, because
    // lookups ignore case. After the loop eof() is true while currentRow() stays on the last row,
    // 3.
    for (data.first(); !data.eof(); data.next())
        seen << data.field(QStringLiteral("DATE")).integer();
    EXPECT_EQ(seen, (QList<qint64>{4, 3, 2, 1}));
    EXPECT_EQ(data.currentRow(), 3);

    // A statement with no rows is at eof at once and reads fields as null.
    data.setSql(QStringLiteral("select 1 as x where false"));
    data.open();
    EXPECT_TRUE(data.eof());
    EXPECT_TRUE(data.field(QStringLiteral("x")).isNull());
}

TEST_F(PracticeDatabaseTest, GridModelShowsChosenColumnsAndFollowsTheDataset) {
    Dataset results(db);
    results.setSql(
        QStringLiteral("select split_part(c.forenames, ' ', 1) || ' ' || c.surname as patient_name, "
                       "mailing_status, target from marketing_mailings b "
                       "join patient c on c.patient_id = b.patient_id"));
    results.setCondition(QStringLiteral("b.campaign_id = 3"));
    // Each column gives a field name, a header and an optional formatter; here the status is shown
    // in capitals.
    DatasetModel model(results, {{QStringLiteral("patient_name"), QStringLiteral("Patient")},
                                 {QStringLiteral("mailing_status"), QStringLiteral("Status"),
                                  [](const platform::Value& v) { return v.text().toUpper(); }}});
    results.open();
    // Campaign 3 has 7 mailings in the fixture, and only the two chosen columns are exposed.
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Patient"));
    EXPECT_EQ(model.fieldName(1), QStringLiteral("mailing_status"));

    QTableView view;
    platform::bindView(&view, &model);
    // Sorting after binding reorders the model too, so model row 0 matches dataset row 0.
    results.setSortFields(QStringLiteral("patient_name DESC CIS"));
    const QString first = model.index(0, 0).data().toString();
    EXPECT_EQ(first, results.value(0, QStringLiteral("patient_name")).text());
    EXPECT_EQ(model.index(0, 1).data().toString(),
              results.value(0, QStringLiteral("mailing_status")).text().toUpper());

    // Selecting in the view moves the dataset's cursor, and moving the cursor moves the view's
    // current index.
    view.selectRow(4);
    EXPECT_EQ(results.currentRow(), 4);
    results.next();
    EXPECT_EQ(view.currentIndex().row(), 5);

    // Without a column list the model shows every field, with the field name as its header.
    DatasetModel all(results);
    EXPECT_EQ(all.columnCount(), 3);
    EXPECT_EQ(all.headerData(2, Qt::Horizontal).toString(), QStringLiteral("target"));
    // Closing the dataset empties both models, including the all-column model's columns.
    results.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(all.columnCount(), 0);
}

} // namespace
