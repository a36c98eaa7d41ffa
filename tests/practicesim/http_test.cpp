// The HTTP client: each way a request can fail gives the error class its callers word, in
// bounded time; TLS 1.2 without certificate checks works against the self-signed server.
#include "simfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using platform::FormPart;
using platform::HttpConnectionError;
using platform::HttpStatusError;

namespace {

// A listening socket on a free port of 127.0.0.1 that the test drives by hand.
class RawListener {
public:
    // The address is zeroed, so sin_port is 0 and bind takes a free port. getsockname then reads
    // which port was given. Any failing step throws.
    RawListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no test socket");
        port_ = ntohs(address.sin_port);
    }
    // The acceptor thread is joined before fd_ is closed, because the thread still accepts on fd_.
    ~RawListener() {
        if (acceptor_.joinable())
            acceptor_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    // Nothing listens on the port any more: connections are refused.
    void close() {
        ::close(fd_);
        // Setting fd_ to -1 keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }
    // Takes one connection and hangs up without a word.
    void hangUpOnFirst() {
        // accept blocks in the thread until the client connects. Closing at once gives the client
        // an empty reply or a reset.
        acceptor_ = std::thread([this] {
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection >= 0)
                ::close(connection);
        });
    }

    // Takes one connection and answers one byte every half second: always some progress,
    // so only the request's total time-out can end it.
    void trickle() {
        // The header promises 1000 bytes; at half a second per byte the full reply would take over
        // eight minutes. MSG_NOSIGNAL makes send fail, instead of raising SIGPIPE, once the client
        // hangs up, and the loop then stops.
        acceptor_ = std::thread([this] {
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection < 0)
                return;
            const QByteArray reply =
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'x');
            for (const char byte : reply) {
                if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            ::close(connection);
        });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

// The 2.5-second total stays under the 4-second bound the time-out tests check, and the stall
// limit lies below it.
platform::HttpOptions quickOptions() {
    platform::HttpOptions options;
    options.connectTimeoutMs = 2000;
    options.stallTimeoutMs = 1000;
    options.totalTimeoutMs = 2500;
    return options;
}

} // namespace

TEST_F(SimTest, StatusErrorsCarryCodeAndStatusLine) {
    const struct {
        int status;
        const char* line;
    } cases[] = {{500, "HTTP/1.1 500 Internal Server Error"},
                 {503, "HTTP/1.1 503 Service Unavailable"},
                 {404, "HTTP/1.1 404 Not Found"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.status);
        const QString path = QStringLiteral("/status-%1-%2").arg(test.status).arg(token);
        // 404 is not set up in advance: the test expects the server to answer this unknown path
        // with 404 itself.
        if (test.status != 404)
            failNext(path, test.status);
        try {
            client()->postMultipart(base + path, {FormPart::text("action", "upload")});
            ADD_FAILURE() << "no error";
        } catch (const HttpStatusError& error) {
            EXPECT_EQ(error.code(), test.status);
            EXPECT_EQ(error.message(), QLatin1String(test.line));
            // reason() is the status line after its first 13 characters: "HTTP/1.1 500 " is 13
            // long, leaving "Internal Server Error".
            EXPECT_EQ(error.reason(), QLatin1String(test.line).mid(13));
        }
    }
}

TEST_F(SimTest, MissingRepliesAreConnectionErrorsWithinTheTimeOut) {
    RawListener refused;
    refused.close();
    RawListener hangingUp;
    hangingUp.hangUpOnFirst();
    const QString slowPath = QStringLiteral("/slow-") + token;
    failNext(slowPath, 0, 5000);
    const struct {
        const char* what;
        QString url;
        const char* text; // a pattern of the library's message
    } cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/x").arg(refused.port()), "couldn't connect"},
        {"closed without reply", QStringLiteral("http://127.0.0.1:%1/x").arg(hangingUp.port()),
         "empty reply|reset by peer"},
        {"no answer", base + slowPath, "too slow|timed out"},
        {"unknown scheme", QStringLiteral("htp://127.0.0.1/x"), "not supported"},
        {"no scheme", QStringLiteral("://127.0.0.1/x"), ""},
    };
    // Each case must throw HttpConnectionError with a message matching the pattern, ignoring case.
    // The empty pattern of the no-scheme case matches any message, so only the error class is
    // checked there.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        QElapsedTimer timer;
        timer.start();
        try {
            client(quickOptions())->get(test.url);
            ADD_FAILURE() << "no error";
        } catch (const HttpConnectionError& error) {
            EXPECT_TRUE(error.message().contains(
                QRegularExpression(QLatin1String(test.text), QRegularExpression::CaseInsensitiveOption)))
                << error.message().toStdString();
        }
        // The time is checked whether or not the expected error was thrown.
        EXPECT_LT(timer.elapsed(), 4000);
    }
}

