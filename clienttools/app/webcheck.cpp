// The practice web server's part of the check, kept on its own: what is asked of the server
// and of its certificate grows here.
#include "app/check.h"

#include "settings/settings.h"

#include "platform/error.h"
#include "platform/http.h"
#include "platform/tlstrust.h"

#include <QUrl>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

const QString kCheck = u"web server"_s;

// A few seconds: the pages of a print load from this server while the user waits.
constexpr int kConnectBoundMs = 3000;
// This bound is the stall and total timeout of a request and the timeout of the certificate fetch.
// The fault text shows it as 5000 / 1000 = 5 whole seconds.
constexpr int kAnswerBoundMs = 5000;

// Any answer counts, a status outside 2xx too: the server is there and speaks HTTP.
QString answer(const QString& address, platform::TlsMode tls) {
    platform::HttpOptions options;
    options.tls = tls;
    options.connectTimeoutMs = kConnectBoundMs;
    options.stallTimeoutMs = kAnswerBoundMs;
    options.totalTimeoutMs = kAnswerBoundMs;
    try {
        // Only an HTTP status error becomes text here; a connection error goes on to the caller,
        // which reports the server as not answering.
        return platform::makeHttpClient(options)->get(address).statusLine;
    } catch (const platform::HttpStatusError& error) {
        return error.message();
    }
}

// What the print pages will meet: the certificate as the trust policy judges it, without
// asking anyone (an unattended print never asks), then an answer under that policy.
template <typename NotAnswering>
CheckRows certifiedAnswer(const QString& address, const NotAnswering& notAnswering) {
    const QUrl url(address);
    const QString host = url.host();
    // An address without an explicit port is checked on 443. The address always has the https
    // scheme here, because this is reached only with SSL on.
    const int port = url.port(443);
    platform::ServerCertificateCheck seen;
    try {
        // The certificate is judged on a separate fetch before any request, so a refused
        // certificate is reported with its facts rather than as a failed connection.
        seen = platform::serverCertificate(host, port, kAnswerBoundMs);
    } catch (const platform::HttpConnectionError& error) {
        return notAnswering(error.message());
    }
    CheckRows rows;
    // Each unreadable pin line becomes a warning placed before the server's row, whatever the
    // verdict.
    for (const QString& problem : seen.problems)
        rows.push_back({CheckLevel::Warning, u"certificate pins"_s,
                        problem + u": the line is skipped; correct or remove it"_s});
    const platform::ServerCertificate& certificate = seen.certificate;
    const platform::TrustDecision& decision = seen.decision;
    // What a person should know beside the verdict: dates and names a pin accepts anyway, and
    // the user's own pins the machine's void.
    QStringList notes;
    QString how;
    switch (decision.trust) {
    case platform::Trust::System:
        how = u"trusted by this computer's certificate authorities"_s;
        break;
    case platform::Trust::PinnedMachine:
        how = u"pinned for this computer in "_s + platform::machinePinsPath();
        notes << platform::certificateFacts(host, certificate);
        break;
    case platform::Trust::PinnedUser:
        how = u"pinned for this user only in %1; pin it in %2 for every user of this computer"_s.arg(
            platform::userPinsPath(), platform::machinePinsPath());
        notes << platform::certificateFacts(host, certificate);
        break;
    case platform::Trust::Unknown:
    // No request is made for either refusal. The fault row carries the refusal and any voided-pin
    // note on one line, with newlines turned into spaces.
    case platform::Trust::Mismatch: {
        const QString refusal =
            decision.trust == platform::Trust::Unknown
                ? platform::unknownCertificateRefusal(host, port, certificate)
                : platform::mismatchRefusal(host, port, certificate, decision.pinnedFingerprints);
        notes << refusal;
        if (!decision.voidedUserPins.isEmpty())
            notes << platform::voidedUserPinsNote(host, port, decision.voidedUserPins);
        // Empty notes are dropped so that the join leaves no doubled spaces.
        notes.removeAll(QString());
        rows.push_back({CheckLevel::Fault, kCheck,
                        u"%1 answers, but prints will be refused. "_s.arg(address) +
                            notes.join(u' ').replace(u'\n', u' ')});
        return rows;
    }
    }
    if (!decision.voidedUserPins.isEmpty())
        notes << platform::voidedUserPinsNote(host, port, decision.voidedUserPins);
    notes.removeAll(QString());
    // A pin for this user only, or any note, lowers the row from Ok to Warning; system trust with
    // no voided pins stays Ok.
    const bool warn = decision.trust == platform::Trust::PinnedUser || !notes.isEmpty();
    try {
        const QString status = answer(address, platform::TlsMode::Verified);
        rows.push_back({warn ? CheckLevel::Warning : CheckLevel::Ok, kCheck,
                        u"%1 answers (%2); certificate SHA-256 %3, %4"_s.arg(address, status,
                                                                             certificate.fingerprint, how) +
                            (notes.isEmpty() ? QString() : u". "_s + notes.join(u' '))});
    } catch (const platform::HttpConnectionError& error) {
        // A request that fails after the certificate fetch worked adds the fault after any pin
        // warnings instead of replacing them.
        const CheckRows failed = notAnswering(error.message());
        rows.insert(rows.end(), failed.begin(), failed.end());
    }
    return rows;
}

} // namespace

// An address from -s wins over the stored one; the SSL flag comes only from the store.
CheckRows checkWebServer(const QString& serverIP) {
    QString server = serverIP;
    bool ssl = false;
    try {
        const auto key = openSettingsKeyReadOnly();
        if (server.isEmpty() && key)
            server = key->readString(setting::serverIp);
        // A platform::Error from opening or reading the key, or from judging the flag, becomes the
        // single fault row below.
        ssl = truthReading(key ? key->readString(setting::serverSsl) : QString());
    } catch (const platform::Error& error) {
        return {
            {CheckLevel::Fault, kCheck,
             error.message() + u". Untick and tick \"SSL\" on the Config page to store a valid value."_s}};
    }
    // With no address from either place there is nothing to contact, so this is a warning row, not
    // a fault.
    if (server.isEmpty())
        return {{CheckLevel::Warning, kCheck,
                 u"no address is stored yet (server_ip); the practice system gives it with -s at the next "
                 u"print or images action, or run the check with -s ADDRESS"_s}};
    const QString address = (ssl ? u"https://"_s : u"http://"_s) + server + u'/';
    // This is shared with certifiedAnswer, so a failed certificate fetch and a failed request give
    // the same fault text; the HTTPS hint appears only with SSL on.
    const auto notAnswering = [&](const QString& why) {
        return CheckRows{
            {CheckLevel::Fault, kCheck,
             u"%1 does not answer within %2 s: %3. Check that the practice server runs, that "
             u"this computer reaches it (address server_ip, network, firewall)%4."_s.arg(address)
                 .arg(kAnswerBoundMs / 1000)
                 .arg(why, ssl ? u" and that it serves HTTPS (server_ssl is on)"_s : QString())}};
    };
    // Plain HTTP skips all certificate work: one request is made, and any answer is Ok.
    if (!ssl) {
        try {
            return {{CheckLevel::Ok, kCheck,
                     u"%1 answers (%2)"_s.arg(address, answer(address, platform::TlsMode::Verified))}};
        } catch (const platform::HttpConnectionError& error) {
            return notAnswering(error.message());
        }
    }
    return certifiedAnswer(address, notAnswering);
}

} // namespace clienttools
