/*
 * Decides whether a server's certificate chain is accepted. OpenSSL verification against the
 * system store and an optional private authority comes first, then SHA-256 pins from a
 * machine-wide file and a per-user file. judgeChain and confirmCertificate both pass freshly
 * loaded pins to decideTrust. confirmCertificate can also ask a person, on the main thread, about
 * an unknown certificate made for the host, and then append a user pin under a file lock. The
 * promptsAllowed flag gates each question and each error dialog the web judge shows; policy
 * refusals are thrown as TlsTrustError with message texts built here.
 */
#include "platform/tlstrust.h"

#include "platform/dialogs.h"
#include "platform/filelock.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace platform {

namespace {

// Used when the environment variable read by machineConfigDir is unset or empty.
const QString kDefaultMachineDir = QStringLiteral("/etc/orivex");
const QString kAuthorityKey = QStringLiteral("tls/authority");

// Off until setTrustPromptsAllowed turns it on; atomic because whichever thread runs
// confirmCertificate reads it.
std::atomic<bool> promptsAllowed{false};

// Brackets a host holding a colon so the port stays separable: ("::1", 443) gives "[::1]:443",
// ("a.lan", 8443) gives "a.lan:8443".
QString hostPort(const QString& host, int port) {
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// An invalid date prints as "?" so message texts never show an empty field.
QString dateText(const QDateTime& when) {
    return when.isValid() ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                          : QStringLiteral("?");
}

// The form every pin comparison uses: brackets stripped and lower case, so "[FE80::1]" becomes
// "fe80::1".
QString normalHost(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host.toLower();
}

// A missing file yields no pins and no problem; an unreadable one yields no pins and a single
// problem line.
Pins readPinsFile(const QString& path, PinSource source) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, {path + QStringLiteral(": cannot be read: ") + file.errorString()}};
    // A pins file is a few lines; anything far larger is not one.
    return parsePins(file.read(1 << 20), path, source);
}

