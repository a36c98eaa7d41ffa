/*
 * Runs an HTTP or HTTPS server whose answers come from a web root folder under the data directory
 * and, when a connection string is given, from a PostgreSQL practice database. Every request
 * passes through PracticeServer::handle: the body is read whole, control paths are answered at
 * once, and any other request is logged, checked against the injected failures, routed to a GET or
 * POST handler under one mutex, given a session cookie when it has none, and written to the
 * request log as one JSON line. A pre-routing hook hides a multipart Content-Type from the library
 * so that the handlers parse the raw body themselves. runServe parses the options, binds, writes
 * the port file and listens. installPracticeHandlers attaches the same handlers to a server the
 * caller owns, with requested delays disabled.
 */
#include "server.h"

#include "serverdb.h"
#include "serverform.h"
#include "serverpages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

#include <httplib.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr char kUsage[] =
    "usage: practice-sim serve --port N --data DIR [--host ADDRESS] [--https --cert FILE --key FILE\n"
    "                          [--old-tls]] [--db CONNINFO] [--port-file FILE] [--fail PATH=STATUS]...\n"
    "  --port 0 takes a free port; --port-file receives the port once the server listens.\n"
    "  --old-tls offers TLS 1.0 and 1.1 only, which every client of the suite must refuse.\n";

// The endpoints the programs call.
const QString kCheckFeedbackPath = QStringLiteral("/orivex_air/php/marketing/list_manager.php");
const QString kFormDataPath = QStringLiteral("/orivex_air/php/communications/form_data.php");
const QString kUploadPath = QStringLiteral("/orivex_air/php/communications/upload.php");
const QString kMailingImagesPath = QStringLiteral("/orivex_air/php/marketing/mailing_images.php");
const QString kFileHandlerPath = QStringLiteral("/php/documents/file_handler.php");
// Benchmarks post a page's bytes here as they are: stored the way an uploaded page is, so
// that a program's upload is measured against the same work on the server's side.
const QString kBenchRawPath = QStringLiteral("/bench/raw-page");
// A GET below this prefix names a send report; the rest of the path is matched against
// marketing_campaigns.mailing_result, which kNameReportsSql fills.
const QString kResultsPrefix = QStringLiteral("/orivex_docs/document_results/");
// Paths below this prefix skip the log, the failure check, routing and the session cookie;
// control() answers them directly.
const QString kControlPrefix = QStringLiteral("/__control/");

// Where uploads land below the web root; every stored file is served back at its path.
const QString kDocsFolder = QStringLiteral("orivex_docs");
const QString kAttachmentsFolder = QStringLiteral("orivex_docs/email_attachments");
const QString kImagesFolder = QStringLiteral("orivex_docs/mailing_images");
// A list file kept in each image folder. freeName never hands this name to an uploaded image, so
// an upload cannot overwrite it.
const QString kImageList = QStringLiteral("imglist.txt");
// Sent only in answers to requests that carry no Cookie header; the value is a per-process
// counter.
const char kSessionCookie[] = "ORIVEXSESSID";
// Where the request's own Content-Type is kept while the library sees another (see runServe).
const char kOriginalContentType[] = "X-Practice-Sim-Content-Type";

// Pending mailings move on by a fixed rule of their id, so a check gives the same result
// every time: e-mail 60% read, 10% bounced, the rest sent; SMS 70/10/20; letters sent; a
// message without an address bounces.
constexpr char kCheckFeedbackSql[] = R"sql(
with moved as (
    update marketing_mailings m
       set mailing_status = d.status,
           mailing_ddate = d.ddate,
           mailing_adate = case when d.status in ('r', 'b') then d.ddate + (1 + m.mailing_id % 96) * interval '1 hour' end,
           target = d.target
      from (select m2.mailing_id,
                   c.campaign_date + (m2.mailing_id % 120) * interval '1 minute' as ddate,
                   case lower(trim(m2.mailing_method))
                        when 'email' then coalesce(p.email, '')
                        when 'sms' then coalesce(p.mobile, '')
                        else concat_ws(', ', nullif(p.address1, ''), nullif(p.town, ''), nullif(p.postcode, ''))
                   end as target,
                   case lower(trim(m2.mailing_method))
                        when 'email' then case when coalesce(p.email, '') = '' then 'b'
                                               when (m2.mailing_id::bigint * 7919) % 100 < 60 then 'r'
                                               when (m2.mailing_id::bigint * 7919) % 100 < 70 then 'b'
                                               else 's' end
                        when 'sms' then case when coalesce(p.mobile, '') = '' then 'b'
                                             when (m2.mailing_id::bigint * 7919) % 100 < 70 then 'r'
                                             when (m2.mailing_id::bigint * 7919) % 100 < 80 then 'b'
                                             else 's' end
                        else 's'
                   end as status
              from marketing_mailings m2
              join marketing_campaigns c on c.campaign_id = m2.campaign_id
              left join patient p on p.patient_id = m2.patient_id
             where m2.mailing_status is null) d
     where m.mailing_id = d.mailing_id
    returning m.mailing_id)
select count(*) as moved, array_agg(mailing_id) as ids from moved
)sql";

