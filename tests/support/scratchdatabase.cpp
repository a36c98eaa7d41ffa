/*
 * Gives one test process a PostgreSQL database of its own, named from the prefix and the process
 * id, with the schema from the source tree loaded, and drops it in the destructor. The constructor
 * connects to the postgres database, clears any leftover of the same name, creates the database,
 * reconnects to it and runs the schema; ready_ is set only after all of that. Without the port
 * variable it returns early with an empty name, a test failure recorded and nothing to drop.
 */
#include "scratchdatabase.h"

#include "testenv.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QFile>

ScratchDatabase::ScratchDatabase(const QString& prefix) {
    const QString port = testenv::service("ORIVEX_PG_PORT", "PostgreSQL");
    if (port.isEmpty())
        return;
    settings_.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
    settings_.port = port.toInt();
    settings_.database = QStringLiteral("postgres");
    name_ = prefix + QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    db_.open(settings_);
    db_.execute(QStringLiteral("set client_min_messages = warning"));
    // Clears a database left by an earlier process that had the same id.
    db_.execute(QStringLiteral("drop database if exists ") + name_);
    db_.execute(QStringLiteral("create database ") + name_);
    settings_.database = name_;
    db_.open(settings_);
    QFile schema(QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw platform::IoError(QStringLiteral("Cannot read ") + schema.fileName());
    // The whole schema file goes to the server as one statement string.
    db_.execute(QString::fromUtf8(schema.readAll()));
    ready_ = true;
}

// The connection moves back to postgres first, since PostgreSQL will not drop the database a
// session is connected to; force ends the sessions still on it.
ScratchDatabase::~ScratchDatabase() {
    if (name_.isEmpty())
        return;
    try {
        settings_.database = QStringLiteral("postgres");
        db_.open(settings_);
        db_.execute(QStringLiteral("drop database if exists ") + name_ + QStringLiteral(" with (force)"));
    } catch (const platform::Error&) {
        // A test that broke the cluster leaves the database to the cluster's removal.
    }
}