// Asks on the program's main thread and waits for the answer; a person may take long, so the
// wait is bounded only by cancelled.
bool askPerson(const QString& question, const std::function<bool()>& cancelled) {
    // No is passed as the default choice; only an explicit Yes counts as trust.
    const auto ask = [question] {
        return dialogs().choose(question, {Dialogs::Button::Yes, Dialogs::Button::No}, Dialogs::Button::No) ==
               Dialogs::Button::Yes;
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object, or already on its thread, the dialog runs directly; posting and
    // then waiting on the main thread would block the very loop that must run the dialog.
    if (!app || QThread::currentThread() == app->thread())
        return ask();
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<bool> yes;
    };
    // Shared ownership keeps the answer alive for the posted lambda even after this function
    // returns early on cancellation.
    auto answer = std::make_shared<Answer>();
    // A zero-delay timer with app as context runs the dialog on the application's thread at its
    // next event loop pass.
    QTimer::singleShot(0, app, [answer, ask] {
        const bool yes = ask();
        const std::lock_guard lock(answer->mutex);
        answer->yes = yes;
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    while (!answer->yes) {
        // Waking every 200 ms lets cancelled be polled; only a set answer ends the loop, so
        // spurious wakeups are harmless.
        answer->given.wait_for(lock, std::chrono::milliseconds(200));
        if (!answer->yes && cancelled && cancelled())
            return false;
    }
    return *answer->yes;
}

QString declinedRefusal(const QString& host, int port, const ServerCertificate& certificate) {
    return QStringLiteral(
               "The certificate of %1 was not trusted, so nothing was sent.\nSHA-256 fingerprint: %2")
        .arg(hostPort(host, port), certificate.fingerprint);
}

} // namespace

// Example: bytes 0xab 0x01 give "AB:01"; a 32-byte digest gives 32 pairs joined by 31 colons.
QString formatFingerprint(QByteArrayView sha256) {
    return QString::fromLatin1(sha256.toByteArray().toHex(':').toUpper());
}

std::optional<QByteArray> parseFingerprint(QStringView text) {
    QString digits = text.trimmed().toString();
    const bool colons = digits.contains(u':');
    // With colons the text must be exactly 32 two-character pairs, so a mixed form such as
    // "ABCD:EF..." is rejected before the length check.
    if (colons) {
        // Either every pair is separated or none is.
        const QStringList pairs = digits.split(u':');
        if (pairs.size() != 32 ||
            std::any_of(pairs.begin(), pairs.end(), [](const QString& p) { return p.size() != 2; }))
            return std::nullopt;
        digits = pairs.join(QString());
    }
    // 64 hex digits make the 32 bytes of a SHA-256 digest.
    if (digits.size() != 64)
        return std::nullopt;
    // QByteArray::fromHex skips invalid characters, so each digit is checked first.
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f')))
            return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

ServerCertificate describeCertificate(const QByteArray& der) {
    ServerCertificate described;
    described.der = der;
    // The hash covers the exact DER bytes, so the fingerprint exists even when Qt cannot parse the
    // certificate and the other fields stay empty.
    described.sha256 = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    described.fingerprint = formatFingerprint(described.sha256);
    const QSslCertificate certificate(der, QSsl::Der);
    if (!certificate.isNull()) {
        described.subject = certificate.subjectDisplayName();
        described.issuer = certificate.issuerDisplayName();
        described.validFrom = certificate.effectiveDate();
        described.validTo = certificate.expiryDate();
        const auto alternative = certificate.subjectAlternativeNames();
        described.names = alternative.values(QSsl::DnsEntry) + alternative.values(QSsl::IpAddressEntry);
        // Only a certificate with no alternative names of any kind falls back to its common name;
        // one holding only other kinds of entries keeps names empty.
        if (alternative.isEmpty())
            described.names = certificate.subjectInfo(QSslCertificate::CommonName);
    }
    return described;
}

bool namesHost(const ServerCertificate& certificate, const QString& host) {
    const QString wanted = normalHost(host);
    const QHostAddress address(wanted);
    for (const QString& name : certificate.names) {
        // A host that parses as an address is compared only as an address, so a DNS name in the
        // certificate never matches an IP host.
        if (!address.isNull()) {
            if (QHostAddress(normalHost(name)) == address)
                return true;
            continue;
        }
        const QString lower = name.toLower();
        if (lower == wanted)
            return true;
        // "*.practice.lan" stands for one label: a.practice.lan, not practice.lan or a.b.practice.lan.
        const qsizetype dot = wanted.indexOf(u'.');
        // Example: host a.practice.lan has its first dot at 1, and mid(1) of "*.practice.lan" is
        // ".practice.lan", equal to the host's tail; dot > 0 rejects a host that starts with a
        // dot.
        if (lower.startsWith(QStringLiteral("*.")) && dot > 0 && wanted.mid(dot) == lower.mid(1))
            return true;
    }
    return false;
}

QString datesProblem(const ServerCertificate& certificate, const QDateTime& now) {
    // Expiry is checked first, so a certificate with both problems reports only expiry; an invalid
    // date is never a problem.
    if (certificate.validTo.isValid() && certificate.validTo < now)
        return QStringLiteral("expired on ") + dateText(certificate.validTo);
    if (certificate.validFrom.isValid() && certificate.validFrom > now)
        return QStringLiteral("not valid before ") + dateText(certificate.validFrom);
    return {};
}

Pins parsePins(QByteArrayView text, const QString& fileName, PinSource source) {
    Pins result;
    // Lines are split on \n only; trimming then removes a trailing \r, so CRLF files parse too.
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto problem = [&](const QString& why) {
            // Line numbers are 1-based and count comment and blank lines, matching an editor's.
            result.problems.append(QStringLiteral("%1 line %2: %3").arg(fileName).arg(i + 1).arg(why));
        };
        // Splits on runs of whitespace, so a third word such as a trailing comment makes the line
        // damaged.
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words.size() != 2) {
            problem(QStringLiteral("not \"HOST:PORT FINGERPRINT\""));
            continue;
        }
        const QString& address = words[0];
        // The last colon separates the port: "[::1]:443" gives host "[::1]" and port 443; colon >
        // 0 rejects a line that starts with a colon.
        const qsizetype colon = address.lastIndexOf(u':');
        QString host = colon > 0 ? address.left(colon) : QString();
        bool portOk = false;
        const int port = colon > 0 ? address.mid(colon + 1).toInt(&portOk) : 0;
        // A host with unbalanced brackets, or an unbracketed one holding a colon such as a bare
        // IPv6 address, is cleared so it fails below as not HOST:PORT.
        if (host.startsWith(u'[') != host.endsWith(u']') || (host.contains(u':') && !host.startsWith(u'[')))
            host.clear();
        host = normalHost(host);
        // toInt fails on an empty or non-numeric port; 0 and values above 65535 are rejected as
        // well.
        if (host.isEmpty() || !portOk || port < 1 || port > 65535) {
            problem(QStringLiteral("\"%1\" is not HOST:PORT").arg(address));
            continue;
        }
        const auto sha256 = parseFingerprint(words[1]);
        if (!sha256) {
            problem(
                QStringLiteral("\"%1\" is not a SHA-256 fingerprint (64 hexadecimal digits)").arg(words[1]));
            continue;
        }
        // Duplicate lines are kept as separate pins.
        result.pins.append({host, port, *sha256, source});
    }
    return result;
}