// The copy of each message just sent (not of a text message) goes into the patient's
// documents, and the mailing points at it; mailings of unknown patients keep none.
constexpr char kStoreCopiesSql[] = R"sql(
with stored as (
    insert into document_store (patient_id, doc_name, doc_path, doc_date)
    select m.patient_id, 'Campaign ' || m.campaign_id || ' ' || m.mailing_method,
           'mailings/' || m.mailing_id || '.html', m.mailing_ddate
      from marketing_mailings m
      join patient p on p.patient_id = m.patient_id
     where m.mailing_id = any ($1::integer[]) and lower(trim(m.mailing_method)) <> 'sms'
    returning doc_id, doc_path)
update marketing_mailings m
   set mailing_document = s.doc_id
  from stored s
 where s.doc_path = 'mailings/' || m.mailing_id || '.html'
   and m.mailing_id = any ($1::integer[])
)sql";

// Runs inside checkFeedback's transaction after the moves. Each campaign that has no report name
// and has at least one mailing with a status gets one; campaign 12 becomes send_report_12.html,
// which a GET of the results prefix plus that name later finds through kReportCampaignSql.
constexpr char kNameReportsSql[] = R"sql(
update marketing_campaigns c
   set mailing_result = 'send_report_' || c.campaign_id || '.html'
 where coalesce(c.mailing_result, '') = ''
   and exists (select 1 from marketing_mailings m where m.campaign_id = c.campaign_id and m.mailing_status is not null)
)sql";

// Several campaigns could share one report name; the lowest campaign_id is the one reported.
constexpr char kReportCampaignSql[] =
    "select * from marketing_campaigns where mailing_result = $1 order by campaign_id limit 1";
// The left join keeps mailings of patients missing from the patient table; their patient_name is
// null. Only the first word of forenames is used, so "Anne Marie" with surname "Smith" gives "Anne
// Smith".
constexpr char kReportMailingsSql[] =
    "select split_part(p.forenames, ' ', 1) || ' ' || p.surname as patient_name, m.* "
    "from marketing_mailings m left join patient p on p.patient_id = m.patient_id "
    "where m.campaign_id = $1::integer order by m.mailing_id";
constexpr char kPatientSql[] = "select * from patient where patient_id = $1";
// Comparing as text means any parameter value is accepted. With a null $1 (compared as '') or no
// matching id, only the row with the lowest practice_id remains to be returned.
constexpr char kPracticeSql[] = "select * from practice where practice_id::text = coalesce($1, '') "
                                "union all (select * from practice order by practice_id limit 1) limit 1";
// doc_id is compared as text, so a doc_id parameter that is not a number simply finds no row.
constexpr char kDocumentSql[] = "select doc_text from documents where doc_id::text = $1";
constexpr char kClinicianSql[] = "select displayname from staff order by staff_id limit 1";
// The insert is conditional on the patient existing, so an unknown patient id stores zero rows
// instead of raising an error.
constexpr char kStoreDocumentSql[] =
    "insert into document_store (patient_id, doc_name, doc_path) "
    "select $1, $2, $3 where exists (select 1 from patient where patient_id = $1)";

// Filled by parseOptions, or directly by installPracticeHandlers. A port of -1 means "not given"
// and is rejected; 0 means any free port.
struct ServeOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = -1;
    QString dataDir;
    bool https = false;
    bool oldTls = false;
    QString certFile;
    QString keyFile;
    std::optional<std::string> conninfo;
    QString portFile;
    // Each --fail PATH=STATUS pair; the constructor installs it with no delay and no use limit.
    QList<std::pair<QString, int>> failures;
    // Longest delay a failure asked for is held to; the request fuzzer sets 0.
    int maxDelayMs = std::numeric_limits<int>::max();
};

// What the failure control asks of a path: answer with status after delayMs, remaining
// times (-1: until reset).
struct Failure {
    // 0 means no error answer: handle then only sleeps and routes the request as usual.
    int status = 0;
    int delayMs = 0;
    // takeFailure decrements a positive count and drops the entry when it reaches 0; -1 never
    // changes.
    int remaining = -1;
};

// A request the handlers answer: they set status, body and type, and note what the log
// should carry.
struct Exchange {
    // Both references belong to the library's call and are valid only for the duration of handle.
    const httplib::Request& req;
    httplib::Response& res;
    QString path;
    QByteArray body;
    // Filled by startLog only when the (original) Content-Type is multipart with a boundary.
    QList<ReceivedPart> parts;
    // Collected through the whole request and written once by finishLog.
    QJsonObject log;

    // The library returns an empty string for a missing parameter, so use hasParam where absence
    // and emptiness must differ.
    QString param(const char* key) const { return QString::fromStdString(req.get_param_value(key)); }
    bool hasParam(const char* key) const { return req.has_param(key); }
    QByteArray header(const char* key) const { return QByteArray::fromStdString(req.get_header_value(key)); }
    // Prefers the multipart type that the pre-routing hook saved, because by this point the
    // visible Content-Type has been replaced with application/octet-stream.
    QByteArray contentType() const {
        return req.has_header(kOriginalContentType) ? header(kOriginalContentType) : header("Content-Type");
    }

