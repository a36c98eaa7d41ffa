/*
 * Builds the program's single database connection and the datasets that run on it, then reads the
 * settings file and opens that connection. The constructor only sets up the objects, and
 * DataModuleCreate must run afterwards before any dataset is used. When the settings file is
 * missing, it shows a message, asks for the process to end, and returns false. DataModuleCreate
 * also registers the practice web server's base address as a callback, so web views can fetch it
 * later.
 */
#include "campaigns/data/datamodule.h"

#include "campaigns/data/settings.h"
#include "platform/busycursor.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"
#include "platform/processend.h"
#include "platform/requestpolicy.h"

#include <QFileInfo>
#include <QPointer>

namespace campaigns {

// The left join keeps documents that have no media link row; for those, coalesce reports doc_media
// as 1.
const QString kDocumentsStatement = QStringLiteral("select a.doc_id, a.doc_type, a.doc_name, a.doc_lang, \n"
                                                   "coalesce(b.doc_media, 1) as doc_media from documents a\n"
                                                   "left join documents_media_link b on b.doc_id = a.doc_id");

// The patient name is the first word of the forenames plus the surname: "Anna Marie" and "Smith"
// give "Anna Smith". The left joins keep campaigns that have no mailings and mailings that have no
// patient.
const QString kCampaignResultsStatement =
    QStringLiteral("select split_part(c.forenames, ' ', 1) || ' ' || c.surname as patient_name, "
                   "mailing_status, mailing_ddate, "
                   "mailing_adate, target \n"
                   "from \n"
                   "marketing_campaigns a left join marketing_mailings b on b.campaign_id = a.campaign_id\n"
                   "left join patient c on c.patient_id = b.patient_id\n"
                   "left join document_store d on d.doc_id = b.mailing_document");

namespace {

// The object name given is the member's own name, so each dataset can be told apart by objectName.
platform::Dataset* makeDataset(platform::Database& db, const char* name, QObject* owner) {
    auto* dataset = new platform::Dataset(db, owner);
    dataset->setObjectName(QString::fromLatin1(name));
    return dataset;
}

} // namespace

TDataModule2::TDataModule2(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModule2"));
    // The window waits while a statement runs; the cursor says so.
    PgConnection1.setBusyHook(platform::showBusyCursor);
    // Both tables are read through a condition: the campaigns dataset shows only campaigns that
    // are not deleted, and the mailing-lists dataset only report_run rows flagged as mailing
    // lists.
    PgTableCampaigns = makeDataset(PgConnection1, "PgTableCampaigns", this);
    PgTableCampaigns->setTableName(QStringLiteral("marketing_campaigns"));
    PgTableCampaigns->setCondition(QStringLiteral("campaign_deleted = false"));

    PgTableMailingLists = makeDataset(PgConnection1, "PgTableMailingLists", this);
    PgTableMailingLists->setTableName(QStringLiteral("report_run"));
    PgTableMailingLists->setCondition(QStringLiteral("mailing_list = true"));

    PgQueryDocs = makeDataset(PgConnection1, "PgQueryDocs", this);
    PgQueryDocs->setSql(kDocumentsStatement);

    // These two datasets get neither a table nor a statement here.
    PgQueryPatientList = makeDataset(PgConnection1, "PgQueryPatientList", this);
    PgQuerySendCount = makeDataset(PgConnection1, "PgQuerySendCount", this);

    PgQueryCampaignResults = makeDataset(PgConnection1, "PgQueryCampaignResults", this);
    PgQueryCampaignResults->setSql(kCampaignResultsStatement);

    PgQuery1 = makeDataset(PgConnection1, "PgQuery1", this);
}

bool TDataModule2::DataModuleCreate() {
    const QString path = settingsFilePath();
    // isFile rejects a directory as well as a missing path; returning false tells the caller to
    // build nothing further.
    if (!QFileInfo(path).isFile()) {
        platform::dialogs().showMessage(kNotWithinOrivex);
        platform::processEnd().exit(1);
        return false;
    }
    const ServerSettings settings = readServerSettings(platform::IniFile(path));
    webServerAddress = settings.webServerAddress;
    webProtocol = settings.webProtocol;
    // The program's web views fetch from the practice server alone and say what they refused.
    platform::setPracticeWebServer(
        [data = QPointer<TDataModule2>(this)] { return data ? QUrl(data->webBase()) : QUrl(); });
    platform::setRefusedRequestHandler(
        [](const QString& hosts) { platform::dialogs().showMessage(kRefusedHost.arg(hosts)); });
    connectionSettings.host = databaseHost(settings.pgserver, settings.webServerAddress);
    connectionSettings.port = settings.pgport;
    connectionSettings.database = settings.pgname;
    connectionSettings.user = settings.pguser;
    connectionSettings.statementTimeoutSeconds = settings.pgtimeout;
    // The settings stay in connectionSettings, so the values actually used can be read after
    // start-up.
    PgConnection1.open(connectionSettings);
    return true;
}

} // namespace campaigns