QString pinLine(const QString& host, int port, const QString& fingerprint) {
    // Normalizing first makes the line parse back to the same pin: "[FE80::1]" with 443 gives
    // "[fe80::1]:443 FP".
    return hostPort(normalHost(host), port) + u' ' + fingerprint;
}

QString machineConfigDir() {
    const QString configured = qEnvironmentVariable("ORIVEX_MACHINE_CONFIG_DIR");
    // An empty variable counts as unset.
    return configured.isEmpty() ? kDefaultMachineDir : configured;
}

QString machinePinsPath() {
    return machineConfigDir() + QStringLiteral("/pins");
}

QString userPinsPath() {
    // GenericConfigLocation is the per-user configuration root, so each user has a separate pins
    // file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orivex/pins");
}

QString machineSettingsPath() {
    return machineConfigDir() + QStringLiteral("/orivex.conf");
}

QByteArray privateAuthorityPem() {
    // A missing settings file or an empty authority key both mean no private authority; only a
    // named file that is unreadable or holds no PEM certificate throws.
    if (!QFileInfo::exists(machineSettingsPath()))
        return {};
    const QSettings settings(machineSettingsPath(), QSettings::IniFormat);
    const QString named = settings.value(kAuthorityKey).toString().trimmed();
    if (named.isEmpty())
        return {};
    // absoluteFilePath keeps an absolute name as it is and resolves a relative one against the
    // configuration folder.
    const QString path = QDir(machineConfigDir()).absoluteFilePath(named);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TlsTrustError(
            QStringLiteral("The private authority's certificate %1 (named in %2) cannot be read: %3")
                .arg(path, machineSettingsPath(), file.errorString()));
    QByteArray pem = file.read(1 << 20);
    // Requiring at least one parsed certificate reports a wrong file here instead of leaving an
    // authority that verifies nothing.
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty())
        throw TlsTrustError(
            QStringLiteral("The private authority's certificate %1 (named in %2) holds no PEM "
                           "certificate.")
                .arg(path, machineSettingsPath()));
    return pem;
}

Pins loadPins() {
    // Machine pins come first in the list; each skipped line is logged as a warning, and the
    // problems of both files are also returned.
    Pins all = readPinsFile(machinePinsPath(), PinSource::Machine);
    const Pins user = readPinsFile(userPinsPath(), PinSource::User);
    all.pins += user.pins;
    all.problems += user.problems;
    for (const QString& problem : std::as_const(all.problems))
        qWarning("Pins line skipped: %s", qUtf8Printable(problem));
    return all;
}