    void reply(int status, const QByteArray& content, const char* type = "text/html; charset=utf-8") {
        res.status = status;
        res.set_content(content.toStdString(), type);
    }
    // Setting res.status here is what makes handle skip routing when startLog or a requested
    // failure has already failed the request.
    void fail(int status, const QString& text) {
        reply(status, messagePage(QStringLiteral("Error %1").arg(status), text));
        log.insert(QStringLiteral("error"), text);
    }
    void json(const QJsonObject& object) {
        reply(200, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    }
};

// A name that stays one folder level: not empty, no "/", not "." or "..", no NUL.
bool isPlainName(const QString& name) {
    // Only these forms are refused; backslashes, spaces and leading dots such as ".x" still pass.
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".." &&
           !name.contains(QChar(0));
}

// A relative path whose every segment is a plain name (empty segments are dropped).
std::optional<QString> plainRelativePath(const QString& path) {
    QStringList kept;
    // Examples: "/store/42/" gives "store/42", "a//b" gives "a/b", "a/../b" gives nullopt, and "/"
    // gives an empty string, which callers treat as the root.
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (!isPlainName(segment))
            return std::nullopt;
        kept.append(segment);
    }
    return kept.join(u'/');
}

// One instance is shared by every request thread of the library's server. mutex_ serialises
// routing and therefore every file store and database use; logMutex_ guards log writes;
// controlMutex_ guards failures_.
class PracticeServer {
public:
    // The web root is prepared before the log is opened. A log that cannot be opened throws, and
    // runServe reports the error and exits with 1.
    explicit PracticeServer(const ServeOptions& options)
        : options_(options), www_(QDir(options.dataDir).filePath(QStringLiteral("www"))),
          logPath_(QDir(options.dataDir).filePath(QStringLiteral("requests.log"))) {
        QDir().mkpath(www_);
        prepareWebRoot();
        logFd_ =
            ::open(QFile::encodeName(logPath_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd_ < 0)
            throw std::runtime_error("cannot open the request log " + logPath_.toStdString());
        if (options.conninfo)
            db_ = std::make_unique<SimDatabase>(*options.conninfo);
        for (const auto& [path, status] : options.failures)
            failures_[path] = Failure{status, 0, -1};
    }
    // The log descriptor is only closed here, so it stays open as long as the server object lives.
    ~PracticeServer() { ::close(logFd_); }

    // The null reader is how handle tells a GET with no body from a POST.
    void handleGet(const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); }
    // PUT, DELETE, PATCH, OPTIONS: no program sends them, but they are logged and refused
    // like any request, so a test sees a stray method instead of a silent library answer.
    void handleOther(const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr, true); }
    void handlePost(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
        handle(req, res, &reader);
    }