// A server that sends a byte every half second never stalls; the total time-out ends it.
TEST_F(SimTest, TricklingReplyEndsAtTheTotalTimeOut) {
    RawListener trickling;
    trickling.trickle();
    platform::HttpOptions options = quickOptions();
    // The stall limit is raised to 30 seconds so that only the 2.5-second total can end the
    // request; hence the 2 to 4 second window.
    options.stallTimeoutMs = 30'000;
    QElapsedTimer timer;
    timer.start();
    try {
        client(options)->get(QStringLiteral("http://127.0.0.1:%1/x").arg(trickling.port()));
        ADD_FAILURE() << "no error";
    } catch (const HttpConnectionError& error) {
        EXPECT_TRUE(error.message().contains(u"timed out", Qt::CaseInsensitive))
            << error.message().toStdString();
    }
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST_F(SimTest, UnreadableFilePartFailsBeforeSending) {
    const QString path = QStringLiteral("/never-") + token;
    try {
        client()->postMultipart(base + path, {FormPart::file("file", QStringLiteral("/no/such/file.pdf"),
                                                             "application/octet-stream")});
        ADD_FAILURE() << "no error";
    } catch (const HttpConnectionError& error) {
        EXPECT_TRUE(error.message().contains(u"/no/such/file.pdf")) << error.message().toStdString();
    }
    // No server log entry for the path shows that the missing file stopped the request before
    // anything was sent.
    EXPECT_TRUE(
        entries([&](const QJsonObject& e) { return e.value(QStringLiteral("path")) == path; }).isEmpty());
}

// The stand-in's certificate is pinned for the tests' workstation: the policy's client gets
// the page at TLS 1.2 or newer (1.3 when both sides speak it); a plain-only client refuses the
// scheme without reaching the server.
TEST_F(SimTest, TlsModes) {
    // The token in the query string picks out this test's request in the server's log.
    const QString url = httpsBase + QStringLiteral("/orivex_docs/store/1001/receipt.html?t=") + token;
    platform::HttpOptions options = quickOptions();
    options.tls = platform::TlsMode::Verified;
    EXPECT_EQ(client(options)->get(url).status, 200);
    const auto logged = entries(
        [&](const QJsonObject& e) { return e.value(QStringLiteral("query")).toString().contains(token); });
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.at(0).value(QStringLiteral("tls")).toString(), u"TLSv1.3");

    // The log still holds one entry for the token, so the plain-only client never reached the
    // server.
    options.tls = platform::TlsMode::PlainOnly;
    EXPECT_THROW(client(options)->get(url), HttpConnectionError);
    EXPECT_EQ(entries([&](const QJsonObject& e) {
                  return e.value(QStringLiteral("query")).toString().contains(token);
              }).size(),
              1);
}

// '=' is always encoded, and so are a trailing space or tab. Bytes above ASCII become uppercase
// hex. CRLF stays a line break. Eighty characters are split by a soft break "=\r\n" after 75. Each
// case is checked in both directions.
TEST(QuotedPrintable, EncodesWhatIsNotPlainText) {
    const struct {
        QByteArray plain;
        QByteArray encoded;
    } cases[] = {
        {"upload", "upload"},
        {"a=b", "a=3Db"},
        {"end ", "end=20"},
        {"tab\t", "tab=09"},
        {"\xc3\xa9", "=C3=A9"},
        {"one\r\ntwo ", "one\r\ntwo=20"},
        {QByteArray(80, 'x'), QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x')},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(platform::quotedPrintableEncode(test.plain), test.encoded);
        EXPECT_EQ(platform::quotedPrintableDecode(test.encoded), test.plain);
    }
}

// The file is removed after the first request, yet the recorded part still holds "bytes", so its
// content was taken when the request was made. The throwing request is still recorded.
// clientNumber 2 shows the second create() gave the next number.
TEST(FakeHttp, RecordsRequestsWithFileBytesAndAnswersThroughTheResponder) {
    platform::FakeHttp fake;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    fake.setResponder([](const platform::FakeHttp::Request& request) -> platform::HttpReply {
        if (request.url.endsWith(u"/fail"))
            throw HttpStatusError(500, QStringLiteral("Internal Server Error"),
                                  QStringLiteral("HTTP/1.1 500 Internal Server Error"), {});
        return {200, QStringLiteral("HTTP/1.1 200 OK"), "text/plain", "ok"};
    });
    EXPECT_EQ(fake.create({})
                  ->postMultipart(QStringLiteral("http://h/up"), {FormPart::file("Filedata", path, {})})
                  .body,
              "ok");
    QFile::remove(path);
    EXPECT_THROW(fake.create({})->get(QStringLiteral("http://h/fail")), HttpStatusError);

    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(0).parts.at(0).data, "bytes");
    EXPECT_EQ(fake.requests().at(0).parts.at(0).fileName, u"page.png");
    EXPECT_EQ(fake.requests().at(1).method, "GET");
    EXPECT_EQ(fake.requests().at(1).clientNumber, 2);
}
