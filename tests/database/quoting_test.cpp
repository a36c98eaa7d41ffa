// Texts that break hand-made quoting, put through every statement builder that takes a text,
// against the real server: each statement parses, and the text goes in only as one literal
// that reads back as the text itself, whatever the server does with backslashes.
#include "pgfixture.h"

#include "campaigns/editor/documentrules.h"
#include "campaigns/main/dashboard.h"
#include "campaigns/sending/sendingrules.h"
#include "campaigns/wizard/wizardrules.h"
#include "platform/sqlliteral.h"
#include "udatracker/report/statements.h"

#include <functional>

namespace {

const QString kAwkward[] = {
    QStringLiteral("O'Brien"),
    QStringLiteral("''"),
    QStringLiteral("\\"),
    QStringLiteral("C:\\docs\\offer.pdf\\"),
    QStringLiteral("\\'; delete from patient; --"),
    QStringLiteral("E'\\x41'"),
    QStringLiteral("' || chr(65) || '"),
    QStringLiteral("$$dollar$$"),
    QStringLiteral("100%_\\%"),
    QStringLiteral("line\nbreak\ttab"),
    QStringLiteral("Zoë Ó Súilleabháin €"),
    QString(),
};

TEST(SqlLiteral, DoublesQuotesAndMarksBackslashes) {
    EXPECT_EQ(platform::sqlLiteral(QStringLiteral("Mother's Day")), u"'Mother''s Day'");
    EXPECT_EQ(platform::sqlLiteral(QStringLiteral("C:\\x's")), u"E'C:\\\\x''s'");
    EXPECT_EQ(platform::sqlLiteral(QString()), u"''");
    // No text column holds a NUL; the rest of the text is kept.
    EXPECT_EQ(platform::sqlLiteral(QString::fromUtf16(u"a\0b", 3)), u"'ab'");
}

TEST_F(PracticeDatabaseTest, LiteralsReadBackAsTheirTextUnderEitherBackslashRule) {
    for (const char* rule : {"on", "off"}) {
        db.execute(QStringLiteral("set standard_conforming_strings = ") + QLatin1String(rule));
        for (const QString& text : kAwkward) {
            const QString literal = platform::sqlLiteral(text);
            EXPECT_EQ(
                db.query(QStringLiteral("select ") + literal + QStringLiteral(" as t")).value(0, 0).text(),
                text)
                << rule << ' ' << literal.toStdString();
        }
    }
}

struct Builder {
    const char* name;
    std::function<QString(const QString&)> statement;
    // What the builder makes of its text before quoting it (a like pattern, a trimmed method).
    std::function<QString(const QString&)> value = [](const QString& text) { return text; };
};

QString campaignInsert(const QString& text) {
    campaigns::CampaignRow row;
    row.campaignType = text;
    row.campaignName = text;
    row.emailSubject = text;
    row.emailAttachments = text;
    row.practiceId = QStringLiteral("1");
    return campaigns::newCampaignStatement(row);
}

const auto likePattern = [](const QString& text) -> QString { return u'%' + text + u'%'; };

TEST_F(PracticeDatabaseTest, EveryStatementBuilderPutsTextsInOnlyAsLiterals) {
    const udatracker::ReportRange year =
        udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("All Months"));
    const Builder builders[] = {
        {"campaign search",
         [](const QString& t) -> QString {
             return QStringLiteral("select * from marketing_campaigns where ") +
                    campaigns::campaignSearchCondition(t);
         },
         likePattern},
        {"new campaign", campaignInsert},
        {"mailing", [](const QString& t) { return campaigns::mailingStatement(1, t, t); }},
        {"count for a list",
         [](const QString& t) { return campaigns::countStatementForList(t, QStringLiteral("1")); }},
        {"count for all", [](const QString& t) { return campaigns::countStatementForAllActive(t); }},
        {"recipients for a list",
         [](const QString& t) {
             return campaigns::recipientsStatementForList(t, QStringLiteral("1"), QStringLiteral("'sms'"));
         }},
        {"recipients for all",
         [](const QString& t) {
             return campaigns::recipientsStatementForAllActive(t, QStringLiteral("'sms'"));
         }},
        {"new document", [](const QString& t) { return campaigns::insertDocumentStatement(t, t); }},
        {"document update",
         [](const QString& t) { return campaigns::updateDocumentStatement(t, QStringLiteral("1")); }},
        {"performers", [](const QString& t) { return udatracker::performerListStatement(t); }, likePattern},
        {"figures", [&year](const QString& t) { return udatracker::figuresStatement(year, t, t); }},
        {"target", [](const QString& t) { return udatracker::targetStatement(t); }},
        {"detail",
         [](const QString& t) {
             return udatracker::detailStatement(QStringLiteral("20250101"), QStringLiteral("20250131"), t);
         }},
    };
    const QString probe = QStringLiteral("probe");
    for (const Builder& b : builders) {
        const QString plain = b.statement(probe);
        const QString plainLiteral = platform::sqlLiteral(b.value(probe));
        ASSERT_TRUE(plain.contains(plainLiteral)) << b.name;
        for (const QString& text : kAwkward) {
            // An empty contract, performer or search text leaves its condition out on purpose.
            if (text.isEmpty())
                continue;
            const QString sql = b.statement(text);
            // The same statement with the literal swapped: the text changed nothing else.
            EXPECT_EQ(sql.toStdString(),
                      QString(plain).replace(plainLiteral, platform::sqlLiteral(b.value(text))).toStdString())
                << b.name;
            // The server parses and plans it without running it.
            EXPECT_NO_THROW(db.query(QStringLiteral("explain ") + sql))
                << b.name << ": " << sql.toStdString();
        }
    }
}

} // namespace
