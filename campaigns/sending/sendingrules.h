#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace campaigns {

// Path of the attachment upload on the practice web server.
inline const QString kUploadPath = QStringLiteral("/orivex_air/php/communications/upload.php");
inline const QString kUploadFailed = QStringLiteral("Error encountered during Post: ");
inline const QString kOpenFileCancelled = QStringLiteral("Open file was cancelled");
// The word written for a document or mailing list that was not chosen.
inline const QString kNoDocument = QStringLiteral("null");
inline const QString kAllActivePatientsRun = QStringLiteral("-1");

// The stamp that files a campaign's attachments together on the server: local time as
// yyyymmddhhnnss, taken once per send.
QString attachmentStamp(const QDateTime& at);

// A file name as the attachment text holds it: enclosed in double quotes (each inner one
// doubled) when it holds a blank, a control character, a double quote or "|".
QString quotedAttachmentName(const QString& name);

// The campaign's email_attachments: "d:", the stamp, then "|" and each name; empty without files.
QString attachmentText(const QString& stamp, const QStringList& fileNames);

// A number as the campaign statement writes it: the shortest decimal form with at most 15
// significant digits and a full stop, in scientific notation only below 0.00001.
QString generalNumber(double value);

// A preference value as a mailing's method: leading and trailing blanks and control
// characters removed.
QString mailingMethod(const QString& prefValue);

// What the campaign row holds; texts are unquoted, ids as text ("null" and "-1" included).
struct CampaignRow {
    QString campaignType;
    QString campaignName;
    QString reportRunId = kAllActivePatientsRun;
    double revenuePerRecipient = 0;
    QString smsDoc = kNoDocument;
    QString emailDoc = kNoDocument;
    QString emailSubject;
    QString emailAttachments;
    QString postalDoc = kNoDocument;
    int messageCount = 0;
    QString practiceId;
};

// Told instead of building a campaign statement without a practice, which could not run.
inline const QString kNoPracticeChosen =
    QStringLiteral("No practice is chosen, so the campaign cannot be saved. Choose the practice first.");

// The insert of the campaign row, returning the new campaign_id. An empty practice id throws
// platform::Error with kNoPracticeChosen.
QString newCampaignStatement(const CampaignRow& row);

// The insert of one recipient's mailing.
QString mailingStatement(int campaignId, const QString& patientId, const QString& prefValue);

// Asked inside the sending transaction, before its commit: the transaction's id, by which the
// outcome of a commit whose reply never came is looked up afterwards.
inline const QString kTransactionIdStatement = QStringLiteral("select txid_current() as xid");
// The outcome of that transaction ("committed", "aborted", "in progress"; null when too old to
// tell) and whether its campaign row is there.
QString lostCommitStatement(qint64 transactionId, int campaignId);

// What became of a send whose commit had no reply.
enum class SendOutcome { Saved, NotSaved, Unknown };
// The outcome as the lookup's answer gives it: the transaction's status, and the campaign
// row's presence when the status is no longer known; a transaction still in progress is Unknown.
SendOutcome sendOutcomeOf(const QString& transactionStatus, bool campaignRowFound);

// Told when the campaign turned out to be saved although the database's reply was lost (%1: its name).
inline const QString kSavedDespiteLostReply =
    QStringLiteral("The connection to the database was lost as the campaign was being saved, but it was "
                   "saved: %1 is in the campaign list with all its mailings. Do not send it again.");
// Told when nobody can say whether the campaign was saved (%1: its name, %2: the database's text).
inline const QString kSendOutcomeUnknown = QStringLiteral(
    "The connection to the database was lost as the campaign was being saved, and the database cannot be "
    "asked now whether it was saved. Do not press Send again yet: when the database can be reached, search "
    "the campaign list for %1. If it is there, it was saved with all its mailings; if not, press Send "
    "again.\n\nThe database said: %2");

} // namespace campaigns