private:
    // The order matters: the body is read first, control requests return before logging, and the
    // failure check happens before the lock is taken, so a requested delay does not block other
    // requests.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader,
                bool otherMethod = false) {
        Exchange ex{req, res, QString::fromStdString(req.path), {}, {}, {}};
        if (reader) {
            (*reader)([&](const char* data, size_t length) {
                ex.body.append(data, static_cast<qsizetype>(length));
                return true;
            });
        }
        if (ex.path.startsWith(kControlPrefix)) {
            control(ex);
            return;
        }
        startLog(ex);
        // Each call uses up one of a limited failure's uses. The delay is capped by maxDelayMs, so
        // installPracticeHandlers' value of 0 turns every delay off.
        if (const auto failure = takeFailure(ex.path)) {
            if (const int delay = std::min(failure->delayMs, options_.maxDelayMs); delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (failure->status > 0)
                ex.fail(failure->status, QStringLiteral("Failure requested for %1").arg(ex.path));
        }
        // The library's response status starts at -1, so a non-negative value means startLog or a
        // failure has already answered.
        if (ex.res.status < 0) {
            // Held for the whole handler, so only one request at a time touches the database
            // connection and the web root.
            std::lock_guard lock(mutex_);
            try {
                if (otherMethod)
                    ex.fail(405,
                            QStringLiteral("Method %1 not allowed").arg(QString::fromStdString(req.method)));
                else if (reader)
                    routePost(ex);
                else
                    routeGet(ex);
            } catch (const std::exception& error) {
                // Any handler exception, including a rethrown database error, becomes a 500 whose
                // text is the error message; the line is still logged.
                ex.fail(500, QString::fromUtf8(error.what()));
            }
        }
        // Applies to every answer, errors included. sessions_ starts at 0, so the first cookie is
        // 1.
        if (!req.has_header("Cookie")) {
            res.set_header("Set-Cookie",
                           std::string(kSessionCookie) + "=" + std::to_string(++sessions_) + "; Path=/");
        }
        finishLog(ex);
    }

    // --- request log ---------------------------------------------------------------------

    void startLog(Exchange& ex) {
        QJsonObject& log = ex.log;
        log.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        log.insert(QStringLiteral("method"), QString::fromStdString(ex.req.method));
        log.insert(QStringLiteral("path"), ex.path);
        // The raw query text is logged as sent, beside the parsed params.
        const auto question = ex.req.target.find('?');
        log.insert(QStringLiteral("query"), question == std::string::npos
                                                ? QString()
                                                : QString::fromStdString(ex.req.target.substr(question + 1)));
        QJsonObject params;
        // The library keeps repeated keys; inserting into the JSON object keeps only the last
        // value seen for each key.
        for (const auto& [key, value] : ex.req.params)
            params.insert(QString::fromStdString(key), QString::fromStdString(value));
        log.insert(QStringLiteral("params"), params);
        QJsonObject headers;
        // Only these headers and the Content-Type are logged.
        for (const char* name : {"Accept", "User-Agent", "Cookie", "Host"}) {
            if (ex.req.has_header(name))
                headers.insert(QLatin1String(name), QString::fromStdString(ex.req.get_header_value(name)));
        }
        if (!ex.contentType().isEmpty())
            headers.insert(QStringLiteral("Content-Type"), QString::fromLatin1(ex.contentType()));
        log.insert(QStringLiteral("headers"), headers);
        if (ex.req.ssl)
            log.insert(QStringLiteral("tls"), QString::fromLatin1(SSL_get_version(ex.req.ssl)));
        log.insert(QStringLiteral("bodySize"), ex.body.size());

        // An empty boundary means the body is not multipart, so parts stays empty and the
        // handlers' requirePart calls fail with 400.
        const QByteArray boundary = multipartBoundary(ex.contentType());
        if (boundary.isEmpty())
            return;
        try {
            ex.parts = parseMultipart(ex.body, boundary);
        } catch (const std::exception& error) {
            // A malformed multipart body is answered 400 here, and handle then skips routing.
            ex.fail(400, QString::fromUtf8(error.what()));
            return;
        }
        QJsonArray parts;
        for (const ReceivedPart& part : ex.parts) {
            QJsonObject entry{
                {QStringLiteral("name"), part.name},
                {QStringLiteral("size"), part.content.size()},
                {QStringLiteral("contentType"), QString::fromLatin1(part.contentType)},
                {QStringLiteral("transferEncoding"), QString::fromLatin1(part.transferEncoding)}};
            // File parts log their name but not their bytes; text parts log their value.
            if (part.hasFileName)
                entry.insert(QStringLiteral("fileName"), part.fileName);
            else
                entry.insert(QStringLiteral("value"), QString::fromUtf8(part.content));
            parts.append(entry);
        }
        ex.log.insert(QStringLiteral("parts"), parts);
    }

    void finishLog(Exchange& ex) {
        ex.log.insert(QStringLiteral("status"), ex.res.status);
        // One write per line on an O_APPEND descriptor: lines of concurrent requests, and of
        // a second server sharing the folder, never interleave.
        const QByteArray line = QJsonDocument(ex.log).toJson(QJsonDocument::Compact) + '\n';
        std::lock_guard lock(logMutex_);
        // A short or failed write is only reported on stderr; the answer already prepared is
        // unaffected.
        if (::write(logFd_, line.constData(), static_cast<size_t>(line.size())) != line.size())
            std::cerr << "practice-sim: request log write failed\n";
    }

    // --- failure control -------------------------------------------------------------------

    std::optional<Failure> takeFailure(const QString& path) {
        std::lock_guard lock(controlMutex_);
        const auto it = failures_.find(path);
        if (it == failures_.end())
            return std::nullopt;
        // The failure is copied before the count changes, so the last permitted use still returns
        // it. With times=2: the first call takes 2 to 1, the second takes 1 to 0 and erases the
        // entry, and the third finds nothing.
        const Failure failure = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            failures_.erase(it);
        return failure;
    }

    void control(Exchange& ex) {
        std::lock_guard lock(controlMutex_);
        const QString action = ex.path.mid(kControlPrefix.size());
        if (action == u"ping") {
            ex.reply(200, "ok\n", "text/plain");
        } else if (action == u"reset") {
            failures_.clear();
            ex.reply(200, "reset\n", "text/plain");
        } else if (action == u"fail" && ex.hasParam("path")) {
            Failure failure;
            failure.status = ex.param("status").toInt();
            failure.delayMs = ex.param("delay_ms").toInt();
            // times below 1 becomes 1; no times parameter means the failure stays until reset.
            failure.remaining = ex.hasParam("times") ? std::max(1, ex.param("times").toInt()) : -1;
            // Replaces any earlier failure for the same path.
            failures_[ex.param("path")] = failure;
            ex.reply(200, "failing\n", "text/plain");
        } else {
            ex.reply(400,
                     "usage: /__control/fail?path=P&status=N[&times=N][&delay_ms=N], /__control/reset, "
                     "/__control/ping\n",
                     "text/plain");
        }
    }

    // --- routing ---------------------------------------------------------------------------

    void routeGet(Exchange& ex) {
        // The order matters: fixed endpoints come first, then real files, then generated patient
        // pages, then reports. A stored file at a path that fits the patient-page pattern is
        // served in place of the generated page.
        if (ex.path == kCheckFeedbackPath) {
            if (ex.param("action") != u"check_feedback")
                return ex.fail(400, QStringLiteral("Unknown action"));
            return checkFeedback(ex);
        }
        if (ex.path == kFormDataPath) {
            if (ex.param("action") != u"getmerged")
                return ex.fail(400, QStringLiteral("Unknown action"));
            return mergedPreview(ex);
        }
        // These endpoints accept only POST.
        if (ex.path == kUploadPath || ex.path == kMailingImagesPath || ex.path == kFileHandlerPath)
            return ex.fail(405, QStringLiteral("Use POST"));
        if (serveStoredFile(ex))
            return;
        // The first segment is ignored. For example, /x/store/42/letter.html renders type "letter"
        // for patient 42.
        static const QRegularExpression patientPagePath(
            QStringLiteral("^/([^/]+)/store/([^/]+)/([^/]+)\\.html$"));
        if (const auto match = patientPagePath.match(ex.path); match.hasMatch())
            return patientPageFor(ex, match.captured(2), match.captured(3));
        if (ex.path.startsWith(kResultsPrefix))
            return sendReport(ex, ex.path.mid(kResultsPrefix.size()));
        ex.fail(404, QStringLiteral("Not found: %1").arg(ex.path));
    }

    void routePost(Exchange& ex) {
        if (ex.path == kUploadPath)
            return attachmentUpload(ex);
        if (ex.path == kMailingImagesPath)
            return imageUpload(ex);
        if (ex.path == kFileHandlerPath)
            return fileHandler(ex);
        if (ex.path == kBenchRawPath) {
            // Each benchmark post overwrites the same file.
            if (store(ex, QStringLiteral("bench/raw-page.bin"), ex.body))
                ex.reply(200, "OK", "text/plain");
            return;
        }
        ex.fail(404, QStringLiteral("Not found: %1").arg(ex.path));
    }

    // The database, or nullptr after answering 503 when the server runs without one.
    SimDatabase* database(Exchange& ex) {
        // Callers must return when this is null, since the 503 answer is already set.
        if (!db_)
            ex.fail(503, QStringLiteral("No practice database configured"));
        return db_.get();
    }

    // --- GET -------------------------------------------------------------------------------

    bool serveStoredFile(Exchange& ex) {
        // Paths containing "." or ".." segments, and the root path, fall through to the other
        // routes and finally 404.
        const auto relative = plainRelativePath(ex.path);
        if (!relative || relative->isEmpty())
            return false;
        QFile file(QDir(www_).filePath(*relative));
        // Folders and unreadable files are not served.
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        // The type is taken from the extension only; file contents are not inspected.
        const QString type =
            QMimeDatabase().mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension).name();
        ex.reply(200, file.readAll(), type.toLatin1().constData());
        return true;
    }

    void patientPageFor(Exchange& ex, const QString& patientId, const QString& type) {
        // With no database, the page is still rendered, but without patient or practice data; with
        // a database, an unknown patient gives 404.
        if (!db_)
            return ex.reply(200, patientPage(type, patientId, nullptr, nullptr));
        const auto patient = db_->queryOne(kPatientSql, {patientId});
        if (!patient)
            return ex.fail(404, QStringLiteral("Patient %1 not found").arg(patientId));
        // A patient whose practice_id matches no practice still gets the first practice through
        // kPracticeSql's fallback.
        const auto practice = db_->queryOne(kPracticeSql, {patient->value(QStringLiteral("practice_id"))});
        ex.reply(200, patientPage(type, patientId, &*patient, practice ? &*practice : nullptr));
    }

    void checkFeedback(Exchange& ex) {
        SimDatabase* db = database(ex);
        if (!db)
            return;
        // The moves, the document copies and the report names commit together or not at all.
        db->query("begin");
        try {
            const auto moved = db->queryOne(kCheckFeedbackSql);
            // When nothing moved, ids is a null array and kStoreCopiesSql's any() matches no row.
            if (moved)
                db->query(kStoreCopiesSql, {moved->value(QStringLiteral("ids"))});
            db->query(kNameReportsSql);
            db->query("commit");
            const int count = moved ? moved->value(QStringLiteral("moved")).toInt() : 0;
            ex.log.insert(QStringLiteral("moved"), count);
            ex.json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("moved"), count}});
        } catch (...) {
            // The transaction is rolled back before the error is rethrown, so handle answers 500
            // and the connection is not left inside a transaction.
            db->query("rollback");
            throw;
        }
    }

    void sendReport(Exchange& ex, const QString& name) {
        SimDatabase* db = database(ex);
        if (!db)
            return;
        // Everything after the prefix is used as the name, slashes included, and is compared
        // literally.
        const auto campaign = db->queryOne(kReportCampaignSql, {name});
        if (!campaign)
            return ex.fail(404, QStringLiteral("No send report %1").arg(name));
        const auto mailings = db->query(kReportMailingsSql, {campaign->value(QStringLiteral("campaign_id"))});
        ex.reply(200, sendReportPage(*campaign, mailings));
    }

    void mergedPreview(Exchange& ex) {
        SimDatabase* db = database(ex);
        if (!db)
            return;
        // A missing doc_id or patient_id parameter is sent as an empty string and finds no row.
        const auto document = db->queryOne(kDocumentSql, {ex.param("doc_id")});
        if (!document)
            return ex.fail(404, QStringLiteral("Document %1 not found").arg(ex.param("doc_id")));
        const auto patient = db->queryOne(kPatientSql, {ex.param("patient_id")});
        if (!patient)
            return ex.fail(404, QStringLiteral("Patient %1 not found").arg(ex.param("patient_id")));
        const auto practice = db->queryOne(kPracticeSql, {patient->value(QStringLiteral("practice_id"))});
        const auto clinician = db->queryOne(kClinicianSql);
        // The stored document text is turned into HTML, merged with the patient, practice and
        // clinician values, and wrapped with the source parameter.
        const QString html = storedDocumentHtml(document->value(QStringLiteral("doc_text")));
        const auto values =
            mergeValues(*patient, practice ? &*practice : nullptr,
                        clinician ? clinician->value(QStringLiteral("displayname")) : QString());
        ex.reply(200, mergedPage(mergeDocument(html, values), ex.param("source")));
    }

    // --- POST ------------------------------------------------------------------------------

    const ReceivedPart* requirePart(Exchange& ex, const char* name, bool file) {
        // A part that is missing, or that is a file where text was expected (or the reverse), gets
        // a 400. Callers chain these calls, so only the first problem is reported.
        const ReceivedPart* part = findPart(ex.parts, QLatin1String(name));
        if (!part || part->hasFileName != file) {
            ex.fail(
                400,
                QStringLiteral("Missing %1 part \"%2\"").arg(file ? u"file" : u"text", QLatin1String(name)));
            return nullptr;
        }
        return part;
    }

    // Writes below the web root; the answer names the stored path in the log.
    bool store(Exchange& ex, const QString& relativePath, const QByteArray& content) {
        // Callers check relativePath before calling. QSaveFile writes to a temporary file and
        // renames it on commit, so a concurrent reader sees the old file or the new one, never
        // half of one.
        const QString target = QDir(www_).filePath(relativePath);
        QDir().mkpath(QFileInfo(target).path());
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
            ex.fail(500, QStringLiteral("Cannot store %1: %2").arg(relativePath, file.errorString()));
            return false;
        }
        // A later store in the same request overwrites this entry.
        ex.log.insert(QStringLiteral("stored"), relativePath);
        return true;
    }

    void attachmentUpload(Exchange& ex) {
        const ReceivedPart* stamp = requirePart(ex, "datetime", false);
        const ReceivedPart* file = stamp ? requirePart(ex, "file", true) : nullptr;
        if (!file)
            return;
        // For example, a datetime part of "batch7" and a file named a.pdf are stored as
        // kAttachmentsFolder/batch7/a.pdf; a second upload with the same names overwrites it.
        const QString folder = QString::fromUtf8(stamp->content).trimmed();
        if (!isPlainName(folder) || !isPlainName(file->fileName))
            return ex.fail(400, QStringLiteral("Bad stamp or file name"));
        if (store(ex, kAttachmentsFolder + u'/' + folder + u'/' + file->fileName, file->content))
            ex.json({{QStringLiteral("status"), QStringLiteral("ok")}});
    }

    void imageUpload(Exchange& ex) {
        const ReceivedPart* file = requirePart(ex, "file", true);
        const ReceivedPart* action = file ? requirePart(ex, "action", false) : nullptr;
        if (!action)
            return;
        if (action->content != "upload")
            return ex.fail(400, QStringLiteral("Unknown action"));
        const ReceivedPart* folderPart = findPart(ex.parts, QStringLiteral("folder"));
        QString folder = folderPart ? QString::fromUtf8(folderPart->content).trimmed() : QString();
        // An empty or "none" folder creates a new one; a folder the client names is still checked.
        if (folder.isEmpty() || folder == u"none")
            folder = newImageFolder();
        if (!isPlainName(folder))
            return ex.fail(400, QStringLiteral("Bad folder name"));
        const QDir dir(QDir(www_).filePath(kImagesFolder + u'/' + folder));
        // The file name is made safe first, then moved off any existing name and off the list
        // file's name.
        const QString name = freeName(dir, safeFileName(file->fileName));
        const QString listPath = dir.filePath(kImageList);
        QFile list(listPath);
        // The old list is read before either store; a missing list counts as empty.
        const QByteArray existing = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
        // The image is stored before the list. If the list cannot be written, the image stays and
        // the request answers 500.
        if (!store(ex, kImagesFolder + u'/' + folder + u'/' + name, file->content) ||
            !store(ex, kImagesFolder + u'/' + folder + u'/' + kImageList,
                   imageListWithInternal(existing, name)))
            return;
        // The address uses the Host header exactly as the client sent it.
        const QString address = QStringLiteral("%1://%2/%3/%4/%5")
                                    .arg(options_.https ? u"https" : u"http",
                                         QString::fromLatin1(ex.header("Host")), kImagesFolder, folder, name);
        // Points the log back at the image, since the second store recorded the list file's path.
        ex.log.insert(QStringLiteral("stored"), QString(kImagesFolder + u'/' + folder + u'/' + name));
        ex.json({{QStringLiteral("folder"), folder}, {QStringLiteral("filename"), address}});
    }

    void fileHandler(Exchange& ex) {
        const ReceivedPart* action = requirePart(ex, "action", false);
        const ReceivedPart* serverPath = action ? requirePart(ex, "serverPath", false) : nullptr;
        const ReceivedPart* fileName = serverPath ? requirePart(ex, "fileName", false) : nullptr;
        // The four parts are checked in this order, and only the first one missing is reported.
        const ReceivedPart* file = fileName ? requirePart(ex, "Filedata", true) : nullptr;
        if (!file)
            return;
        if (action->content != "upload")
            return ex.fail(400, QStringLiteral("Unknown action"));
        // An empty serverPath stores straight under kDocsFolder.
        const auto folder = plainRelativePath(QString::fromUtf8(serverPath->content));
        const QString name = QString::fromUtf8(fileName->content);
        if (!folder || !isPlainName(name))
            return ex.fail(400, QStringLiteral("Bad server path or file name"));
        // For example, serverPath "store/42" and fileName "letter.html" give
        // kDocsFolder/store/42/letter.html.
        const QString relative = kDocsFolder + u'/' + (folder->isEmpty() ? name : *folder + u'/' + name);
        const ReceivedPart* backup = findPart(ex.parts, QStringLiteral("backupFile"));
        const QString target = QDir(www_).filePath(relative);
        if (backup && backup->content == "1" && QFileInfo::exists(target)) {
            // The old backup is removed first because QFile::rename does not replace an existing
            // target.
            QFile::remove(target + QStringLiteral(".bak"));
            QFile::rename(target, target + QStringLiteral(".bak"));
        }
        if (!store(ex, relative, file->content))
            return;
        // File the page in the patient's document list when the folder is a patient's store.
        const QStringList segments = folder->split(u'/');
        // Only folders of the form store/ID/... are filed under patient ID. A database error is
        // logged but does not fail an upload that has already been stored.
        if (db_ && segments.size() >= 2 && segments.at(0) == u"store") {
            try {
                db_->query(kStoreDocumentSql, {segments.at(1), name, relative});
            } catch (const std::exception& error) {
                ex.log.insert(QStringLiteral("dbError"), QString::fromUtf8(error.what()));
            }
        }
        ex.reply(200, "OK", "text/plain");
    }

    // A new data folder starts with the installed web root (the images of the seeded
    // templates), and every image folder gets the list file the image manager reads first.
    void prepareWebRoot() {
        // The seed folder is found relative to the folder of the real executable, as resolved
        // through /proc/self/exe.
        const QString seed = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                             QStringLiteral("/../share/orivex-practice-sim/webroot");
        // The seed is copied only into an empty web root, so data already in the folder is never
        // overwritten.
        if (QDir(www_).isEmpty() && QFileInfo(seed).isDir())
            copyTree(QDir(seed), QDir(www_));
        const QDir images(QDir(www_).filePath(kImagesFolder));
        for (const QString& folder : images.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(images.filePath(folder));
            if (dir.exists(kImageList))
                continue;
            // The list starts empty, and each file already in the folder is added in name order;
            // the list file itself does not exist yet, so it is never added.
            QByteArray list = "[internal]\r\ncount=0\r\n[external]\r\ncount=0\r\n";
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                list = imageListWithInternal(list, name);
            QFile file(dir.filePath(kImageList));
            // Throwing here aborts construction, and runServe exits with 1.
            if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size())
                throw std::runtime_error("cannot write " + file.fileName().toStdString());
        }
    }

    // Recursive. QFile::copy fails when the target exists, which prepareWebRoot avoids by copying
    // only into an empty root.
    static void copyTree(const QDir& from, const QDir& to) {
        QDir().mkpath(to.path());
        for (const QFileInfo& entry : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                copyTree(QDir(entry.filePath()), QDir(to.filePath(entry.fileName())));
            else if (!QFile::copy(entry.filePath(), to.filePath(entry.fileName())))
                throw std::runtime_error("cannot copy " + entry.filePath().toStdString());
        }
    }

    QString newImageFolder() {
        // Named by local time to the second. A second folder in the same second becomes the stem
        // plus _2, then _3, and so on.
        const QString stem =
            QStringLiteral("img") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString folder = stem;
        for (int n = 2; QFileInfo::exists(QDir(www_).filePath(kImagesFolder + u'/' + folder)); ++n)
            folder = stem + u'_' + QString::number(n);
        return folder;
    }

    // Image names become parts of web addresses: keep them to letters, digits, ".", "-", "_".
    static QString safeFileName(const QString& name) {
        // Only the part after the last "/" is kept. "my photo.png" becomes "my_photo.png", ".png"
        // becomes "image.png", and an empty name becomes "image".
        QString safe = name.section(u'/', -1);
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
        safe.replace(unsafe, QStringLiteral("_"));
        if (safe.isEmpty() || safe.startsWith(u'.'))
            safe.prepend(QStringLiteral("image"));
        return safe;
    }

    static QString freeName(const QDir& dir, const QString& name) {
        const QFileInfo info(name);
        QString candidate = name;
        // "logo.png" taken gives "logo_2.png", then "logo_3.png". The suffix starts at the first
        // dot, so "a.tar.gz" gives "a_2.tar.gz". A name equal to the list file's becomes
        // "imglist_2.txt".
        for (int n = 2; dir.exists(candidate) || candidate == kImageList; ++n) {
            candidate =
                info.completeSuffix().isEmpty()
                    ? QStringLiteral("%1_%2").arg(info.baseName()).arg(n)
                    : QStringLiteral("%1_%2.%3").arg(info.baseName()).arg(n).arg(info.completeSuffix());
        }
        return candidate;
    }

    ServeOptions options_;
    QString www_;
    QString logPath_;
    int logFd_ = -1;
    std::unique_ptr<SimDatabase> db_;
    std::mutex mutex_;
    std::mutex logMutex_;
    std::mutex controlMutex_;
    std::map<QString, Failure> failures_;
    // Atomic because cookies are issued after mutex_ is released.
    std::atomic<int> sessions_ = 0;
};