TrustDecision decideTrust(bool systemTrusted, bool madeForHost, const QString& host, int port,
                          QByteArrayView sha256, const QList<Pin>& pins) {
    // System trust decides alone, even over pins that differ.
    if (systemTrusted)
        return {Trust::System, {}, {}};
    const QString wanted = normalHost(host);
    const auto forAddress = [&](const Pin& pin) { return pin.port == port && pin.host == wanted; };
    QList<QByteArray> machinePinned;
    // First pass: any machine pin of this address switches the address to machine-only trust.
    for (const Pin& pin : pins)
        if (forAddress(pin) && pin.source == PinSource::Machine)
            machinePinned.append(pin.sha256);
    TrustDecision decision;
    bool matched = false;
    for (const Pin& pin : pins) {
        if (!forAddress(pin))
            continue;
        // The IT person's pins of an address leave a user's own (perhaps an impostor's they
        // once said Yes to) no say; one equal to a machine pin is merely redundant.
        if (pin.source == PinSource::User && !machinePinned.isEmpty()) {
            if (!machinePinned.contains(pin.sha256))
                decision.voidedUserPins.append(formatFingerprint(pin.sha256));
            continue;
        }
        // A matching machine pin always counts; a matching user pin counts only when the
        // certificate names the host. A differing counting pin is kept for the mismatch message.
        if (pin.sha256 == sha256)
            // A person pinned only what they were asked about: a certificate made for the host.
            matched = matched || pin.source == PinSource::Machine || madeForHost;
        else
            decision.pinnedFingerprints.append(formatFingerprint(pin.sha256));
    }
    // Any counting match wins over differing pins, whose fingerprints are then dropped. Example:
    // machine pins A and B with certificate A give PinnedMachine; with certificate C they give
    // Mismatch listing A and B.
    if (matched) {
        decision.trust = machinePinned.isEmpty() ? Trust::PinnedUser : Trust::PinnedMachine;
        decision.pinnedFingerprints.clear();
    } else {
        // A user pin matching a certificate not made for host is neither matched nor listed, so on
        // its own it yields Unknown.
        decision.trust = decision.pinnedFingerprints.isEmpty() ? Trust::Unknown : Trust::Mismatch;
    }
    return decision;
}

