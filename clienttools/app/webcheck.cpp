// The practice web server's part of the check, kept on its own: what is asked of the server
// (and later of its certificate) grows here.
#include "app/check.h"

#include "settings/settings.h"

#include "platform/error.h"
#include "platform/http.h"

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

const QString kCheck = u"web server"_s;

// A few seconds: the pages of a print load from this server while the user waits.
constexpr int kConnectBoundMs = 3000;
constexpr int kAnswerBoundMs = 5000;

// Any answer counts, a status outside 2xx too: the server is there and speaks HTTP.
QString answer(const QString& address, platform::TlsMode tls) {
    platform::HttpOptions options;
    options.tls = tls;
    options.connectTimeoutMs = kConnectBoundMs;
    options.stallTimeoutMs = kAnswerBoundMs;
    options.totalTimeoutMs = kAnswerBoundMs;
    try {
        return platform::makeHttpClient(options)->get(address).statusLine;
    } catch (const platform::HttpStatusError& error) {
        return error.message();
    }
}

} // namespace

CheckRows checkWebServer(const QString& serverIP) {
    QString server = serverIP;
    bool ssl = false;
    try {
        const auto key = openSettingsKeyReadOnly();
        if (server.isEmpty() && key)
            server = key->readString(setting::serverIp);
        ssl = truthReading(key ? key->readString(setting::serverSsl) : QString());
    } catch (const platform::Error& error) {
        return {
            {CheckLevel::Fault, kCheck,
             error.message() + u". Untick and tick \"SSL\" on the Config page to store a valid value."_s}};
    }
    if (server.isEmpty())
        return {{CheckLevel::Warning, kCheck,
                 u"no address is stored yet (server_ip); the practice system gives it with -s at the next "
                 u"print or images action, or run the check with -s ADDRESS"_s}};
    const QString address = (ssl ? u"https://"_s : u"http://"_s) + server + u'/';
    try {
        const QString status = answer(address, platform::TlsMode::Verified);
        return {{CheckLevel::Ok, kCheck,
                 u"%1 answers (%2)%3"_s.arg(address, status,
                                            ssl ? u", its certificate is accepted"_s : QString())}};
    } catch (const platform::HttpConnectionError& verified) {
        if (!ssl)
            return {{CheckLevel::Fault, kCheck,
                     u"%1 does not answer within %2 s: %3. Check that the practice server runs and that "
                     u"this computer reaches it (address server_ip, network, firewall)."_s.arg(address)
                         .arg(kAnswerBoundMs / 1000)
                         .arg(verified.message())}};
        // Whether it is the certificate that fails: the server may answer without its check.
        try {
            answer(address, platform::TlsMode::Tls12Unverified);
        } catch (const platform::HttpError& error) {
            return {{CheckLevel::Fault, kCheck,
                     u"%1 does not answer within %2 s: %3. Check that the practice server runs, that it "
                     u"serves HTTPS (server_ssl is on) and that this computer reaches it."_s.arg(address)
                         .arg(kAnswerBoundMs / 1000)
                         .arg(error.message())}};
        }
        return {{CheckLevel::Warning, kCheck,
                 u"%1 answers, but its certificate is not accepted by this computer: %2. Print pages "
                 u"still load (Client Tools accepts the practice server's own certificate for its address "
                 u"and logs it); to have it accepted, install the practice's certificate authority "
                 u"(/usr/local/share/ca-certificates, then update-ca-certificates)."_s.arg(
                     address, verified.message())}};
    }
}

} // namespace clienttools
