#pragma once

#include "campaigns/sending/sendingrules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {
class Database;
class DatabaseError;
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

// Writes the campaign row and one mailing per recipient in one transaction, so that a
// failure or a stop leaves neither behind. Returns the new campaign_id, or nullopt when the
// progress callback stopped it. Database failures throw their DatabaseError.
std::optional<int> writeCampaign(platform::Database& db, const CampaignRow& row,
                                 const QList<Recipient>& recipients, const SendProgress& progress = {});

// Put before the database's text when writing a campaign failed.
inline const QString kSendFailed =
    QStringLiteral("Sending failed and nothing was saved: no campaign and no mailings were written. You can "
                   "press Send again.\n\nThe database said: ");
// What the user reads when writeCampaign failed: a time-out in its own plain words (they say
// that nothing was changed and to try again), any other failure after kSendFailed.
QString sendFailureMessage(const platform::DatabaseError& error);

} // namespace campaigns
