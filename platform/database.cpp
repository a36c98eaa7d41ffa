#include "platform/database.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QDeadlineTimer>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

namespace {

// Type oids of the built-in types (pg_type.dat); stable across server versions.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

// The driver's messages end with a line break; the text is otherwise passed on as it is.
QString driverText(const char* message) {
    return QString::fromUtf8(message).trimmed();
}

QString notConnected() {
    return QStringLiteral("The database connection is not open");
}

// The server's code for a statement it cancelled, here always by the time limit.
constexpr char kQueryCanceled[] = "57014";

// Past the statement time limit the server cancels the statement itself and says so at once;
// this much longer without any reply means the server has stopped answering.
constexpr int kReplyGraceSeconds = 10;

QString silentServerMessage(int seconds) {
    return QStringLiteral(
               "The practice database server gave no reply for %1 seconds, so the connection to it "
               "was closed. Check that the database server is running, then try again.")
        .arg(seconds);
}

// Waits until the reply to what was sent can be read without blocking. A server that stopped
// answering (frozen, or gone without closing the connection: the system's keep-alives are
// answered for a frozen process) would hold the caller for ever, so after the deadline the
// connection is shut down and read to its end: libpq then counts it as lost, and the next
// statement outside a transaction connects again. False when it gave up.
bool awaitReply(PGconn* conn, int statementTimeoutSeconds) {
    if (statementTimeoutSeconds <= 0)
        return true;
    const QDeadlineTimer deadline(std::chrono::seconds(statementTimeoutSeconds + kReplyGraceSeconds));
    while (PQisBusy(conn)) {
        pollfd socket{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&socket, 1, int(std::min<qint64>(deadline.remainingTime(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return true; // PQgetResult reports the socket's fault
        if (ready == 0 && deadline.hasExpired()) {
            ::shutdown(PQsocket(conn), SHUT_RDWR);
            PQconsumeInput(conn);
            while (PGresult* rest = PQgetResult(conn))
                PQclear(rest);
            return false;
        }
        if (ready > 0 && PQconsumeInput(conn) == 0)
            return true;
    }
    return true;
}

// Tells the hook that the caller waits, and that it no longer does however the wait ends.
class BusyScope {
public:
    explicit BusyScope(const Database::BusyHook& hook) : hook_(hook) {
        if (hook_)
            hook_(true);
    }
    ~BusyScope() {
        if (hook_)
            hook_(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const Database::BusyHook& hook_;
};

} // namespace

QString statementTimeoutMessage(int seconds) {
    const QString span =
        seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    return QStringLiteral("The practice database did not answer within %1, so the request was stopped and "
                          "nothing was changed. Another user may be working on the same records: please try "
                          "again in a moment.")
        .arg(span);
}

namespace {

// A failed statement's error: the plain time-out message when the server stopped it at the
// time limit, otherwise the driver's text.
[[noreturn]] void throwFailure(const PGresult* failed, int statementTimeoutSeconds) {
    if (const char* state = PQresultErrorField(failed, PG_DIAG_SQLSTATE);
        statementTimeoutSeconds > 0 && state && qstrcmp(state, kQueryCanceled) == 0)
        throw DatabaseTimeoutError(statementTimeoutMessage(statementTimeoutSeconds));
    throw DatabaseError(driverText(PQresultErrorMessage(failed)));
}

} // namespace

QString Value::text() const {
    return null_ ? QString() : QString::fromUtf8(data_, length_);
}

qint64 Value::integer() const {
    if (null_ || length_ == 0)
        return 0;
    const QByteArray raw(data_, length_);
    bool ok = false;
    const qint64 whole = raw.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = raw.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text()));
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return qint64(std::nearbyint(real));
}

double Value::number() const {
    if (null_ || length_ == 0)
        return 0;
    const QByteArray raw(data_, length_);
    bool ok = false;
    const double real = raw.toDouble(&ok);
    if (ok)
        return real;
    // The server's own spellings of the special values of numeric and float columns.
    if (raw == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (raw == "Infinity" || raw == "-Infinity")
        return raw.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
}

bool Value::boolean() const {
    return !null_ && length_ > 0 && (data_[0] == 't' || data_[0] == 'T');
}

QDate Value::date() const {
    return null_ ? QDate() : QDate::fromString(text().left(10), Qt::ISODate);
}

QDateTime Value::dateTime() const {
    if (null_)
        return {};
    // The server writes "2026-12-11 10:05:03.123456" (and "+01" for time zones); Qt wants a "T".
    QString iso = text();
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    if (iso.size() >= 3 && (iso.at(iso.size() - 3) == u'+' || iso.at(iso.size() - 3) == u'-'))
        iso += QStringLiteral(":00");
    QDateTime stamp = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!stamp.isValid())
        stamp = QDateTime(date(), QTime(0, 0));
    return stamp;
}

Value Record::value(int column) const {
    return result_->value(row_, column);
}

Value Record::value(const QString& field) const {
    return result_->value(row_, field);
}

QueryResult::QueryResult(pg_result* result) : result_(result, PQclear) {}

int QueryResult::rowCount() const {
    return result_ ? PQntuples(result_.get()) : 0;
}

int QueryResult::columnCount() const {
    return result_ ? PQnfields(result_.get()) : 0;
}

QString QueryResult::columnName(int column) const {
    return result_ ? QString::fromUtf8(PQfname(result_.get(), column)) : QString();
}

QStringList QueryResult::columnNames() const {
    QStringList names;
    for (int c = 0; c < columnCount(); ++c)
        names << columnName(c);
    return names;
}

int QueryResult::columnIndex(const QString& field) const {
    for (int c = 0; c < columnCount(); ++c) {
        if (columnName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

int QueryResult::requireColumn(const QString& field) const {
    const int column = columnIndex(field);
    if (column < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    return column;
}

ColumnKind QueryResult::columnKind(int column) const {
    if (!result_)
        return ColumnKind::Other;
    switch (PQftype(result_.get(), column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return ColumnKind::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return ColumnKind::Number;
    case kBool:
        return ColumnKind::Boolean;
    case kDate:
        return ColumnKind::Date;
    case kTimestamp:
    case kTimestampTz:
        return ColumnKind::DateTime;
    default:
        return ColumnKind::Text;
    }
}

Value QueryResult::value(int row, int column) const {
    if (!result_ || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        throw DatabaseError(QStringLiteral("No field %1 in row %2").arg(column).arg(row));
    PGresult* r = result_.get();
    return Value(PQgetvalue(r, row, column), PQgetlength(r, row, column), PQgetisnull(r, row, column) != 0);
}

qint64 QueryResult::affectedRows() const {
    return result_ ? std::atoll(PQcmdTuples(result_.get())) : 0;
}

Database::Database() = default;

Database::~Database() {
    close();
}

void Database::open(const ConnectionSettings& settings) {
    close();
    const QByteArray host = settings.host.toUtf8();
    const QByteArray port = QByteArray::number(settings.port);
    const QByteArray name = settings.database.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray timeout = QByteArray::number(settings.connectTimeoutSeconds);
    // Every statement of the session gets the time limit, also after a reconnection.
    const QByteArray options =
        "-c statement_timeout=" +
        QByteArray::number(qint64(std::max(0, settings.statementTimeoutSeconds)) * 1000);
    // A server that vanishes without closing the connection must not hang a statement for
    // the system's TCP time-out (many minutes): keep-alives and a user time-out give it up.
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "connect_timeout",
                          "client_encoding",
                          "application_name",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "options",
                          nullptr};
    const char* values[] = {host.constData(),
                            port.constData(),
                            name.constData(),
                            user.constData(),
                            timeout.constData(),
                            "UTF8",
                            "orivex",
                            "30",
                            "10",
                            "3",
                            "60000",
                            options.constData(),
                            nullptr};
    const BusyScope busy(busyHook_);
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = driverText(PQerrorMessage(conn));
        PQfinish(conn);
        throw DatabaseError(message);
    }
    conn_ = conn;
    statementTimeoutSeconds_ = std::max(0, settings.statementTimeoutSeconds);
}

void Database::close() {
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

bool Database::isOpen() const {
    return conn_ != nullptr;
}

pg_conn* Database::connection() {
    if (!conn_)
        throw DatabaseError(notConnected());
    if (PQstatus(conn_) == CONNECTION_BAD) {
        if (inTransaction_)
            throw DatabaseError(QStringLiteral("The connection to the database was lost; the unfinished work "
                                               "was not saved"));
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw DatabaseError(driverText(PQerrorMessage(conn_)));
    }
    return conn_;
}

QueryResult Database::query(const QString& sql) {
    const BusyScope busy(busyHook_);
    PGconn* conn = connection();
    if (PQsendQuery(conn, sql.toUtf8().constData()) != 1)
        throw DatabaseError(driverText(PQerrorMessage(conn)));
    // As PQexec: the last statement's result, unless one failed (the server stops there).
    PGresult* last = nullptr;
    for (;;) {
        if (!awaitReply(conn, statementTimeoutSeconds_)) {
            PQclear(last);
            throw DatabaseTimeoutError(silentServerMessage(statementTimeoutSeconds_ + kReplyGraceSeconds));
        }
        PGresult* next = PQgetResult(conn);
        if (!next)
            break;
        if (last && PQresultStatus(last) == PGRES_FATAL_ERROR) {
            PQclear(next);
            continue;
        }
        PQclear(last);
        last = next;
    }
    QueryResult result(last);
    if (!result.result_)
        throw DatabaseError(driverText(PQerrorMessage(conn)));
    PGresult* r = result.result_.get();
    switch (PQresultStatus(r)) {
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        return result;
    default:
        throwFailure(r, statementTimeoutSeconds_);
    }
}

qint64 Database::execute(const QString& sql) {
    return query(sql).affectedRows();
}

void Database::executePipeline(const QStringList& statements) {
    if (statements.isEmpty())
        return;
    const BusyScope busy(busyHook_);
    PGconn* conn = connection();
    if (PQenterPipelineMode(conn) != 1)
        throw DatabaseError(driverText(PQerrorMessage(conn)));
    // The extended protocol (PQsendQueryParams without parameters) is what pipeline mode takes;
    // the statement text is the same as for PQexec.
    QString failure;
    for (const QString& statement : statements) {
        const QByteArray sql = statement.toUtf8();
        if (PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
            failure = driverText(PQerrorMessage(conn));
            break;
        }
    }
    // One sync ends the batch; after a failure the server skips the rest up to it.
    const bool synced = PQpipelineSync(conn) == 1;
    if (!synced && failure.isEmpty())
        failure = driverText(PQerrorMessage(conn));
    bool silent = false;
    // The first statement the server refused, kept for its error fields.
    std::unique_ptr<PGresult, decltype(&PQclear)> failed(nullptr, &PQclear);
    while (synced) {
        if (!awaitReply(conn, statementTimeoutSeconds_)) {
            silent = true;
            break;
        }
        PGresult* result = PQgetResult(conn);
        if (!result) {
            // A null ends each statement's results; on a dropped connection nothing more comes.
            if (PQstatus(conn) == CONNECTION_BAD) {
                if (failure.isEmpty())
                    failure = driverText(PQerrorMessage(conn));
                break;
            }
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_FATAL_ERROR && failure.isEmpty() && !failed)
            failed.reset(result);
        else
            PQclear(result);
        if (status == PGRES_PIPELINE_SYNC)
            break;
    }
    PQexitPipelineMode(conn);
    if (silent)
        throw DatabaseTimeoutError(silentServerMessage(statementTimeoutSeconds_ + kReplyGraceSeconds));
    if (failed)
        throwFailure(failed.get(), statementTimeoutSeconds_);
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

Transaction::Transaction(Database& database) : database_(database) {
    database_.execute(QStringLiteral("begin"));
    database_.inTransaction_ = true;
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_)
        return;
    database_.inTransaction_ = false;
    // Nothing to do when the connection is gone: the server has rolled back already.
    if (database_.conn_ && PQstatus(database_.conn_) == CONNECTION_OK)
        PQclear(PQexec(database_.conn_, "rollback"));
}

void Transaction::commit() {
    database_.execute(QStringLiteral("commit"));
    database_.inTransaction_ = false;
    open_ = false;
}

} // namespace platform
