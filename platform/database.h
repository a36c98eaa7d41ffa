#pragma once

#include "platform/error.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace platform {

// A failure reported by the database server or the driver; message() is the driver's own text.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A statement the server stopped because it ran past the connection's time limit (often a
// wait for rows another session holds). The text says so in plain words; nothing was changed.
class DatabaseTimeoutError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The practice system's own database user, which every workstation used before the practice
// gave the workstations a role of their own.
inline const QString kDefaultDatabaseUser = QStringLiteral("postgres");

// Where to connect. The password is never given here: libpq takes it from PGPASSWORD,
// ~/.pgpass or PGPASSFILE, as for every other PostgreSQL client on the machine.
struct ConnectionSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database = QStringLiteral("orivex");
    QString user = kDefaultDatabaseUser;
    // Seconds before an unreachable server counts as a failed connection.
    int connectTimeoutSeconds = 15;
    // Seconds a statement may run (or wait for a lock) before the server stops it; 0: no limit.
    // With a limit, a server that gives no reply at all for 10 seconds more (frozen, or gone
    // without closing the connection) is given up too.
    int statementTimeoutSeconds = 0;
};

// How a column's values compare and align; taken from the column's PostgreSQL type.
enum class ColumnKind { Text, Integer, Number, Boolean, Date, DateTime, Other };

// One field of one row, read as the server sent it (text); converted only when asked.
class Value {
public:
    Value() = default;
    Value(const char* data, int length, bool null) : data_(data), length_(length), null_(null) {}

    bool isNull() const { return null_; }
    // The text; the empty text for null.
    QString text() const;
    QByteArrayView bytes() const { return {data_, length_}; }
    // Whole number; null and the empty text read 0, a decimal is rounded to the nearest integer
    // (halves to the even neighbour). ConversionError for anything else.
    qint64 integer() const;
    // Decimal number; null and the empty text read 0. ConversionError for anything else.
    double number() const;
    // PostgreSQL's "t"/"f"; null reads false.
    bool boolean() const;
    // ISO date or time stamp as the server writes it; invalid for null.
    QDate date() const;
    QDateTime dateTime() const;

private:
    const char* data_ = nullptr;
    qsizetype length_ = 0;
    bool null_ = true;
};

class QueryResult;

// One row of a result, for filters and lookups by field name.
class Record {
public:
    Record(const QueryResult& result, int row) : result_(&result), row_(row) {}
    Value value(int column) const;
    // Field by name, without regard to case; DatabaseError when there is none.
    Value value(const QString& field) const;
    int row() const { return row_; }

private:
    const QueryResult* result_;
    int row_;
};

// The rows a statement returned. Cheap to copy (shared); keeps the driver's text of every
// field and converts nothing until a field is read.
class QueryResult {
public:
    QueryResult() = default;

    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    QStringList columnNames() const;
    // Column by name without regard to case (the first one wins); -1 when there is none.
    int columnIndex(const QString& field) const;
    // As columnIndex(), but DatabaseError "Field 'name' not found" when there is none.
    int requireColumn(const QString& field) const;
    ColumnKind columnKind(int column) const;

    Value value(int row, int column) const;
    Value value(int row, const QString& field) const { return value(row, requireColumn(field)); }
    Record record(int row) const { return Record(*this, row); }
    // Rows an INSERT, UPDATE or DELETE touched.
    qint64 affectedRows() const;

private:
    friend class Database;
    explicit QueryResult(pg_result* result);
    std::shared_ptr<pg_result> result_;
};

// One connection to a PostgreSQL database. Statements are plain text, each commits on its
// own; every failure is a DatabaseError carrying the driver's text. A connection that the
// server dropped is re-established at the next statement, so a restarted server is usable
// again without restarting the program.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Connects; DatabaseError with the driver's text when the server refuses or is unreachable.
    void open(const ConnectionSettings& settings);
    void close();
    bool isOpen() const;

    // Runs a statement and returns its rows (empty for a statement without rows).
    QueryResult query(const QString& sql);
    // Runs a statement whose rows are not wanted; returns the rows it touched.
    qint64 execute(const QString& sql);

    // Runs the statements in order through libpq's pipeline mode: all are sent before the
    // first reply is read, so a batch costs one round trip instead of one per statement.
    // The first failure throws its DatabaseError; the statements after it are not run.
    // Meant for use inside a Transaction, so that a failure leaves none of them behind.
    void executePipeline(const QStringList& statements);

    // Told true before a statement or connection attempt makes the caller wait and false once
    // it has ended, however it ended; a window shows a busy cursor with it.
    using BusyHook = std::function<void(bool busy)>;
    void setBusyHook(BusyHook hook) { busyHook_ = std::move(hook); }
    const BusyHook& busyHook() const { return busyHook_; }

private:
    friend class Transaction;
    pg_conn* connection(); // the live connection, re-established when the server dropped it
    pg_conn* conn_ = nullptr;
    int statementTimeoutSeconds_ = 0;
    BusyHook busyHook_;
    // While a transaction is open a dropped connection is an error, never re-established:
    // the server has rolled the transaction back, and the statements after it must not
    // quietly commit one by one on a new connection.
    bool inTransaction_ = false;
};

// An explicit transaction on a connection: begun when made, rolled back when it goes out of
// scope without commit() (an exception, a cancel), so a unit of work is written whole or not at all.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& database_;
    bool open_ = false;
};

// The message of a statement stopped after that many seconds.
QString statementTimeoutMessage(int seconds);

} // namespace platform
