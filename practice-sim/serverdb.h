#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

struct pg_conn;

// The stand-in server's own connection to the practice database: statements with text
// parameters, rows as name-to-text maps (a null reads as a null QString). A dropped
// connection is re-established at the next statement. Not thread-safe: the server runs
// one request at a time.
class SimDatabase {
public:
    using Row = QHash<QString, QString>;

    // libpq conninfo; the empty text takes everything from the PG* variables.
    explicit SimDatabase(std::string conninfo);
    ~SimDatabase();
    SimDatabase(const SimDatabase&) = delete;
    SimDatabase& operator=(const SimDatabase&) = delete;

    // Throws std::runtime_error with the driver's text.
    QList<Row> query(const char* sql, const QStringList& params = {});
    std::optional<Row> queryOne(const char* sql, const QStringList& params = {});

private:
    pg_conn* connection();
    std::string conninfo_;
    pg_conn* conn_ = nullptr;
};
