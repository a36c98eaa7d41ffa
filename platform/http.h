#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// Request headers of the suite's form client, sent unless a caller sets others.
inline constexpr char kFormClientAccept[] = "text/html, */*";
inline constexpr char kFormClientUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
// The Accept text the upload clients send.
inline constexpr char kBrowserLikeAccept[] =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Any failure of an HTTP request; the text is what the user reads.
class HttpError : public Error {
public:
    using Error::Error;
};

// No reply came: refused or closed connection, unknown host, failed TLS handshake, time-out,
// unsupported scheme, unreadable file part. The text is the transfer library's own.
class HttpConnectionError : public HttpError {
public:
    using HttpError::HttpError;
};

// The server answered with a status outside 2xx. The text is the status line as received,
// e.g. "HTTP/1.1 500 Internal Server Error".
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int code, QString reason, const QString& statusLine, QByteArray body)
        : HttpError(statusLine), code_(code), reason_(std::move(reason)), body_(std::move(body)) {}
    int code() const { return code_; }
    // The reason phrase alone ("Internal Server Error"); may be empty.
    const QString& reason() const { return reason_; }
    const QByteArray& body() const { return body_; }

private:
    int code_;
    QString reason_;
    QByteArray body_;
};

struct HttpReply {
    int status = 0;
    QString statusLine; // "HTTP/1.1 200 OK"
    QByteArray contentType;
    QByteArray body;
};

// One part of a multipart/form-data body.
struct FormPart {
    QByteArray name;
    // Text parts carry their value here; file parts held in memory their bytes.
    QByteArray data;
    // File parts only: the file name sent in Content-Disposition. A part with a file name or
    // a sourcePath is a file part.
    QString fileName;
    // When set, the part's bytes are streamed from this file at send time (data is unused).
    QString sourcePath;
    // Empty for a file part: guessed from the file name's extension (image/png for ".png",
    // application/octet-stream when unknown). Empty for a text part: no Content-Type header.
    QByteArray contentType;
    // Sent as the part's Content-Transfer-Encoding header when not empty. "quoted-printable"
    // also encodes the value; any other value ("binary") leaves the bytes unchanged.
    QByteArray transferEncoding;

    bool isFile() const { return !fileName.isEmpty() || !sourcePath.isEmpty(); }

    // A form field: type "text/plain", transfer encoding "quoted-printable".
    static FormPart text(const QByteArray& name, const QByteArray& value);
    // A file streamed from disk; fileName defaults to the path's last component.
    static FormPart file(const QByteArray& name, const QString& path, const QByteArray& contentType,
                         const QString& fileName = {}, const QByteArray& transferEncoding = "binary");
    // A file held in memory.
    static FormPart fileData(const QByteArray& name, const QByteArray& bytes, const QString& fileName,
                             const QByteArray& contentType, const QByteArray& transferEncoding = "binary");
};

// Quoted-printable as in MIME (RFC 2045): lines of at most 76 characters, CRLF kept as hard breaks.
QByteArray quotedPrintableEncode(QByteArrayView bytes);
QByteArray quotedPrintableDecode(QByteArrayView text);

enum class TlsMode {
    // https at TLS 1.2 or newer under the suite's trust policy (tlstrust.h): the system's and
    // the machine's private authority's checks, else a certificate pinned for the host and port.
    Verified,
    PlainOnly, // no TLS at all: an https address fails with a connection error
};

struct HttpOptions {
    QByteArray accept = kFormClientAccept;
    QByteArray userAgent = kFormClientUserAgent;
    TlsMode tls = TlsMode::Verified;
    int connectTimeoutMs = 10'000;
    // A request with no progress for this long is abandoned; the whole request has totalTimeoutMs.
    int stallTimeoutMs = 30'000;
    int totalTimeoutMs = 300'000;
    // Called while a body is sent; cheap to leave unset.
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
    // Asked about once a second while a request runs (from the thread that runs it); true
    // abandons the request with an HttpConnectionError. Also gives up waiting for a person to
    // answer whether to trust a certificate.
    std::function<bool()> cancelled;
};

// A synchronous HTTP client. One object keeps its cookies for its life, so a program's
// long-lived client sends back what the server set; make a new one for a cookie-less request.
// Addresses are used as given (no encoding of their values). Statuses outside 2xx throw
// HttpStatusError, a missing reply HttpConnectionError; redirects are not followed.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpReply get(const QString& url) = 0;
    // POST of a multipart/form-data body with the parts in order.
    virtual HttpReply postMultipart(const QString& url, const QList<FormPart>& parts) = 0;
};

// Makes clients; the seam tests replace.
class HttpClientFactory {
public:
    virtual ~HttpClientFactory() = default;
    virtual std::unique_ptr<HttpClient> create(const HttpOptions& options) = 0;
};

// The process-wide factory: libcurl unless a test replaced it.
HttpClientFactory& httpClientFactory();
void setHttpClientFactory(std::unique_ptr<HttpClientFactory> replacement);
std::unique_ptr<HttpClientFactory> makeCurlHttpClientFactory();

// A client from the process-wide factory.
std::unique_ptr<HttpClient> makeHttpClient(const HttpOptions& options = {});

// Records every request and answers through a responder; for tests of the programs.
class FakeHttp final : public HttpClientFactory {
public:
    struct Request {
        QByteArray method; // "GET" or "POST"
        QString url;
        HttpOptions options;
        // File parts streamed from disk are read when the request is made, so the bytes
        // stay visible after the caller deleted the file.
        QList<FormPart> parts;
        int clientNumber = 0; // which created client sent it, from 1
    };
    // Returns the reply or throws an HttpError; the default answers 200 with an empty body.
    using Responder = std::function<HttpReply(const Request&)>;

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    const QList<Request>& requests() const { return requests_; }
    int clientsCreated() const { return clients_; }

    std::unique_ptr<HttpClient> create(const HttpOptions& options) override;

private:
    friend class FakeHttpClient;
    HttpReply answer(Request request);

    Responder responder_;
    QList<Request> requests_;
    int clients_ = 0;
};

} // namespace platform
