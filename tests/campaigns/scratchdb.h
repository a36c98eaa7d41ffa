#pragma once

#include "platform/database.h"

#include <QString>

// A database of its own for one test process: the stand-in schema and the rows the test
// adds, dropped again at the end. Needs the throw-away cluster (ORIVEX_PG_PORT).
class ScratchDatabase {
public:
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool ready() const { return ready_; }
    const QString& name() const { return name_; }
    int port() const { return settings_.port; }
    platform::Database& db() { return db_; }
    void exec(const QString& sql) { db_.execute(sql); }

private:
    platform::ConnectionSettings settings_;
    platform::Database db_;
    QString name_;
    bool ready_ = false;
};

// Practices and campaigns the Campaign Manager tests share. Campaign 1 "Nov18 Newsletter"
// has 10 SMS sent, 5 SMS read, 2 emails sent, 7 emails read (opened on Jan 28 (2), Jan 30 and
// Feb 1 (3), Feb 3), 1 bounced and 3 letters sent; campaign 2 has no mailings.
void seedCampaigns(ScratchDatabase& db, int practices);

// Writes the settings file into the Documents folder of the test's home.
void writeSettingsFile(const QString& text);
// The settings that lead to the scratch database (and a web server address, unused unless asked).
QString settingsFor(const ScratchDatabase& db, const QString& webServer = QStringLiteral("127.0.0.1:8282"));
