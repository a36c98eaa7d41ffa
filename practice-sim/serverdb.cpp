/*
 * Holds one libpq connection to the practice database, opened on first use. query binds its text
 * parameters, gets the connection through connection(), runs the statement and turns each result
 * row into a column-name-to-text map; queryOne keeps only the first of those rows. A failure to
 * connect or a failed statement throws std::runtime_error carrying libpq's message.
 */
#include "serverdb.h"

#include <libpq-fe.h>

#include <stdexcept>
#include <vector>

SimDatabase::SimDatabase(std::string conninfo) : conninfo_(std::move(conninfo)) {}

SimDatabase::~SimDatabase() {
    if (conn_)
        PQfinish(conn_);
}

// A handle whose status is no longer OK is freed and replaced. A failed attempt leaves conn_ null,
// so the next statement tries again rather than reusing a broken handle.
pg_conn* SimDatabase::connection() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return conn_;
    if (conn_)
        PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw std::runtime_error("database connection failed: " + message);
    }
    return conn_;
}

QList<SimDatabase::Row> SimDatabase::query(const char* sql, const QStringList& params) {
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    values.reserve(static_cast<size_t>(params.size()));
    for (const QString& param : params) {
        values.push_back(param.toUtf8());
        // A null QString goes as a null pointer, which libpq sends as SQL NULL; an empty but
        // non-null string goes as ''.
        pointers.push_back(param.isNull() ? nullptr : values.back().constData());
    }
    pg_conn* conn = connection();
    // No types, lengths or formats are given, so every parameter is text, and the final 0 asks for
    // text results. PQclear frees the result on every path, the throw included.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn, sql, static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr, nullptr,
                     0),
        &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("database statement failed: ") + PQerrorMessage(conn));
    QList<Row> rows;
    const int columns = PQnfields(result.get());
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        Row values;
        for (int column = 0; column < columns; ++column) {
            const QString name = QString::fromUtf8(PQfname(result.get(), column));
            values.insert(name, PQgetisnull(result.get(), row, column)
                                    ? QString()
                                    : QString::fromUtf8(PQgetvalue(result.get(), row, column)));
        }
        rows.append(values);
    }
    return rows;
}

std::optional<SimDatabase::Row> SimDatabase::queryOne(const char* sql, const QStringList& params) {
    const QList<Row> rows = query(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}
