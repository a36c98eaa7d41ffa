/*
 * Implements the suite's synchronous HTTP client on libcurl. Each CurlClient configures one reused
 * easy handle once; get and postMultipart set the method, and perform runs the transfer, gathers
 * body and status line through static callbacks into reply_, and turns failures into
 * HttpConnectionError or HttpStatusError. For verified https, onConnected judges the peer chain
 * after the handshake and aborts on refusal; perform then rethrows it through confirmRefused and
 * retries once when the certificate becomes trusted. A process-wide factory hands out clients and
 * can be replaced by FakeHttp, which records requests. serverCertificate makes a bare handshake to
 * report a host's certificate and the policy's decision.
 */
#include "platform/http.h"

#include "platform/tlstrust.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <optional>

namespace platform {

namespace {

// Compared case-insensitively with a part's transferEncoding to decide whether addPart encodes the
// bytes itself.
const QByteArray kQuotedPrintable = QByteArrayLiteral("quoted-printable");

void initCurlOnce() {
    static std::once_flag once;
    // curl_global_init must run before handles are used and is not itself thread-safe; call_once
    // runs it exactly once even when clients are made from several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes libcurl's URL parser refuses (blanks, controls, non-ASCII) are percent-encoded;
// everything else, reserved characters and existing escapes included, goes out as given.
QByteArray wireUrl(const QString& url) {
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: a blank (0x20) becomes "%20", "é" (UTF-8 C3 A9) becomes "%C3%A9", and a tab
        // gives "9" from number(), padded by rightJustified to "%09".
        if (byte <= 0x20 || byte >= 0x7f)
            out += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

// Throws HttpConnectionError so an unreadable file part fails like any other request that got no
// reply.
void openPartFile(QFile& file, const FormPart& part) {
    file.setFileName(part.sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpConnectionError(
            QStringLiteral("Cannot open file \"%1\": %2").arg(part.sourcePath, file.errorString()));
}

// Loads the whole file into memory; used for quoted-printable parts, which must be encoded before
// sending, and by FakeHttpClient to record the bytes.
QByteArray readPartFile(const FormPart& part) {
    QFile file;
    openPartFile(file, part);
    return file.readAll();
}

struct CurlSlist {
    curl_slist* list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void append(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

struct MimeBody {
    curl_mime* mime = nullptr;
    ~MimeBody() { curl_mime_free(mime); }
};

// The chain the peer of the handle's connection presented (leaf first), read from the TLS
// connection itself, so that a reused connection has it too.
QList<QByteArray> connectionChain(CURL* handle) {
    QList<QByteArray> chain;
    curl_tlssessioninfo* session = nullptr;
    // Only the OpenSSL backend puts an SSL* in internals; any other backend, or a plain http
    // connection, yields an empty chain, which callers treat as a certificate that could not be
    // read.
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return chain;
    // A client's peer chain starts with the peer's own certificate.
    STACK_OF(X509)* presented = SSL_get_peer_cert_chain(static_cast<SSL*>(session->internals));
    for (int i = 0; presented && i < sk_X509_num(presented); ++i) {
        unsigned char* der = nullptr;
        // With der null, i2d_X509 allocates the DER buffer itself, hence the OPENSSL_free; a
        // certificate that fails to encode is skipped.
        const int size = i2d_X509(sk_X509_value(presented, i), &der);
        if (size > 0)
            chain.append(QByteArray(reinterpret_cast<const char*>(der), size));
        OPENSSL_free(der);
    }
    return chain;
}

// One handshake with host:port, at TLS 1.2 or newer, nothing verified and nothing sent; the
// presented chain, or an HttpConnectionError with the transfer library's reason.
QList<QByteArray> handshakeChain(const QString& host, int port, int boundMs) {
    CURL* handle = curl_easy_init();
    if (!handle)
        throw HttpConnectionError(QStringLiteral("The HTTP client could not be created"));
    // Frees the handle on every path out, including the throw below.
    struct Cleanup {
        CURL* handle;
        ~Cleanup() { curl_easy_cleanup(handle); }
    } cleanup{handle};
    // Zeroed so that an empty first byte after the transfer means libcurl wrote no reason, and
    // curl_easy_strerror is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(host);
    address.setPort(port);
    address.setPath(QStringLiteral("/"));
    const QByteArray url = address.toEncoded();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its time-outs, which a multithreaded program cannot
    // tolerate.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy turns off any proxy taken from the environment, so the handshake is with the
    // host itself.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(boundMs));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(boundMs));
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The suite's verifier judges the chain (tlstrust.h), as for every other client.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    // The chain is read once the handshake is made, and the request given up before it is sent.
    struct Reader {
        CURL* handle;
        QList<QByteArray> chain;
        static int read(void* self, char*, char*, int, int) {
            auto* reader = static_cast<Reader*>(self);
            reader->chain = connectionChain(reader->handle);
            // Aborting here makes curl_easy_perform report an abort even after a good handshake,
            // so success is judged by whether a chain was captured, not by code.
            return CURL_PREREQFUNC_ABORT;
        }
    } reader{handle, {}};
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &Reader::read);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &reader);
    const CURLcode code = curl_easy_perform(handle);
    const QList<QByteArray>& chain = reader.chain;
    // Empty means no connection, no handshake, or an unreadable chain.
    if (chain.isEmpty())
        throw HttpConnectionError(QStringLiteral("No TLS connection with %1 port %2: %3")
                                      .arg(host)
                                      .arg(port)
                                      .arg(errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                                          : QString::fromUtf8(curl_easy_strerror(code))));
    return chain;
}

// Keeps per-request state (reply_, host_, port_, refusal_) in members shared with the static
// callbacks, so one object runs one request at a time.
class CurlClient final : public HttpClient {
public:
    explicit CurlClient(HttpOptions options) : options_(std::move(options)) {
        initCurlOnce();
        handle_ = curl_easy_init();
        if (!handle_)
            throw HttpConnectionError(QStringLiteral("The HTTP client could not be created"));
        configure();
    }
    ~CurlClient() override { curl_easy_cleanup(handle_); }

    HttpReply get(const QString& url) override {
        // The handle is reused, so the method is set back to GET explicitly.
        curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
        return perform(url);
    }

    HttpReply postMultipart(const QString& url, const QList<FormPart>& parts) override {
        MimeBody body;
        // Ties the MIME structure to this handle; MimeBody frees it when postMultipart returns.
        body.mime = curl_mime_init(handle_);
        for (const FormPart& part : parts)
            addPart(body.mime, part);
        curl_easy_setopt(handle_, CURLOPT_MIMEPOST, body.mime);
        // Declared after body, so it is destroyed first and clears the handle's pointer before the
        // MIME structure is freed; no later transfer can reach freed memory.
        struct Detach {
            CURL* handle;
            ~Detach() { curl_easy_setopt(handle, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr)); }
        } detach{handle_};
        return perform(url);
    }

private:
    void configure() {
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        // The cookie engine with no file: cookies live as long as this client.
        curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
        // libcurl writes reasons into this member for the handle's whole life, so it must outlive
        // the handle, as a member does.
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, options_.userAgent.constData());
        // The practice server is reached directly; a proxy named in the environment is not used.
        curl_easy_setopt(handle_, CURLOPT_PROXY, "");
        if (!options_.accept.isEmpty())
            headers_.append("Accept: " + options_.accept);
        // Bodies go out at once, without waiting for a 100 Continue.
        headers_.append("Expect:");
        // The handle keeps pointing at headers_.list, which therefore stays alive as a member.
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_.list);

        curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeoutMs));
        // Together with the next option: below 1 byte per second for LOW_SPEED_TIME seconds aborts
        // the transfer. stallTimeoutMs is cut to whole seconds with at least one: 30000 gives 30,
        // 500 gives 0 and so 1.
        curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(options_.stallTimeoutMs / 1000)));

        switch (options_.tls) {
        case TlsMode::PlainOnly:
            // Restricting libcurl to http makes any https address fail as a connection error.
            curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http");
            break;
        case TlsMode::Verified:
            curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
            // 1.2 at least, and whatever newer both sides speak.
            curl_easy_setopt(handle_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            // The suite's verifier and pins judge every request's connection (onConnected),
            // after its handshake and before anything is sent; the library's own check would
            // be a second notion of "trusted by the system".
            curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 0L);
            // Only the data pointer is set here; transfer() installs or removes the callback per
            // request, since an http address under Verified needs no judgement.
            curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this);
            break;
        }

        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlClient::onBody);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlClient::onHeader);
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
        // Progress reporting costs a callback per tick, so it is switched on only when someone
        // listens or may cancel.
        if (options_.uploadProgress || options_.cancelled) {
            curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlClient::onProgress);
            curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
        }
    }

    void addPart(curl_mime* mime, const FormPart& part) {
        curl_mimepart* mimePart = curl_mime_addpart(mime);
        curl_mime_name(mimePart, part.name.constData());
        // Quoted-printable parts are always sent from memory, even with a sourcePath, because
        // their bytes must be encoded first.
        const bool quoted = part.transferEncoding.compare(kQuotedPrintable, Qt::CaseInsensitive) == 0;
        if (!part.sourcePath.isEmpty() && !quoted) {
            // Fail before sending anything when the file cannot be read; libcurl reads it later.
            QFile probe;
            openPartFile(probe, part);
            curl_mime_filedata(mimePart, QFile::encodeName(part.sourcePath).constData());
        } else {
            const QByteArray bytes = part.sourcePath.isEmpty() ? part.data : readPartFile(part);
            // The encoding is done here rather than by libcurl's encoder so the body keeps a
            // known length and goes out without chunking.
            const QByteArray wire = quoted ? quotedPrintableEncode(bytes) : bytes;
            // libcurl copies the data passed here, so the local wire array may go away after this
            // call.
            curl_mime_data(mimePart, wire.constData(), static_cast<size_t>(wire.size()));
        }
        // Text parts have neither name nor path and get no filename; a streamed file without an
        // explicit name sends its path's last component.
        if (part.isFile()) {
            const QString name =
                part.fileName.isEmpty() ? QFileInfo(part.sourcePath).fileName() : part.fileName;
            curl_mime_filename(mimePart, name.toUtf8().constData());
        }
        if (!part.contentType.isEmpty())
            curl_mime_type(mimePart, part.contentType.constData());
        if (!part.transferEncoding.isEmpty()) {
            curl_slist* partHeaders = curl_slist_append(
                nullptr, QByteArray("Content-Transfer-Encoding: " + part.transferEncoding).constData());
            // The final 1 hands ownership of the list to the part, so it is freed with the MIME
            // structure, not here.
            curl_mime_headers(mimePart, partHeaders, 1);
        }
    }

    HttpReply perform(const QString& url) {
        const QByteArray wire = wireUrl(url);
        curl_easy_setopt(handle_, CURLOPT_URL, wire.constData());
        // The original text is parsed for scheme, host and port used by the trust judge, while
        // libcurl receives the escaped wire form.
        const QUrl parsed(url);
        const bool secure =
            options_.tls == TlsMode::Verified && parsed.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        host_ = parsed.host();
        // An https address without a port judges against 443.
        port_ = parsed.port(443);
        CURLcode code = transfer(secure);
        // A refusal aborts the transfer before anything is sent, so repeating the request is
        // harmless; it is repeated at most once.
        if (refusal_) {
            // Throws unless the user now trusts it (and it is pinned for them); then the
            // request is made again, judged again.
            confirmRefused(parsed.authority());
            code = transfer(secure);
            if (refusal_)
                confirmRefused(parsed.authority());
        }
        // libcurl's own reason, when it wrote one, is more specific than the generic text for the
        // code.
        if (code != CURLE_OK) {
            const QString detail = QString::fromUtf8(errorBuffer_).trimmed();
            throw HttpConnectionError(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code))
                                                       : detail);
        }
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        reply_.status = static_cast<int>(status);
        char* contentType = nullptr;
        // The pointer belongs to the handle and stays valid only until the next transfer, so it is
        // copied at once.
        curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &contentType);
        if (contentType)
            reply_.contentType = contentType;
        // Redirects are not followed, so a 3xx also ends up here as an error.
        if (status < 200 || status > 299) {
            // "HTTP/1.1 500 Internal Server Error": the reason follows the second blank.
            const QStringList words = reply_.statusLine.split(u' ');
            // Example: "HTTP/1.1 404 Not Found" splits into four words and gives the reason "Not
            // Found"; "HTTP/2 404" has two words and an empty reason.
            const QString reason = words.size() > 2 ? words.mid(2).join(u' ') : QString();
            const QString line = reply_.statusLine.isEmpty() ? QString::number(status) : reply_.statusLine;
            throw HttpStatusError(reply_.status, reason, line, reply_.body);
        }
        // Moving out empties reply_; transfer() resets it anyway before the next request.
        return std::move(reply_);
    }

    // The certificate the judge refused on the last transfer, or why it could not judge.
    struct Refusal {
        // The leaf certificate when the chain was read but not trusted; unset when nothing could
        // be read.
        std::optional<ServerCertificate> presented;
        // The message of an Error raised while judging; when set, it takes precedence over
        // presented.
        QString failure;
    };

    CURLcode transfer(bool secure) {
        reply_ = HttpReply();
        errorBuffer_[0] = '\0';
        refusal_.reset();
        // A null callback removes any one left from an earlier secure request.
        curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, secure ? &CurlClient::onConnected : nullptr);
        return curl_easy_perform(handle_);
    }

    void confirmRefused(const QString& authority) {
        // Precondition: a refusal was recorded by the transfer just made.
        const Refusal refusal = *refusal_;
        if (!refusal.failure.isEmpty())
            throw TlsTrustError(refusal.failure);
        if (!refusal.presented)
            throw TlsTrustError(
                QStringLiteral("The certificate of %1 could not be read, so nothing was sent.")
                    .arg(authority));
        // Returns only if the user now trusts the certificate; cancelled lets the caller stop
        // waiting for that answer.
        confirmCertificate(host_, port_, *refusal.presented, options_.cancelled);
    }

    // After the handshake (or on a reused connection), before the request goes out: the
    // policy's judgement of the connection's chain, asking nobody.
    static int onConnected(void* self, char*, char*, int, int) {
        auto* client = static_cast<CurlClient*>(self);
        Refusal refusal;
        try {
            // libcurl calls this for new and reused connections alike, so every request is judged,
            // not only the first on a connection.
            const QList<QByteArray> chain = connectionChain(client->handle_);
            if (!chain.isEmpty()) {
                const Trust trust = judgeChain(chain, client->host_, client->port_).trust;
                // Any other trust outcome is refused; an empty chain also falls through, leaving
                // both Refusal fields empty, which confirmRefused reports as unreadable.
                if (trust == Trust::System || trust == Trust::PinnedMachine || trust == Trust::PinnedUser)
                    return CURL_PREREQFUNC_OK;
                refusal.presented = describeCertificate(chain.first());
            }
        } catch (const Error& error) {
            // Nothing may be thrown through the library: the reason is thrown after it returns.
            refusal.failure = error.message();
        }
        client->refusal_ = std::move(refusal);
        return CURL_PREREQFUNC_ABORT;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        // size is the element size and count the element count, so size*count is the chunk's byte
        // total; returning the full count tells libcurl the chunk was taken, and any other value
        // would abort the transfer.
        static_cast<CurlClient*>(self)->reply_.body.append(data, static_cast<qsizetype>(size * count));
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        const QByteArrayView line(data, static_cast<qsizetype>(size * count));
        // Every response (a 100 Continue, a proxy's answer) starts anew; the last one wins.
        if (line.startsWith("HTTP/"))
            static_cast<CurlClient*>(self)->reply_.statusLine = QString::fromLatin1(line.trimmed());
        return size * count;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
        const HttpOptions& options = static_cast<CurlClient*>(self)->options_;
        if (options.uploadProgress)
            options.uploadProgress(uploaded, uploadTotal);
        // A non-zero return makes libcurl abort the transfer, which perform then reports as an
        // HttpConnectionError.
        return options.cancelled && options.cancelled() ? 1 : 0;
    }

    HttpOptions options_;
    CURL* handle_ = nullptr;
    // The destructor body cleans up the handle before members are destroyed, so the handle never
    // outlives this list or errorBuffer_.
    CurlSlist headers_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    HttpReply reply_;
    QString host_;
    int port_ = 0;
    // Set by onConnected only when it aborts a transfer; empty means the last transfer was not
    // refused.
    std::optional<Refusal> refusal_;
};