namespace {

// The overloads let one OpenSslPtr alias release each OpenSSL type with its own free function; a
// stack is freed together with the certificates it holds.
struct OpenSslFree {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <typename T> using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

X509* readDer(const QByteArray& der) {
    // d2i_X509 advances the pointer it is given, hence the local copy; a null return means the DER
    // could not be parsed.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
}

} // namespace

namespace {

// The system's authorities, OpenSSL's default places; parsing the bundle takes tens of
// milliseconds, so the store is kept while the bundle's file is the same (a change made with
// update-ca-certificates counts from the next request on).
std::shared_ptr<X509_STORE> systemStore() {
    // Function-local statics hold the cached store and the key it was built for; the mutex guards
    // both across threads.
    static std::mutex mutex;
    static std::shared_ptr<X509_STORE> store;
    static QString storeKey;
    // The bundle path follows OpenSSL's environment override, falling back to its built-in default
    // file.
    const QString file = qEnvironmentVariable(X509_get_default_cert_file_env(),
                                              QString::fromLocal8Bit(X509_get_default_cert_file()));
    const QFileInfo bundle(file);
    // The key combines bundle path, directory override, modification time and size. Rewriting the
    // bundle changes its time, so the next call builds a fresh store while holders of the old
    // shared_ptr keep using theirs.
    const QString key = QStringList{file, qEnvironmentVariable(X509_get_default_cert_dir_env()),
                                    QString::number(bundle.lastModified().toMSecsSinceEpoch()),
                                    QString::number(bundle.size())}
                            .join(u'|');
    const std::lock_guard lock(mutex);
    if (!store || key != storeKey) {
        X509_STORE* fresh = X509_STORE_new();
        // An allocation failure returns an empty pointer, which verifiedBy treats as not trusted.
        if (!fresh)
            return {};
        X509_STORE_set_default_paths(fresh);
        store.reset(fresh, X509_STORE_free);
        storeKey = key;
    }
    return store;
}

// OpenSSL's verification of leaf (with the chain's others as intermediates) for host against
// the authorities of store.
bool verifiedBy(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted, const QString& host) {
    const OpenSslPtr<X509_STORE_CTX> context(X509_STORE_CTX_new());
    // The context is created before the checks so its owner frees it on every return path.
    if (!store || !context || X509_STORE_CTX_init(context.get(), store, leaf, untrusted) != 1)
        return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // The SSL server purpose refuses certificates whose key usage does not allow a TLS server.
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    const QString name = normalHost(host);
    const QByteArray wanted = name.toUtf8();
    // Names go to set1_host and addresses to set1_ip_asc, the same split namesHost makes.
    if (QHostAddress(name).isNull())
        X509_VERIFY_PARAM_set1_host(parameters, wanted.constData(), static_cast<size_t>(wanted.size()));
    else
        X509_VERIFY_PARAM_set1_ip_asc(parameters, wanted.constData());
    return X509_verify_cert(context.get()) == 1;
}

} // namespace

bool systemTrusts(const QList<QByteArray>& chain, const QString& host) {
    if (chain.isEmpty())
        return false;
    // Read before any verification, so a named but unreadable authority throws even for a chain
    // the system would trust.
    const QByteArray authority = privateAuthorityPem();
    const OpenSslPtr<X509> leaf(readDer(chain.first()));
    const OpenSslPtr<STACK_OF(X509)> untrusted(sk_X509_new_null());
    if (!leaf || !untrusted)
        return false;
    // Intermediates that fail to parse are dropped; the stack owns the rest and frees them with
    // itself.
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (X509* intermediate = readDer(chain[i]))
            sk_X509_push(untrusted.get(), intermediate);
    // The private authority gets a store of its own, so its certificates never join the cached
    // system store.
    bool trusted = verifiedBy(systemStore().get(), leaf.get(), untrusted.get(), host);
    if (!trusted && !authority.isEmpty()) {
        // The private authority is read afresh each time: naming or removing it in orivex.conf
        // counts from the next request on.
        const OpenSslPtr<X509_STORE> store(X509_STORE_new());
        const OpenSslPtr<BIO> pem(BIO_new_mem_buf(authority.constData(), static_cast<int>(authority.size())));
        if (store && pem) {
            // X509_STORE_add_cert takes its own reference, so each parsed certificate is freed at
            // once; the loop stops at the first block that does not read as a certificate.
            while (X509* certificate = PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store.get(), certificate);
                X509_free(certificate);
            }
            trusted = verifiedBy(store.get(), leaf.get(), untrusted.get(), host);
        }
    }
    // The reasons stay ours to give; none is left for the next caller of the library.
    ERR_clear_error();
    // The caller learns only trusted or not; OpenSSL's reason for a failure is not passed on.
    return trusted;
}

TrustDecision judgeChain(const QList<QByteArray>& chain, const QString& host, int port) {
    // An empty chain gives the default decision: Unknown with no fingerprints.
    if (chain.isEmpty())
        return {};
    if (systemTrusts(chain, host))
        return {Trust::System, {}, {}};
    const ServerCertificate leaf = describeCertificate(chain.first());
    const TrustDecision decision =
        decideTrust(false, namesHost(leaf, host), host, port, leaf.sha256, loadPins().pins);
    if (!decision.voidedUserPins.isEmpty()) {
        // Statics shared by all calls remember which addresses were already warned about, under
        // their own mutex.
        static std::mutex mutex;
        static QSet<QString> told;
        const std::lock_guard lock(mutex);
        if (!told.contains(hostPort(normalHost(host), port))) {
            told.insert(hostPort(normalHost(host), port));
            qWarning("%s", qUtf8Printable(voidedUserPinsNote(host, port, decision.voidedUserPins)));
        }
    }
    return decision;
}

