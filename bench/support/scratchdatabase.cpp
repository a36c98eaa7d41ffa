/*
 * Helpers the benches share for the PostgreSQL service, and a scratch database for one bench run.
 * ScratchDatabase opens an administrative connection to the "postgres" database, creates the named
 * database through it and then opens a second connection to that database. The destructor closes
 * the second connection and drops the database through the first. created() reflects only the
 * administrative connection, so a failed "create database" shows up only when the caller checks
 * PQstatus of connection().
 */
#include "scratchdatabase.h"

#include <QProcess>
#include <QString>

#include <cstdio>
#include <utility>

namespace bench {

bool hasPostgres(const char* benchName) {
    if (!qEnvironmentVariableIsEmpty("ORIVEX_PG_PORT"))
        return true;
    std::fprintf(stderr, "%s needs the PostgreSQL service (ORIVEX_PG_PORT); run it through ./dev bench\n",
                 benchName);
    return false;
}

// No password is written here; libpq takes it from PGPASSWORD in the environment. The database
// name is inserted unquoted, so it must contain no spaces.
QByteArray conninfo(const QByteArray& database) {
    return "host=" + qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1")).toUtf8() +
           " port=" + qgetenv("ORIVEX_PG_PORT") + " user=postgres dbname=" + database;
}

bool run(PGconn* conn, const QByteArray& sql) {
    PGresult* result = PQexec(conn, sql.constData());
    // Statements that return rows count as success as well as plain commands.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "%s", PQresultErrorMessage(result));
    PQclear(result);
    return ok;
}

void usePrivateHome(const QString& homeDir) {
    qputenv("HOME", homeDir.toUtf8());
    qputenv("XDG_RUNTIME_DIR", homeDir.toUtf8());
    qputenv("ORIVEX_DIALOG_LOG", QByteArray(homeDir.toUtf8() + "/dialogs.log"));
}

bool generatePractice(const QByteArray& database, const QStringList& options) {
    QProcess generator;
    // Output and errors are merged so that, on failure, readAll shows both.
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(QStringLiteral(PRACTICE_SIM_EXE),
                    QStringList{QStringLiteral("generate"), QStringLiteral("--db"),
                                QString::fromUtf8(conninfo(database)), QStringLiteral("--schema"),
                                QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql")} +
                        options);
    if (!generator.waitForFinished(600'000) || generator.exitStatus() != QProcess::NormalExit ||
        generator.exitCode() != 0) {
        std::fprintf(stderr, "the large-practice generator failed:\n%s\n", generator.readAll().constData());
        return false;
    }
    return true;
}

ScratchDatabase::ScratchDatabase(QByteArray name) : name_(std::move(name)) {
    admin_ = PQconnectdb(conninfo("postgres").constData());
    if (PQstatus(admin_) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(admin_));
        return;
    }
    // The name is spliced into SQL unquoted, so it must be a plain identifier; the benches build
    // it from letters, digits and underscores.
    run(admin_, "create database " + name_);
    conn_ = PQconnectdb(conninfo(name_).constData());
}

// The working connection is closed before the drop; "with (force)" ends any other session still on
// the database. admin_ is finished even when its connection failed.
ScratchDatabase::~ScratchDatabase() {
    if (conn_)
        PQfinish(conn_);
    if (created())
        run(admin_, "drop database if exists " + name_ + " with (force)");
    PQfinish(admin_);
}

bool ScratchDatabase::created() const {
    return PQstatus(admin_) == CONNECTION_OK;
}

} // namespace bench