class CurlFactory final : public HttpClientFactory {
public:
    std::unique_ptr<HttpClient> create(const HttpOptions& options) override {
        return std::make_unique<CurlClient>(options);
    }
};

std::unique_ptr<HttpClientFactory>& currentFactory() {
    // Empty until httpClientFactory first runs, or after a test passes null to
    // setHttpClientFactory.
    static std::unique_ptr<HttpClientFactory> factory;
    return factory;
}

} // namespace

QByteArray quotedPrintableEncode(QByteArrayView bytes) {
    constexpr int maxLine = 76;
    QByteArray out;
    int lineLength = 0;
    auto put = [&](const QByteArray& token) {
        // A soft break ("=" at the end of a line) keeps lines within the limit.
        if (lineLength + token.size() > maxLine - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += token;
        lineLength += static_cast<int>(token.size());
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Only a CR followed by LF is a hard break; a lone CR or LF is encoded as "=0D" or "=0A".
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        const bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r';
        // A blank or tab is literal except before a line end or at the end of the data, where it
        // becomes "=20" or "=09"; "=" itself always becomes "=3D".
        const bool literal =
            (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !atLineEnd);
        if (literal)
            put(QByteArray(1, static_cast<char>(byte)));
        else
            put('=' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0'));
    }
    return out;
}

QByteArray quotedPrintableDecode(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft break, "=" then CRLF or LF, is dropped with its line end.
        if (text.sliced(i + 1).startsWith("\r\n")) {
            i += 2;
        } else if (text.sliced(i + 1).startsWith("\n")) {
            i += 1;
        } else if (i + 2 < text.size()) {
            bool ok = false;
            const int value = text.sliced(i + 1, 2).toByteArray().toInt(&ok, 16);
            if (ok) {
                out += static_cast<char>(value);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

FormPart FormPart::text(const QByteArray& name, const QByteArray& value) {
    FormPart part;
    part.name = name;
    part.data = value;
    part.contentType = "text/plain";
    // Text values are always quoted-printable, so addPart encodes them from data.
    part.transferEncoding = kQuotedPrintable;
    return part;
}

FormPart FormPart::fileData(const QByteArray& name, const QByteArray& bytes, const QString& fileName,
                            const QByteArray& contentType, const QByteArray& transferEncoding) {
    FormPart part;
    part.name = name;
    part.data = bytes;
    part.fileName = fileName;
    part.contentType = contentType;
    part.transferEncoding = transferEncoding;
    return part;
}

FormPart FormPart::file(const QByteArray& name, const QString& path, const QByteArray& contentType,
                        const QString& fileName, const QByteArray& transferEncoding) {
    // Builds on fileData, so a streamed part differs from one in memory only by sourcePath.
    FormPart part = fileData(name, {}, fileName.isEmpty() ? QFileInfo(path).fileName() : fileName,
                             contentType, transferEncoding);
    part.sourcePath = path;
    return part;
}

HttpClientFactory& httpClientFactory() {
    auto& factory = currentFactory();
    // Created lazily, so a test may install its own factory before the first client is made.
    if (!factory)
        factory = makeCurlHttpClientFactory();
    return *factory;
}

void setHttpClientFactory(std::unique_ptr<HttpClientFactory> replacement) {
    currentFactory() = std::move(replacement);
}

std::unique_ptr<HttpClientFactory> makeCurlHttpClientFactory() {
    return std::make_unique<CurlFactory>();
}

ServerCertificateCheck serverCertificate(const QString& host, int port, int boundMs) {
    // No CurlClient may exist yet, so the global initialisation is done here too.
    initCurlOnce();
    const QList<QByteArray> chain = handshakeChain(host, port, boundMs);
    ServerCertificateCheck check;
    // handshakeChain throws rather than return an empty chain, so first() always has an element
    // here.
    check.certificate = describeCertificate(chain.first());
    check.decision = judgeChain(chain, host, port);
    check.problems = loadPins().problems;
    return check;
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpOptions& options) {
    return httpClientFactory().create(options);
}

class FakeHttpClient final : public HttpClient {
public:
    FakeHttpClient(FakeHttp& owner, HttpOptions options, int number)
        : owner_(owner), options_(std::move(options)), number_(number) {}

    HttpReply get(const QString& url) override { return owner_.answer({"GET", url, options_, {}, number_}); }

    HttpReply postMultipart(const QString& url, const QList<FormPart>& parts) override {
        // The caller's list is copied so reading files into data does not change it.
        QList<FormPart> recorded = parts;
        for (FormPart& part : recorded) {
            if (!part.sourcePath.isEmpty())
                part.data = readPartFile(part);
        }
        return owner_.answer({"POST", url, options_, recorded, number_});
    }

private:
    FakeHttp& owner_;
    HttpOptions options_;
    int number_;
};

std::unique_ptr<HttpClient> FakeHttp::create(const HttpOptions& options) {
    // The pre-increment numbers clients from 1, as Request::clientNumber documents.
    return std::make_unique<FakeHttpClient>(*this, options, ++clients_);
}

HttpReply FakeHttp::answer(Request request) {
    // Recorded before the responder runs, so a request is kept even when the responder throws; the
    // responder sees the stored copy.
    requests_.append(request);
    if (responder_)
        return responder_(requests_.last());
    HttpReply reply;
    reply.status = 200;
    reply.statusLine = QStringLiteral("HTTP/1.1 200 OK");
    return reply;
}

} // namespace platform
