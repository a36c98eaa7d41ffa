#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

namespace bench {

// False, with a message naming the bench, when ./dev bench's PostgreSQL service is not set.
bool hasPostgres(const char* benchName);

// libpq connection text for a database of the PostgreSQL service (ORIVEX_PG_HOST, ORIVEX_PG_PORT).
QByteArray conninfo(const QByteArray& database);

// Runs one statement; false, with the server's message on stderr, when it fails.
bool run(PGconn* conn, const QByteArray& sql);

// Fills the database with a practice made by the stand-in's generator (schema included), sized
// by OPTIONS; false, with the generator's output on stderr, when it fails or takes over 10 min.
bool generatePractice(const QByteArray& database, const QStringList& options);

// Points HOME, the runtime folder and the dialog log at HOME_DIR, so that a bench's settings
// file, lock and dialogs never touch the user's.
void usePrivateHome(const QString& homeDir);

// A database of the bench's own on the service, created here and dropped again at the end.
class ScratchDatabase {
public:
    explicit ScratchDatabase(QByteArray name);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // False when the service refused the administrative connection (its message is on stderr).
    bool created() const;
    const QByteArray& name() const { return name_; }
    // Connected to the new database; check its PQstatus.
    PGconn* connection() const { return conn_; }

private:
    QByteArray name_;
    PGconn* admin_ = nullptr;
    PGconn* conn_ = nullptr;
};

} // namespace bench
