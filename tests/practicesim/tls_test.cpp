// The trust policy against the stand-in's HTTPS instances: the self-signed one the services pin
// machine-wide, the one whose certificate a test authority signed, and the one that offers only
// the old TLS versions (with the pinned certificate).
#include "simfixture.h"

#include "platform/dialogs.h"
#include "platform/tlstrust.h"

#include "testenv.h"
#include "trustanswers.h"

#include <QFile>

namespace {

using platform::Trust;

class TlsTrustTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ORIVEX_REQUIRE_SERVICE(https, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
        ORIVEX_REQUIRE_SERVICE(ca, "ORIVEX_WEB_HTTPS_CA_PORT",
                               "the stand-in practice web server (HTTPS, authority)");
        ORIVEX_REQUIRE_SERVICE(authority, "ORIVEX_WEB_TEST_AUTHORITY", "the stand-in's test authority");
        httpsPort = https.toInt();
        caPort = ca.toInt();
        authorityFile = authority;
    }
    void answer(const QStringList& answers) { script.answer(answers); }
    QStringList asked() const { return script.asked(); }
    QString url(int port) const {
        return u"https://127.0.0.1:%1/orivex_docs/store/1001/receipt.html?t=%2"_qs.arg(port).arg(token);
    }
    // The refusal's text, or empty when the page came.
    QString fetch(int port) {
        platform::HttpOptions options;
        options.totalTimeoutMs = 10'000;
        try {
            client(options)->get(url(port));
        } catch (const platform::TlsTrustError& error) {
            return error.message();
        }
        return {};
    }
    static Trust trustOf(int port) {
        return platform::serverCertificate(u"127.0.0.1"_qs, port, 5000).decision.trust;
    }
    int served() const {
        return static_cast<int>(entries([&](const QJsonObject& e) {
                                    return e.value(u"query"_qs).toString().contains(token);
                                }).size());
    }

    testenv::TrustAnswers script;
    int httpsPort = 0;
    int caPort = 0;
    QString authorityFile;
};

// The check mode's view of the server agrees with openssl's fingerprint in the services' pins.
TEST_F(TlsTrustTest, ServerCertificateIsReadAndJudged) {
    const QStringList machinePins = testenv::fileLines(
        qEnvironmentVariable("ORIVEX_MACHINE_CONFIG_DIR") + u"/pins"_qs, testenv::LineEnd::Any);
    ASSERT_EQ(machinePins.size(), 3); // a comment and the pins of two instances
    const QString pinned = machinePins.at(1).section(u' ', 1);
    auto check = platform::serverCertificate(u"127.0.0.1"_qs, httpsPort, 5000);
    EXPECT_EQ(check.certificate.fingerprint, pinned);
    EXPECT_EQ(check.decision.trust, Trust::PinnedMachine);
    EXPECT_TRUE(check.certificate.subject.contains(u"127.0.0.1"_qs))
        << check.certificate.subject.toStdString();
    EXPECT_GT(check.certificate.validTo, QDateTime::currentDateTimeUtc());

    testenv::TrustSandbox sandbox;
    EXPECT_EQ(trustOf(httpsPort), Trust::Unknown);
    EXPECT_EQ(trustOf(caPort), Trust::Unknown);
    sandbox.writeMachineSettings({u"[tls]"_qs, u"authority="_qs + authorityFile});
    EXPECT_EQ(trustOf(caPort), Trust::System);
    EXPECT_THROW(platform::serverCertificate(u"127.0.0.1"_qs, base.section(u':', -1).toInt(), 2000),
                 platform::HttpConnectionError); // no TLS there
    EXPECT_EQ(served(), 0);
}

// A first request asks and pins; No sends nothing; an unattended run refuses with the message.
TEST_F(TlsTrustTest, UnknownCertificateIsAskedAboutOnlyWhereAPersonIs) {
    testenv::TrustSandbox sandbox;
    const QString fingerprint =
        platform::serverCertificate(u"127.0.0.1"_qs, httpsPort, 5000).certificate.fingerprint;
    const QString where = u"127.0.0.1:%1"_qs.arg(httpsPort);

    answer({u"Yes"_qs});
    QString text = fetch(httpsPort);
    EXPECT_TRUE(text.contains(where) && text.contains(fingerprint) &&
                text.contains(u'"' + where + u' ' + fingerprint + u'"'))
        << text.toStdString();
    EXPECT_TRUE(asked().isEmpty());

    platform::setTrustPromptsAllowed(true);
    answer({u"No"_qs});
    EXPECT_TRUE(fetch(httpsPort).contains(u"was not trusted"_qs));
    EXPECT_EQ(served(), 0);
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());

    answer({u"Yes"_qs});
    EXPECT_EQ(fetch(httpsPort), QString());
    EXPECT_EQ(served(), 1);
    ASSERT_EQ(asked().size(), 2);
    EXPECT_TRUE(asked().at(1).contains(where) && asked().at(1).contains(fingerprint))
        << asked().at(1).toStdString();
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().contains(where + u' ' + fingerprint));
    EXPECT_EQ(fetch(httpsPort), QString());
    EXPECT_EQ(asked().size(), 2);
    EXPECT_EQ(trustOf(httpsPort), Trust::PinnedUser);
}

