#include "platform/tlstrust.h"

#include "platform/dialogs.h"
#include "platform/filelock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

namespace {

const QString kDefaultMachineDir = QStringLiteral("/etc/orivex");
const QString kAuthorityKey = QStringLiteral("tls/authority");

std::atomic<bool> promptsAllowed{false};

QString hostPort(const QString& host, int port) {
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString dateText(const QDateTime& when) {
    return when.isValid() ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                          : QStringLiteral("?");
}

QString normalHost(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host.toLower();
}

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
    const auto ask = [question] {
        return dialogs().choose(question, {Dialogs::Button::Yes, Dialogs::Button::No}, Dialogs::Button::No) ==
               Dialogs::Button::Yes;
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return ask();
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<bool> yes;
    };
    auto answer = std::make_shared<Answer>();
    QTimer::singleShot(0, app, [answer, ask] {
        const bool yes = ask();
        const std::lock_guard lock(answer->mutex);
        answer->yes = yes;
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    while (!answer->yes) {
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

QString formatFingerprint(QByteArrayView sha256) {
    return QString::fromLatin1(sha256.toByteArray().toHex(':').toUpper());
}

std::optional<QByteArray> parseFingerprint(QStringView text) {
    QString digits = text.trimmed().toString();
    const bool colons = digits.contains(u':');
    if (colons) {
        // Either every pair is separated or none is.
        const QStringList pairs = digits.split(u':');
        if (pairs.size() != 32 ||
            std::any_of(pairs.begin(), pairs.end(), [](const QString& p) { return p.size() != 2; }))
            return std::nullopt;
        digits = pairs.join(QString());
    }
    if (digits.size() != 64)
        return std::nullopt;
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f')))
            return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

ServerCertificate describeCertificate(const QByteArray& der) {
    ServerCertificate described;
    described.der = der;
    described.sha256 = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    described.fingerprint = formatFingerprint(described.sha256);
    const QSslCertificate certificate(der, QSsl::Der);
    if (!certificate.isNull()) {
        described.subject = certificate.subjectDisplayName();
        described.issuer = certificate.issuerDisplayName();
        described.validFrom = certificate.effectiveDate();
        described.validTo = certificate.expiryDate();
    }
    return described;
}

Pins parsePins(QByteArrayView text, const QString& fileName, PinSource source) {
    Pins result;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto problem = [&](const QString& why) {
            result.problems.append(QStringLiteral("%1 line %2: %3").arg(fileName).arg(i + 1).arg(why));
        };
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words.size() != 2) {
            problem(QStringLiteral("not \"HOST:PORT FINGERPRINT\""));
            continue;
        }
        const QString& address = words[0];
        const qsizetype colon = address.lastIndexOf(u':');
        QString host = colon > 0 ? address.left(colon) : QString();
        bool portOk = false;
        const int port = colon > 0 ? address.mid(colon + 1).toInt(&portOk) : 0;
        if (host.startsWith(u'[') != host.endsWith(u']') || (host.contains(u':') && !host.startsWith(u'[')))
            host.clear();
        host = normalHost(host);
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
        result.pins.append({host, port, *sha256, source});
    }
    return result;
}

QString pinLine(const QString& host, int port, const QString& fingerprint) {
    return hostPort(normalHost(host), port) + u' ' + fingerprint;
}

QString machineConfigDir() {
    const QString configured = qEnvironmentVariable("ORIVEX_MACHINE_CONFIG_DIR");
    return configured.isEmpty() ? kDefaultMachineDir : configured;
}

QString machinePinsPath() {
    return machineConfigDir() + QStringLiteral("/pins");
}

QString userPinsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orivex/pins");
}

QString machineSettingsPath() {
    return machineConfigDir() + QStringLiteral("/orivex.conf");
}

QByteArray privateAuthorityPem() {
    if (!QFileInfo::exists(machineSettingsPath()))
        return {};
    const QSettings settings(machineSettingsPath(), QSettings::IniFormat);
    const QString named = settings.value(kAuthorityKey).toString().trimmed();
    if (named.isEmpty())
        return {};
    const QString path = QDir(machineConfigDir()).absoluteFilePath(named);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TlsTrustError(
            QStringLiteral("The private authority's certificate %1 (named in %2) cannot be read: %3")
                .arg(path, machineSettingsPath(), file.errorString()));
    QByteArray pem = file.read(1 << 20);
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty())
        throw TlsTrustError(
            QStringLiteral("The private authority's certificate %1 (named in %2) holds no PEM "
                           "certificate.")
                .arg(path, machineSettingsPath()));
    return pem;
}

Pins loadPins() {
    Pins all = readPinsFile(machinePinsPath(), PinSource::Machine);
    const Pins user = readPinsFile(userPinsPath(), PinSource::User);
    all.pins += user.pins;
    all.problems += user.problems;
    for (const QString& problem : std::as_const(all.problems))
        qWarning("Pins line skipped: %s", qUtf8Printable(problem));
    return all;
}

TrustDecision decideTrust(bool systemTrusted, const QString& host, int port, QByteArrayView sha256,
                          const QList<Pin>& pins) {
    if (systemTrusted)
        return {Trust::System, {}};
    const QString wanted = normalHost(host);
    TrustDecision decision;
    std::optional<PinSource> matched;
    for (const Pin& pin : pins) {
        if (pin.port != port || pin.host != wanted)
            continue;
        if (pin.sha256 == sha256) {
            // A machine pin outranks the user's own copy of it.
            if (!matched || pin.source == PinSource::Machine)
                matched = pin.source;
        } else {
            decision.pinnedFingerprints.append(formatFingerprint(pin.sha256));
        }
    }
    if (matched)
        return {*matched == PinSource::Machine ? Trust::PinnedMachine : Trust::PinnedUser, {}};
    decision.trust = decision.pinnedFingerprints.isEmpty() ? Trust::Unknown : Trust::Mismatch;
    return decision;
}

void setTrustPromptsAllowed(bool allowed) {
    promptsAllowed = allowed;
}

bool trustPromptsAllowed() {
    return promptsAllowed;
}

QString unknownCertificateQuestion(const QString& host, int port, const ServerCertificate& certificate) {
    return QStringLiteral("The server %1 presents a certificate this workstation does not know.\n\n"
                          "Subject: %2\nIssued by: %3\nValid from %4 to %5\nSHA-256 fingerprint:\n%6\n\n"
                          "Trust it only if this is the fingerprint your IT person gave for the practice "
                          "server. Trust this certificate for %1? Yes remembers it for you on this "
                          "workstation.")
        .arg(hostPort(host, port), certificate.subject, certificate.issuer, dateText(certificate.validFrom),
             dateText(certificate.validTo), certificate.fingerprint);
}

QString unknownCertificateRefusal(const QString& host, int port, const ServerCertificate& certificate) {
    return QStringLiteral("The certificate of %1 is neither trusted nor pinned, so nothing was sent.\n"
                          "SHA-256 fingerprint: %2\n"
                          "If this is the practice server's certificate, pin it for every user of this "
                          "workstation: add the line \"%3\" to %4.")
        .arg(hostPort(host, port), certificate.fingerprint, pinLine(host, port, certificate.fingerprint),
             machinePinsPath());
}

QString mismatchRefusal(const QString& host, int port, const ServerCertificate& certificate,
                        const QStringList& pinned) {
    return QStringLiteral(
               "%1 presented another certificate than the one pinned for it, so nothing was sent.\n"
               "Pinned: %2\nPresented: %3\n"
               "Someone else may be answering for the practice server. If its certificate was "
               "renewed, check the new fingerprint with your IT person and replace the line of "
               "%1 in %4 (or in your own %5).")
        .arg(hostPort(host, port), pinned.join(QStringLiteral(", ")), certificate.fingerprint,
             machinePinsPath(), userPinsPath());
}

void addUserPin(const QString& host, int port, const QString& fingerprint) {
    const QString path = userPinsPath();
    QDir().mkpath(QFileInfo(path).path());
    // Read-modify-write under the lock, replaced at once, so two programs pinning at the same
    // time keep both lines and a crash never leaves half a file.
    const FileLock lock(path + QStringLiteral(".lock"));
    if (!lock.locked())
        throw IoError(lock.error());
    QFile current(path);
    QByteArray text;
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, current.errorString()));
        text = current.readAll();
        current.close();
    } else {
        text = "# Certificates this user trusted when asked: HOST:PORT SHA-256 fingerprint\n";
    }
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += pinLine(host, port, fingerprint).toUtf8() + '\n';
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw IoError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
}

