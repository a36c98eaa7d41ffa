// Texts that break hand-made quoting, put through every statement builder that takes a text,
// against the real server: each statement parses, and the text goes in only as one literal
// that reads back as the text itself, whatever the server does with backslashes.
#include "builders.h"
#include "pgfixture.h"

#include "platform/sqlliteral.h"

namespace {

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
        for (const QString& text : awkwardTexts()) {
            const QString literal = platform::sqlLiteral(text);
            EXPECT_EQ(
                db.query(QStringLiteral("select ") + literal + QStringLiteral(" as t")).value(0, 0).text(),
                text)
                << rule << ' ' << literal.toStdString();
        }
    }
}

TEST_F(PracticeDatabaseTest, EveryStatementBuilderPutsTextsInOnlyAsLiterals) {
    const QString probe = QStringLiteral("probe");
    for (const TextBuilder& b : textBuilders()) {
        const QString plain = b.statement(probe);
        const QString plainLiteral = platform::sqlLiteral(b.value(probe));
        ASSERT_TRUE(plain.contains(plainLiteral)) << b.name;
        for (const QString& text : awkwardTexts()) {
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