void setTrustPromptsAllowed(bool allowed) {
    promptsAllowed = allowed;
}

bool trustPromptsAllowed() {
    return promptsAllowed;
}

QString certificateFacts(const QString& host, const ServerCertificate& certificate) {
    QStringList facts;
    // The current UTC time is read here, so the same certificate can yield different facts over
    // time.
    const QString dates = datesProblem(certificate, QDateTime::currentDateTimeUtc());
    if (!dates.isEmpty())
        facts << QStringLiteral("The certificate %1.").arg(dates);
    // A certificate with no names at all is described as made for "no name".
    if (!namesHost(certificate, host))
        facts << QStringLiteral("The certificate is made for %1, not for %2.")
                     .arg(certificate.names.isEmpty() ? QStringLiteral("no name")
                                                      : certificate.names.join(QStringLiteral(", ")),
                          normalHost(host));
    return facts.join(u' ');
}

QString voidedUserPinsNote(const QString& host, int port, const QStringList& voided) {
    return QStringLiteral("Your own pins of %1 in %2 (%3) are not used: %4 pins that address for this "
                          "computer, and only its pins count.")
        .arg(hostPort(normalHost(host), port), userPinsPath(), voided.join(QStringLiteral(", ")),
             machinePinsPath());
}

QString unknownCertificateQuestion(const QString& host, int port, const ServerCertificate& certificate) {
    const QString facts = certificateFacts(host, certificate);
    // %7 is either empty or the facts followed by a blank line, so the text reads the same with or
    // without them.
    return QStringLiteral("The server %1 presents a certificate this workstation does not know.\n\n"
                          "Subject: %2\nIssued by: %3\nValid from %4 to %5\nSHA-256 fingerprint:\n%6\n\n%7"
                          "Trust it only if this is the fingerprint your IT person gave for the practice "
                          "server. Trust this certificate for %1? Yes remembers it for you on this "
                          "workstation.")
        .arg(hostPort(host, port), certificate.subject, certificate.issuer, dateText(certificate.validFrom),
             dateText(certificate.validTo), certificate.fingerprint,
             facts.isEmpty() ? QString() : facts + QStringLiteral("\n\n"));
}

QString unknownCertificateRefusal(const QString& host, int port, const ServerCertificate& certificate) {
    const QString facts = certificateFacts(host, certificate);
    // %5 sits mid-text but its value comes last; arg fills the markers in numeric order, so the
    // five values go to %1 through %5.
    return QStringLiteral("The certificate of %1 is neither trusted nor pinned, so nothing was sent.\n"
                          "SHA-256 fingerprint: %2\n%5"
                          "If this is the practice server's certificate, pin it for every user of this "
                          "workstation: add the line \"%3\" to %4.")
        .arg(hostPort(host, port), certificate.fingerprint, pinLine(host, port, certificate.fingerprint),
             machinePinsPath(), facts.isEmpty() ? QString() : facts + u'\n');
}

QString mismatchRefusal(const QString& host, int port, const ServerCertificate& certificate,
                        const QStringList& pinned) {
    // Only the machine's file settles it: a person's own pin may be the very mistake.
    return QStringLiteral(
               "%1 presented another certificate than the one pinned for it, so nothing was sent.\n"
               "Pinned: %2\nPresented: %3\n"
               "Someone else may be answering for the practice server. If its certificate was "
               "renewed, your IT person checks the new fingerprint and pins it for this computer in %4.")
        .arg(hostPort(host, port), pinned.join(QStringLiteral(", ")), certificate.fingerprint,
             machinePinsPath());
}