void confirmCertificate(const QString& host, int port, const ServerCertificate& certificate,
                        const std::function<bool()>& cancelled) {
    const TrustDecision decision = decideTrust(false, host, port, certificate.sha256, loadPins().pins);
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
    if (!trustPromptsAllowed())
        throw TlsTrustError(unknownCertificateRefusal(host, port, certificate));
    if (!askPerson(unknownCertificateQuestion(host, port, certificate), cancelled))
        throw TlsTrustError(declinedRefusal(host, port, certificate));
    addUserPin(host, port, certificate.fingerprint);
}

CertificateJudge webCertificateJudge() {
    return [](const QUrl& url, const QList<QByteArray>& chain) -> QString {
        if (chain.isEmpty())
            return QStringLiteral("%1 presented no certificate.").arg(url.authority());
        const ServerCertificate leaf = describeCertificate(chain.first());
        const QString host = normalHost(url.host());
        const int port = url.port(443);
        try {
            // The engine checks the system's authorities only; the machine's private one here.
            const QByteArray authority = privateAuthorityPem();
            if (!authority.isEmpty()) {
                // Qt's verifier takes its authorities from the default configuration.
                QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
                const QList<QSslCertificate> known = configuration.caCertificates();
                for (const QSslCertificate& certificate : QSslCertificate::fromData(authority, QSsl::Pem))
                    if (!known.contains(certificate))
                        configuration.addCaCertificate(certificate);
                QSslConfiguration::setDefaultConfiguration(configuration);
                QList<QSslCertificate> certificates;
                for (const QByteArray& der : chain)
                    certificates.append(QSslCertificate(der, QSsl::Der));
                if (QSslCertificate::verify(certificates, host).isEmpty())
                    return {};
            }
            confirmCertificate(host, port, leaf);
            return {};
        } catch (const Error& error) {
            // A page asks for many parts of one server: its refusal is told once.
            static QSet<QString> told;
            const QString key = hostPort(host, port) + u' ' + leaf.fingerprint;
            if (trustPromptsAllowed() && !told.contains(key)) {
                told.insert(key);
                dialogs().showError(error.message());
            }
            return error.message();
        }
    };
}

} // namespace platform