// Another certificate on a pinned address: the pin says the server had another one.
TEST_F(TlsTrustTest, PinnedAddressWithAnotherCertificateIsRefused) {
    testenv::TrustSandbox sandbox;
    const QString other = platform::formatFingerprint(QByteArray(32, '\x5a'));
    sandbox.writeMachinePins({u"127.0.0.1:%1 %2"_qs.arg(httpsPort).arg(other)});
    platform::setTrustPromptsAllowed(true);
    answer({u"Yes"_qs});
    const QString text = fetch(httpsPort);
    EXPECT_TRUE(text.contains(u"Pinned: "_qs + other)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Presented: "_qs)) << text.toStdString();
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(served(), 0);
}

// The machine's private authority: its certificates are trusted with no pin, by the HTTP client
// and by the web views' judge; without the setting the same server is unknown.
TEST_F(TlsTrustTest, CertificateOfTheNamedAuthorityIsAccepted) {
    testenv::TrustSandbox sandbox;
    const QByteArray der = platform::serverCertificate(u"127.0.0.1"_qs, caPort, 5000).certificate.der;
    const auto judge = platform::webCertificateJudge();
    const QUrl page(url(caPort));
    EXPECT_TRUE(fetch(caPort).contains(u"neither trusted nor pinned"_qs));
    EXPECT_TRUE(judge(page, {der}).contains(u"neither trusted nor pinned"_qs));

    sandbox.writeMachineSettings({u"[tls]"_qs, u"authority="_qs + authorityFile});
    EXPECT_EQ(fetch(caPort), QString());
    EXPECT_EQ(served(), 1);
    EXPECT_EQ(judge(page, {der}), QString());
    // The authority vouches for 127.0.0.1 only.
    EXPECT_FALSE(judge(QUrl(u"https://localhost:%1/"_qs.arg(caPort)), {der}).isEmpty());
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());
}

// The authority named in orivex.conf is taken away while a program runs: its next request,
// on the same client and connection, is judged without it (and reads nothing freed).
TEST_F(TlsTrustTest, AuthorityRemovedWhileRunningIsNoLongerTrusted) {
    testenv::TrustSandbox sandbox;
    sandbox.writeMachineSettings({u"[tls]"_qs, u"authority="_qs + authorityFile});
    platform::HttpOptions options;
    options.totalTimeoutMs = 10'000;
    const auto running = client(options);
    EXPECT_EQ(running->get(url(caPort)).status, 200);
    sandbox.writeMachineSettings({u"[tls]"_qs});
    try {
        running->get(url(caPort));
        ADD_FAILURE() << "sent under an authority no longer named";
    } catch (const platform::TlsTrustError& error) {
        EXPECT_TRUE(error.message().contains(u"neither trusted nor pinned"_qs))
            << error.message().toStdString();
    }
    EXPECT_EQ(served(), 1);
}

// An upload as the scanner sends it: the user's own pin of the certificate counts until the IT
// person pins another for the address; then nothing is sent and nobody is asked.
TEST_F(TlsTrustTest, MachinePinVoidsTheUsersPinForUploads) {
    testenv::TrustSandbox sandbox;
    const QString fingerprint =
        platform::serverCertificate(u"127.0.0.1"_qs, httpsPort, 5000).certificate.fingerprint;
    platform::addUserPin(u"127.0.0.1"_qs, httpsPort, fingerprint);
    platform::setTrustPromptsAllowed(true);
    answer({u"Yes"_qs});
    const QString upload =
        u"https://127.0.0.1:%1/php/documents/file_handler.php?t=%2"_qs.arg(httpsPort).arg(token);
    // The refusal's text, or empty when the server had the upload (whatever it answered).
    const auto send = [&] {
        platform::HttpOptions options;
        options.totalTimeoutMs = 10'000;
        try {
            client(options)->postMultipart(upload, {platform::FormPart::text("action", "upload")});
        } catch (const platform::TlsTrustError& error) {
            return error.message();
        } catch (const platform::HttpStatusError&) {
        }
        return QString();
    };
    EXPECT_EQ(send(), QString());
    EXPECT_EQ(served(), 1);

    const QString other = platform::formatFingerprint(QByteArray(32, '\x5a'));
    sandbox.writeMachinePins({u"127.0.0.1:%1 %2"_qs.arg(httpsPort).arg(other)});
    const QString refusal = send();
    EXPECT_TRUE(refusal.contains(u"Pinned: "_qs + other)) << refusal.toStdString();
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(served(), 1);
    EXPECT_EQ(trustOf(httpsPort), Trust::Mismatch);
}

// A server that offers only TLS 1.0 and 1.1, with a pinned certificate: the HTTP client (pages,
// uploads) and the check refuse it before anything is sent.
TEST_F(TlsTrustTest, ServerOfferingOnlyOldTlsIsRefused) {
    ORIVEX_REQUIRE_SERVICE(old, "ORIVEX_WEB_HTTPS_OLD_PORT", "the stand-in practice web server (old TLS)");
    const int oldPort = old.toInt();
    platform::HttpOptions options;
    options.totalTimeoutMs = 10'000;
    EXPECT_THROW(client(options)->get(url(oldPort)), platform::HttpConnectionError);
    EXPECT_THROW(client(options)->postMultipart(url(oldPort), {platform::FormPart::text("action", "upload")}),
                 platform::HttpConnectionError);
    EXPECT_THROW(platform::serverCertificate(u"127.0.0.1"_qs, oldPort, 5000), platform::HttpConnectionError);
    EXPECT_EQ(served(), 0);
}

} // namespace