void addUserPin(const QString& host, int port, const QString& fingerprint) {
    const QString path = userPinsPath();
    // The parent folder is made first so that both the lock file and the pins file can be created.
    QDir().mkpath(QFileInfo(path).path());
    // Read-modify-write under the lock, replaced at once, so two programs pinning at the same
    // time keep both lines and a crash never leaves half a file.
    const FileLock lock(path + QStringLiteral(".lock"));
    // Without the lock nothing is written; the error is thrown instead.
    if (!lock.locked())
        throw IoError(lock.error());
    QFile current(path);
    QByteArray text;
    // A link to nothing counts as no file yet: the write below replaces it.
    if (QFileInfo::exists(path)) {
        if (!current.open(QIODevice::ReadOnly))
            throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, current.errorString()));
        text = current.readAll();
        current.close();
    } else {
        // A new file starts with a header comment, which parsePins skips.
        text = "# Certificates this user trusted when asked: HOST:PORT SHA-256 fingerprint\n";
    }
    // An unterminated last line gets its newline first so the new pin never joins it.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += pinLine(host, port, fingerprint).toUtf8() + '\n';
    replaceFile(path, text); // a link planted at the name is replaced, never written through
}

void confirmCertificate(const QString& host, int port, const ServerCertificate& certificate,
                        const std::function<bool()>& cancelled) {
    const bool madeForHost = namesHost(certificate, host);
    // Pins are loaded again here, so a pin written by another process since an earlier judgement
    // counts.
    const TrustDecision decision =
        decideTrust(false, madeForHost, host, port, certificate.sha256, loadPins().pins);
    // Every pinned case returns quietly; a mismatch is never offered to a person.
    switch (decision.trust) {
    case Trust::System:
    case Trust::PinnedMachine:
    case Trust::PinnedUser:
        return;
    case Trust::Mismatch:
        throw TlsTrustError(mismatchRefusal(host, port, certificate, decision.pinnedFingerprints));
    case Trust::Unknown:
        break;
    }
    // A certificate made for another name is the mark of a stand-in a person cannot tell from
    // the practice server: only the IT person may pin it.
    if (!trustPromptsAllowed() || !madeForHost)
        throw TlsTrustError(unknownCertificateRefusal(host, port, certificate));
    // A No and a cancellation both end here; only Yes reaches the pin write.
    if (!askPerson(unknownCertificateQuestion(host, port, certificate), cancelled))
        throw TlsTrustError(declinedRefusal(host, port, certificate));
    // Stores the formatted fingerprint; addUserPin may still throw IoError after a Yes.
    addUserPin(host, port, certificate.fingerprint);
}

CertificateJudge webCertificateJudge() {
    // The returned judge accepts with an empty string and refuses with the message text.
    return [](const QUrl& url, const QList<QByteArray>& chain) -> QString {
        if (chain.isEmpty())
            return QStringLiteral("%1 presented no certificate.").arg(url.authority());
        const ServerCertificate leaf = describeCertificate(chain.first());
        const QString host = normalHost(url.host());
        // A URL without an explicit port is judged as port 443.
        const int port = url.port(443);
        try {
            // The engine's own store is not the one the other clients use: its refusal is
            // judged again by the suite's verifier and pins.
            const Trust trust = judgeChain(chain, host, port).trust;
            if (trust == Trust::System || trust == Trust::PinnedMachine || trust == Trust::PinnedUser)
                return {};
            // Not yet trusted: confirmCertificate may ask and pin, or throws its refusal, which is
            // caught below.
            confirmCertificate(host, port, leaf);
            return {};
        } catch (const Error& error) {
            // A page asks for many parts of one server: its refusal is told once.
            static QSet<QString> told;
            // Keyed by address and fingerprint, so a different certificate from the same server is
            // reported again.
            const QString key = hostPort(host, port) + u' ' + leaf.fingerprint;
            // The dialog appears only where prompts are allowed; the message is returned either
            // way.
            if (trustPromptsAllowed() && !told.contains(key)) {
                told.insert(key);
                dialogs().showError(error.message());
            }
            return error.message();
        }
    };
}

} // namespace platform
