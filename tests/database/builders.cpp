/*
 * Supplies the inputs for quoting tests: a fixed list of awkward texts and a table of named
 * builders. Each builder wraps one statement function of the campaigns or udatracker code so that
 * it takes a single text, and puts that text into every text argument; fixed values fill the rest.
 * The optional value function tells the caller what the builder does to the text before quoting
 * it, so the like-pattern builders expect the text wrapped in percent signs. Both lists are
 * function-local statics, built on first call and returned as spans over storage that lives until
 * program exit.
 */
#include "builders.h"

#include "campaigns/editor/documentrules.h"
#include "campaigns/main/dashboard.h"
#include "campaigns/sending/sendingrules.h"
#include "campaigns/wizard/wizardrules.h"
#include "udatracker/report/statements.h"

#include <vector>

namespace {

// Puts the same text into every text field of the row, so one statement exercises the quoting of
// each field; practiceId is fixed at "1" because it is not the text under test.
QString campaignInsert(const QString& text) {
    campaigns::CampaignRow row;
    row.campaignType = text;
    row.campaignName = text;
    row.emailSubject = text;
    row.emailAttachments = text;
    row.practiceId = QStringLiteral("1");
    return campaigns::newCampaignStatement(row);
}

// Wraps the text in percent signs, e.g. "O'Brien" becomes "%O'Brien%"; builders whose statement
// searches with like pass this as their value function.
const auto likePattern = [](const QString& text) -> QString { return u'%' + text + u'%'; };

} // namespace

std::span<const QString> awkwardTexts() {
    // The array is static, so the returned span stays valid after the call; the null QString stays
    // last, where the header says callers find the empty text.
    static const QString texts[] = {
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
    return texts;
}

std::span<const TextBuilder> textBuilders() {
    // Built once and shared by the "figures" builder, which needs a range but does not put the
    // text into it.
    static const udatracker::ReportRange year =
        udatracker::reportRange(QStringLiteral("2025-2026"), QStringLiteral("All Months"));
    // Entries with two members keep TextBuilder's default value function, which returns the text
    // unchanged.
    static const std::vector<TextBuilder> builders = {
        {"campaign search",
         [](const QString& t) -> QString {
             // The condition alone is a fragment, so it is appended after "where" to give a
             // statement the server can run.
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
             // The channel is passed already quoted as 'sms', so it is a fixed literal in the
             // statement and not the text under test.
             return campaigns::recipientsStatementForList(t, QStringLiteral("1"), QStringLiteral("'sms'"));
         }},
        {"recipients for all",
         [](const QString& t) {
             return campaigns::recipientsStatementForAllActive(t, QStringLiteral("'sms'"));
         }},
        {"new document", [](const QString& t) { return campaigns::insertDocumentStatement(t, t); }},
        {"document update",
         [](const QString& t) { return campaigns::updateDocumentStatement(t, QStringLiteral("1")); }},
        {"document update if unchanged",
         [](const QString& t) {
             return campaigns::checkedUpdateDocumentStatement(t, QStringLiteral("1"), t);
         }},
        {"performers", [](const QString& t) { return udatracker::performerListStatement(t); }, likePattern},
        {"figures", [](const QString& t) { return udatracker::figuresStatement(year, t, t); }},
        {"target", [](const QString& t) { return udatracker::targetStatement(t); }},
        {"year totals",
         [](const QString& t) {
             // The text goes into two members of a ReportRange built positionally; reordering
             // ReportRange's members would change which ones receive it.
             return udatracker::yearTotalsStatement(udatracker::ReportRange{false, {}, {}, {}, t, t, 1, {}});
         }},
        {"detail",
         [](const QString& t) {
             // The dates are fixed so that only the third argument carries the text.
             return udatracker::detailStatement(QStringLiteral("20250101"), QStringLiteral("20250131"), t);
         }},
    };
    return builders;
}
