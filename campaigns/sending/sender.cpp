/*
 * Database and upload steps of a send. uploadAttachments posts the files one by one and reports
 * each failure without stopping. writeCampaign writes the campaign and its mailings in batches
 * inside one transaction, and asks the progress callback before each batch and again before the
 * commit. When the commit itself fails, it throws CommitReplyLost with the transaction and
 * campaign ids, which lookUpSendOutcome uses to poll the server for what became of it.
 */
#include "campaigns/sending/sender.h"

#include "platform/database.h"
#include "platform/http.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace campaigns {

QStringList uploadAttachments(platform::HttpClient& http, const QString& webBase, const QStringList& paths,
                              const QString& stamp, const std::function<void(const QString&)>& onFailure) {
    QStringList names;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The name is appended before the upload is tried, so a file that fails still appears in
        // the result.
        names.append(name);
        try {
            http.postMultipart(webBase + kUploadPath,
                               {platform::FormPart::text("datetime", stamp.toUtf8()),
                                platform::FormPart::file("file", path, "application/octet-stream", name)});
        } catch (const platform::HttpError& error) {
            onFailure(kUploadFailed + QString::fromUtf8(error.what()));
        }
    }
    return names;
}

QString sendFailureMessage(const platform::DatabaseError& error) {
    if (dynamic_cast<const platform::DatabaseTimeoutError*>(&error))
        return error.message();
    return kSendFailed + error.message();
}

std::optional<int> writeCampaign(platform::Database& db, const CampaignRow& row,
                                 const QList<Recipient>& recipients, const SendProgress& progress) {
    const int total = int(recipients.size());
    // With no callback set, goOn is always true.
    const auto goOn = [&](int written) { return !progress || progress(written, total); };
    platform::Transaction transaction(db);
    const int campaignId = static_cast<int>(
        db.query(newCampaignStatement(row)).value(0, QStringLiteral("campaign_id")).integer());
    // The transaction's id is read inside the transaction itself, so that it can be looked up
    // later if the commit reply is lost.
    const qint64 transactionId = db.query(kTransactionIdStatement).value(0, 0).integer();
    QStringList batch;
    // For example, 1200 recipients give batches of rows 0 to 499, 500 to 999 and 1000 to 1199;
    // goOn is asked at 0, 500 and 1000, and then at 1200 before the commit.
    for (int first = 0; first < total; first += kMailingsPerRoundTrip) {
        // Nothing has been committed yet when this returns.
        if (!goOn(first))
            return std::nullopt;
        const int end = std::min(total, first + kMailingsPerRoundTrip);
        batch.clear();
        for (int i = first; i < end; ++i)
            batch.append(
                mailingStatement(campaignId, recipients.at(i).patientId, recipients.at(i).prefValue));
        db.executePipeline(batch);
    }
    // The last chance to stop: nothing is visible to anyone before the commit.
    if (!goOn(total))
        return std::nullopt;
    try {
        transaction.commit();
    } catch (const platform::DatabaseError& error) {
        // Any failure during the commit is treated as a lost reply, because the server may already
        // have committed.
        throw CommitReplyLost(error.message(), transactionId, campaignId);
    }
    return campaignId;
}

SendOutcome lookUpSendOutcome(platform::Database& db, const CommitReplyLost& lost) {
    // A commit the server received just before the connection went may still be finishing.
    constexpr int kPatienceMs = 5000, kPauseMs = 250;
    // The server is polled every 250 ms for about 5 s, which is roughly twenty queries when the
    // answer stays Unknown.
    const QDeadlineTimer deadline(kPatienceMs);
    for (;;) {
        SendOutcome outcome = SendOutcome::Unknown;
        try {
            const platform::QueryResult answer =
                db.query(lostCommitStatement(lost.transactionId, lost.campaignId));
            outcome = sendOutcomeOf(answer.value(0, QStringLiteral("status")).text(),
                                    answer.value(0, QStringLiteral("found")).boolean());
        } catch (const platform::DatabaseError&) {
            // A failing query ends the polling at once with Unknown; there is no retry.
            return SendOutcome::Unknown;
        }
        // The deadline is checked after each query, so the server is asked at least once.
        if (outcome != SendOutcome::Unknown || deadline.hasExpired())
            return outcome;
        QThread::msleep(kPauseMs);
    }
}

} // namespace campaigns