std::optional<ServeOptions> parseOptions(int argc, char** argv) {
    ServeOptions options;
    // Starts at 1, because argv[0] is the subcommand name passed on by main.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= argc)
                return std::nullopt;
            return QString::fromLocal8Bit(argv[++i]);
        };
        std::optional<QString> v;
        if (arg == "--https") {
            options.https = true;
            continue;
        }
        if (arg == "--old-tls") {
            options.oldTls = true;
            continue;
        }
        // Every option other than the two flags needs a value; a missing value or an unknown
        // option rejects the whole command line.
        if (!(v = value()))
            return std::nullopt;
        // A value that is not a number becomes 0, which means any free port.
        if (arg == "--port")
            options.port = v->toInt();
        else if (arg == "--host")
            options.host = *v;
        else if (arg == "--data")
            options.dataDir = *v;
        else if (arg == "--cert")
            options.certFile = *v;
        else if (arg == "--key")
            options.keyFile = *v;
        else if (arg == "--db")
            options.conninfo = v->toStdString();
        else if (arg == "--port-file")
            options.portFile = *v;
        else if (arg == "--fail" && v->contains(u'='))
            options.failures.append({v->section(u'=', 0, -2), v->section(u'=', -1).toInt()});
        else
            return std::nullopt;
    }
    // Requires a port and a data folder, a certificate and a key for HTTPS, and HTTPS whenever old
    // TLS is asked for.
    if (options.port < 0 || options.dataDir.isEmpty() ||
        (options.https && (options.certFile.isEmpty() || options.keyFile.isEmpty())) ||
        (options.oldTls && !options.https))
        return std::nullopt;
    return options;
}

