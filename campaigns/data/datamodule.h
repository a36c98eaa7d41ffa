#pragma once

#include "platform/database.h"
#include "platform/dataset.h"

#include <QObject>
#include <QString>

namespace campaigns {

// The one database connection of the program and every dataset the windows work on. It is
// made before the main window and lives as long as the program.
class TDataModule2 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule2(QObject* parent = nullptr);

    // Reads the settings file and opens the connection. False when the program must end
    // because the settings file is missing (the message has been shown and the end asked
    // for). A connection the server refuses throws its DatabaseError.
    bool DataModuleCreate();

    // The start of every address on the practice web server: scheme, then host and port.
    QString webBase() const { return webProtocol + webServerAddress; }

    platform::ConnectionSettings connectionSettings; // as read at start-up; user and defaults fixed
    platform::Database PgConnection1;
    platform::Dataset* PgTableCampaigns;
    platform::Dataset* PgTableMailingLists;
    platform::Dataset* PgQueryDocs;
    platform::Dataset* PgQueryPatientList;
    platform::Dataset* PgQuerySendCount;
    platform::Dataset* PgQueryCampaignResults;
    platform::Dataset* PgQuery1;

    QString webServerAddress;
    QString webProtocol;
};

// Told once per page when a template names an address on another host (%1: the hosts).
inline const QString kRefusedHost =
    QStringLiteral("This template refers to %1; the Campaign Manager does not load it");

// The statements the datasets hold from the start.
extern const QString kDocumentsStatement;
extern const QString kCampaignResultsStatement;

} // namespace campaigns
