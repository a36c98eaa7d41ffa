#pragma once

#include "campaigns/sending/sendingrules.h"
#include "platform/database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {
class HttpClient;
} // namespace platform

namespace campaigns {

// One row of the recipient list as sending reads it.
struct Recipient {
    QString patientId;
    QString prefValue;
};

// Uploads each file with the stamp, in order. A failing upload is told through onFailure
// (the message the user reads) and the loop goes on. Returns every file's name, uploaded or
// not, for the attachment text.
QStringList uploadAttachments(platform::HttpClient& http, const QString& webBase, const QStringList& paths,
                              const QString& stamp, const std::function<void(const QString&)>& onFailure);

// Rows written so far of the total; returning false stops the send before its commit.
using SendProgress = std::function<bool(int written, int total)>;

// Mailing statements sent per round trip, and so between two progress reports.
inline constexpr int kMailingsPerRoundTrip = 500;

// The commit of a campaign was sent but no reply came: it may or may not have been saved.
// Carries what lookUpSendOutcome() needs to find out.
class CommitReplyLost : public platform::DatabaseError {
public:
    CommitReplyLost(const QString& message, qint64 transactionId, int campaignId)
        : DatabaseError(message), transactionId(transactionId), campaignId(campaignId) {}
    qint64 transactionId;
    int campaignId;
};

// Writes the campaign row and one mailing per recipient in one transaction, so that a
// failure or a stop leaves neither behind. Returns the new campaign_id, or nullopt when the
// progress callback stopped it. Database failures throw their DatabaseError; a failing
// commit throws CommitReplyLost, as its outcome is not known.
std::optional<int> writeCampaign(platform::Database& db, const CampaignRow& row,
                                 const QList<Recipient>& recipients, const SendProgress& progress = {});

// Asks the database (on a new connection when the old one is gone) what became of a commit
// without reply; Unknown when it cannot be asked or the transaction is still going after a few
// seconds.
SendOutcome lookUpSendOutcome(platform::Database& db, const CommitReplyLost& lost);

// Put before the database's text when writing a campaign failed.
inline const QString kSendFailed =
    QStringLiteral("Sending failed and nothing was saved: no campaign and no mailings were written. You can "
                   "press Send again.\n\nThe database said: ");
// What the user reads when writeCampaign failed: a time-out in its own plain words (they say
// that nothing was changed and to try again), any other failure after kSendFailed.
QString sendFailureMessage(const platform::DatabaseError& error);

} // namespace campaigns
