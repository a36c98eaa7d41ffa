// What a web view of the suite may fetch: the practice server as configured, local content,
// nothing else.
#include "platform/requestpolicy.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Case {
    const char* server;
    const char* request;
    bool allowed;
};

const Case kCases[] = {
    {"http://127.0.0.1:8282", "http://127.0.0.1:8282/orivex_docs/mailing_images/a/logo.png", true},
    {"http://127.0.0.1:8282", "HTTP://127.0.0.1:8282/x.css", true},
    {"http://Practice.Example:8282", "http://practice.example:8282/x", true},
    // Another port, scheme or host is another server.
    {"http://127.0.0.1:8282", "http://127.0.0.1:9999/x", false},
    {"http://127.0.0.1:8282", "https://127.0.0.1:8282/x", false},
    {"http://127.0.0.1:8282", "http://127.0.0.2:8282/x", false},
    {"http://127.0.0.1:8282", "http://127.0.0.1.evil.example:8282/x", false},
    {"http://127.0.0.1:8282", "http://127.0.0.1:8282@evil.example/x", false},
    // A port left out is the scheme's own.
    {"https://practice.example", "https://practice.example:443/card.html", true},
    {"https://practice.example", "https://practice.example:8443/card.html", false},
    {"http://practice.example", "http://practice.example:80/x", true},
    // Local content, whatever the server.
    {"http://127.0.0.1:8282", "data:image/png;base64,iVBORw0KGgo=", true},
    {"http://127.0.0.1:8282", "blob:http://127.0.0.1:8282/2b1e8f2c", true},
    {"http://127.0.0.1:8282", "about:blank", true},
    // Every other scheme is refused, on the server's host too.
    {"http://127.0.0.1:8282", "file:///etc/passwd", false},
    {"http://127.0.0.1:8282", "ws://127.0.0.1:8282/socket", false},
    {"http://127.0.0.1:8282", "ftp://127.0.0.1:8282/x", false},
    {"http://127.0.0.1:8282", "about:settings", false},
    // A settings value that is no address allows nothing but local content.
    {"no server", "http://127.0.0.1:8282/x", false},
    {"", "http://127.0.0.1:8282/x", false},
};

class RequestPolicyTable : public ::testing::TestWithParam<Case> {};

TEST_P(RequestPolicyTable, AllowsOnlyThePracticeServerAndLocalContent) {
    const Case& c = GetParam();
    setPracticeWebServer(QUrl(QString::fromUtf8(c.server)));
    EXPECT_EQ(webRequestPolicy().allows(QUrl(QString::fromUtf8(c.request))), c.allowed)
        << c.server << " / " << c.request;
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestPolicyTable, ::testing::ValuesIn(kCases));

TEST(RequestPolicy, TellsTheHostWithItsPortAndOnlyThroughTheProgramsHandler) {
    EXPECT_EQ(refusedHostOf(QUrl(QStringLiteral("http://cdn.example/a.css"))), u"cdn.example");
    EXPECT_EQ(refusedHostOf(QUrl(QStringLiteral("http://127.0.0.2:8080/a.css"))), u"127.0.0.2:8080");
    EXPECT_EQ(refusedHostOf(QUrl(QStringLiteral("file:///etc/passwd"))), u"file:");

    setRefusedRequestHandler({});
    webRequestPolicy().refused(QStringLiteral("cdn.example")); // nobody to tell: nothing happens
    QString told;
    setRefusedRequestHandler([&told](const QString& hosts) { told = hosts; });
    webRequestPolicy().refused(QStringLiteral("cdn.example, 127.0.0.2:8080"));
    EXPECT_EQ(told, u"cdn.example, 127.0.0.2:8080");
    setRefusedRequestHandler({});
}

} // namespace
