#pragma once

#include "platform/certificatejudge.h"
#include "platform/http.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// The suite's one trust policy for the practice web server's certificate, used by the HTTP
// client and by every web view: a certificate the system (or the machine's private authority)
// trusts is accepted; otherwise only one whose SHA-256 fingerprint is pinned for that host
// and port; an unknown one may be pinned by the user when a person is there to answer.

// A certificate was refused by the policy; the text names the host, the fingerprint(s) and
// what to do. Nothing was sent.
class TlsTrustError : public HttpConnectionError {
public:
    using HttpConnectionError::HttpConnectionError;
};

// A server's certificate as shown to people and compared with pins.
struct ServerCertificate {
    QByteArray der;
    QByteArray sha256;   // of the DER bytes
    QString fingerprint; // sha256 as "AB:CD:...", 32 pairs
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validTo;
};

QString formatFingerprint(QByteArrayView sha256);
// 64 hexadecimal digits, with or without ":" between pairs, either case; nullopt otherwise.
std::optional<QByteArray> parseFingerprint(QStringView text);
// Reads a DER certificate; the fingerprint is filled even when the rest cannot be read.
ServerCertificate describeCertificate(const QByteArray& der);

enum class PinSource { Machine, User };

struct Pin {
    QString host; // lower case; an IPv6 address without brackets
    int port = 0;
    QByteArray sha256;
    PinSource source = PinSource::Machine;
};

struct Pins {
    QList<Pin> pins;
    // "FILE line N: why": lines that were skipped.
    QStringList problems;
};

// The pins file format: one "HOST:PORT FINGERPRINT" per line ("[IPV6]:PORT" for an IPv6
// address), "#" starts a comment line, blank lines are ignored. A damaged line is skipped and
// named in problems.
Pins parsePins(QByteArrayView text, const QString& fileName, PinSource source);
QString pinLine(const QString& host, int port, const QString& fingerprint);

// The machine-wide folder: $ORIVEX_MACHINE_CONFIG_DIR, default /etc/orivex.
QString machineConfigDir();
// The machine-wide pins the IT person keeps: FOLDER/pins.
QString machinePinsPath();
// The user's own pins: $XDG_CONFIG_HOME/orivex/pins.
QString userPinsPath();
// The machine-wide settings: FOLDER/orivex.conf, an ini file; [tls] authority= names the
// private authority's certificate file (PEM), relative to the folder when not absolute.
QString machineSettingsPath();
// The private authority's certificates (PEM), empty when none is named. Throws TlsTrustError
// when one is named but cannot be read, so that the setting's fault is seen.
QByteArray privateAuthorityPem();

// Both files, machine first; a file that does not exist has no pins.
Pins loadPins();

enum class Trust { System, PinnedMachine, PinnedUser, Unknown, Mismatch };

struct TrustDecision {
    Trust trust = Trust::Unknown;
    QStringList pinnedFingerprints; // those of host:port, for a mismatch's message
};

// The rule: system trust wins; then any pin of host:port that matches; pins of host:port
// that all differ are a mismatch; no pin for host:port is unknown.
TrustDecision decideTrust(bool systemTrusted, const QString& host, int port, QByteArrayView sha256,
                          const QList<Pin>& pins);

// Whether a person may be asked to trust an unknown certificate in this process. Off unless
// a program with a person at its window turns it on; unattended runs never ask.
void setTrustPromptsAllowed(bool allowed);
bool trustPromptsAllowed();

// For a certificate that system trust refused: returns when it is pinned for host:port, or
// when a person asked now trusts it (then it is pinned for this user). Throws TlsTrustError
// with the message otherwise. From another thread the question goes to the program's main
// thread; cancelled, asked while waiting, gives up the question (a refusal).
void confirmCertificate(const QString& host, int port, const ServerCertificate& certificate,
                        const std::function<bool()>& cancelled = {});

// Adds host:port to the user's pins; throws IoError when the file cannot be written.
void addUserPin(const QString& host, int port, const QString& fingerprint);

// The judge the web views use: the private authority, then confirmCertificate. Where a
// person is there, a refusal is also shown to them (once per certificate and run).
CertificateJudge webCertificateJudge();

// What the server at host:port presents, for the check mode.
struct ServerCertificateCheck {
    ServerCertificate certificate;
    Trust trust = Trust::Unknown;
    QStringList pinnedFingerprints;
    QStringList problems; // damaged lines of the pins files
};
// Connects (within boundMs for the connection and the handshake), reads the certificate and
// says how the policy sees it. Throws HttpConnectionError when no TLS handshake was made.
ServerCertificateCheck serverCertificate(const QString& host, int port, int boundMs);

// The texts the policy shows, written once.
QString unknownCertificateQuestion(const QString& host, int port, const ServerCertificate& certificate);
QString unknownCertificateRefusal(const QString& host, int port, const ServerCertificate& certificate);
QString mismatchRefusal(const QString& host, int port, const ServerCertificate& certificate,
                        const QStringList& pinned);

} // namespace platform