std::unique_ptr<httplib::Server> makeHttpServer(const ServeOptions& options) {
    if (!options.https)
        return std::make_unique<httplib::Server>();
    const std::string cert = QFile::encodeName(options.certFile).toStdString();
    const std::string key = QFile::encodeName(options.keyFile).toStdString();
    const bool old = options.oldTls;
    // A callback that returns false leaves the server invalid, which runServe checks with
    // is_valid.
    return std::make_unique<httplib::SSLServer>([cert, key, old](SSL_CTX& ctx) {
        if (old) {
            // The old versions' handshake hashes are below every security level but the lowest.
            SSL_CTX_set_security_level(&ctx, 0);
            // Old mode allows TLS 1.0 and 1.1 only. Otherwise the minimum is TLS 1.2 and no
            // maximum is set.
            if (SSL_CTX_set_min_proto_version(&ctx, TLS1_VERSION) != 1 ||
                SSL_CTX_set_max_proto_version(&ctx, TLS1_1_VERSION) != 1)
                return false;
        } else if (SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) != 1) {
            return false;
        }
        return SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) == 1;
    });
}

// Routes every request of the library's server to the stand-in's handlers.
void registerHandlers(httplib::Server& server, PracticeServer& practice) {
    // The library parses multipart bodies itself and drops each part's
    // Content-Transfer-Encoding, which the log must show. Before routing, the request's
    // multipart type is set aside so the handler receives the raw body; the request
    // object is the library's own, not a constant, so changing it is sound.
    server.set_pre_routing_handler([](const httplib::Request& constReq, httplib::Response&) {
        auto& req = const_cast<httplib::Request&>(constReq);
        const std::string type = req.get_header_value("Content-Type");
        if (QByteArray::fromStdString(type).trimmed().toLower().startsWith("multipart/")) {
            // The old header is erased first so the request carries exactly one Content-Type.
            req.headers.erase("Content-Type");
            req.set_header("Content-Type", "application/octet-stream");
            req.set_header(kOriginalContentType, type);
        }
        // Unhandled lets the library go on to route the request normally.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A raw pointer: the PracticeServer must outlive the library's server.
    PracticeServer* handlers = &practice;
    server.Get(".*", [handlers](const httplib::Request& req, httplib::Response& res) {
        handlers->handleGet(req, res);
    });
    // With a content reader, the library leaves reading the body to handlePost.
    server.Post(".*",
                [handlers](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { handlers->handlePost(req, res, reader); });
    const auto other = [handlers](const httplib::Request& req, httplib::Response& res) {
        handlers->handleOther(req, res);
    };
    server.Put(".*", other);
    server.Delete(".*", other);
    server.Patch(".*", other);
    server.Options(".*", other);
}

} // namespace

// Port 0 only satisfies the option defaults; nothing here binds a port. The caller must keep the
// returned pointer for as long as the server handles requests, since the handlers hold the object
// only by raw pointer.
std::shared_ptr<void> installPracticeHandlers(httplib::Server& server, const QString& dataDir) {
    ServeOptions options;
    options.port = 0;
    options.dataDir = dataDir;
    options.maxDelayMs = 0;
    auto practice = std::make_shared<PracticeServer>(options);
    registerHandlers(server, *practice);
    return practice;
}

int runServe(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        // Declared before the server, so it is destroyed after it and outlives every handler call.
        PracticeServer practice(*options);
        auto server = makeHttpServer(*options);
        if (!server->is_valid()) {
            std::cerr << "practice-sim: cannot load the certificate or key\n";
            return 1;
        }
        registerHandlers(*server, practice);
        const std::string host = options->host.toStdString();
        // Port 0 binds any free port and returns it, or a value of 0 or less on failure; a fixed
        // port is bound in the following check.
        const int port = options->port == 0 ? server->bind_to_any_port(host) : options->port;
        if (port <= 0 || (options->port != 0 && !server->bind_to_port(host, port))) {
            std::cerr << "practice-sim: cannot listen on " << host << ":" << options->port << "\n";
            return 1;
        }
        // Written after binding and before listening, through QSaveFile, so a process waiting for
        // the file reads a complete port number that already accepts connections.
        if (!options->portFile.isEmpty()) {
            QSaveFile file(options->portFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 ||
                !file.commit()) {
                std::cerr << "practice-sim: cannot write " << options->portFile.toStdString() << "\n";
                return 1;
            }
        }
        std::cerr << "practice-sim: " << (options->https ? "https" : "http") << " on " << host << ":" << port
                  << ", data in " << options->dataDir.toStdString() << "\n";
        // Blocks until the server stops.
        return server->listen_after_bind() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "practice-sim: " << error.what() << "\n";
        return 1;
    }
}
