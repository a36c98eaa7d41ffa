/*
 * Builds the SQL text that saves a campaign and its mailings, and the pieces it holds: the
 * attachment text, the number format and the trimmed mailing method. Text values go through
 * platform::sqlLiteral, but the id fields of CampaignRow go in as written, so "null" and "-1"
 * reach the SQL unquoted. After a commit whose reply was lost, lostCommitStatement asks for the
 * transaction's status and whether the campaign row exists, and sendOutcomeOf turns that answer
 * into Saved, NotSaved or Unknown.
 */
#include "campaigns/sending/sendingrules.h"

#include "platform/error.h"
#include "platform/sqlliteral.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace campaigns {

namespace {

// newCampaignStatement fills %1 to %11 with a single arg() call. campaign_date comes from the
// database's clock, not from a value passed in.
const QString kCampaignStatement =
    QStringLiteral("insert into marketing_campaigns (campaign_type, campaign_name, campaign_date, "
                   "report_run_id, campaign_rpr, "
                   "sms_doc, email_doc, email_subject, email_attachments, postal_doc, message_count, "
                   "practice_id) values (%1, "
                   "%2, current_timestamp, %3, %4, %5, %6, %7, %8, %9, %10, %11) RETURNING campaign_id");

const QString kMailingStatement = QStringLiteral(
    "insert into marketing_mailings (campaign_id, patient_id, mailing_method) values (%1, %2, %3)");

// Used both by the quoting test and by the trimming of mailing methods: the space, every code
// below it and DEL count as blank or control.
bool blankOrControl(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

} // namespace

QString attachmentStamp(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString quotedAttachmentName(const QString& name) {
    // For example, report 1.pdf holds a blank and comes back as "report 1.pdf", and a"b comes back
    // as "a""b". A plain name is returned unchanged.
    const bool needsQuotes = std::any_of(name.cbegin(), name.cend(),
                                         [](QChar c) { return blankOrControl(c) || c == u'"' || c == u'|'; });
    if (!needsQuotes)
        return name;
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString attachmentText(const QString& stamp, const QStringList& fileNames) {
    if (fileNames.isEmpty())
        return {};
    // Two files a.pdf and b c.doc give d:<stamp>|a.pdf|"b c.doc".
    QString text = QStringLiteral("d:") + stamp;
    for (const QString& name : fileNames)
        text += u'|' + quotedAttachmentName(name);
    return text;
}

QString generalNumber(double value) {
    // A non-zero value smaller than 0.00001 keeps the 'g' form, so it is written in scientific
    // notation. Zero takes the fixed branch.
    if (value != 0 && std::fabs(value) < 0.00001)
        return QString::number(value, 'g', 15);
    // Rounded to 15 significant digits first, so 0.1 + 0.2 is written 0.3.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    // The C locale writes a full stop whatever the user's locale is. The 'f' format never switches
    // to an exponent, so large values come out as plain digits.
    return QLocale::c().toString(rounded, 'f', QLocale::FloatingPointShortest);
}

QString mailingMethod(const QString& prefValue) {
    qsizetype first = 0;
    qsizetype last = prefValue.size();
    // Both ends are trimmed, so "  post\n" gives "post", and a value made only of blanks gives an
    // empty method.
    while (first < last && blankOrControl(prefValue.at(first)))
        ++first;
    while (last > first && blankOrControl(prefValue.at(last - 1)))
        --last;
    return prefValue.mid(first, last - first);
}

// Every value goes in with one arg() call: a second call would also replace a "%1" typed
// into a name.
QString newCampaignStatement(const CampaignRow& row) {
    if (row.practiceId.trimmed().isEmpty())
        throw platform::Error(kNoPracticeChosen);
    return kCampaignStatement.arg(
        platform::sqlLiteral(row.campaignType), platform::sqlLiteral(row.campaignName), row.reportRunId,
        generalNumber(row.revenuePerRecipient), row.smsDoc, row.emailDoc,
        platform::sqlLiteral(row.emailSubject), platform::sqlLiteral(row.emailAttachments), row.postalDoc,
        QString::number(row.messageCount), row.practiceId);
}

QString mailingStatement(int campaignId, const QString& patientId, const QString& prefValue) {
    return kMailingStatement.arg(QString::number(campaignId), platform::sqlLiteral(patientId),
                                 platform::sqlLiteral(mailingMethod(prefValue)));
}

QString lostCommitStatement(qint64 transactionId, int campaignId) {
    return QStringLiteral("select txid_status(%1) as status, exists (select 1 from marketing_campaigns where "
                          "campaign_id = %2) as found")
        .arg(transactionId)
        .arg(campaignId);
}

SendOutcome sendOutcomeOf(const QString& transactionStatus, bool campaignRowFound) {
    if (transactionStatus == u"committed")
        return SendOutcome::Saved;
    if (transactionStatus == u"aborted")
        return SendOutcome::NotSaved;
    // An empty status stands for the lookup's null, when the transaction is too old to tell. The
    // campaign row then decides. Any other status, such as "in progress", falls through to
    // Unknown.
    if (transactionStatus.isEmpty())
        return campaignRowFound ? SendOutcome::Saved : SendOutcome::NotSaved;
    return SendOutcome::Unknown;
}

} // namespace campaigns
