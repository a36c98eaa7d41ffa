#pragma once

#include "platform/database.h"

#include <QString>

// A database of its own for one test process: the stand-in schema and the rows the test
// adds, dropped again at the end. Needs the throw-away cluster (ORIVEX_PG_PORT).
class ScratchDatabase {
public:
    // PREFIX names the database with the process id, so parallel test processes never meet.
    explicit ScratchDatabase(const QString& prefix = QStringLiteral("camp_test"));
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
