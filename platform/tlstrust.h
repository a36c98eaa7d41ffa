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
// client, by every web view and by the check mode: a certificate the system (or the machine's
// private authority) trusts is accepted; otherwise only one whose SHA-256 fingerprint is pinned
// for that host and port, where the machine's pins of an address leave the user's no say; an
// unknown one made for that host may be pinned by the user when a person is there to answer.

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
    // The names and addresses it is made for: its alternative names, else its common name.
    QStringList names;
};

QString formatFingerprint(QByteArrayView sha256);
// 64 hexadecimal digits, with or without ":" between pairs, either case; nullopt otherwise.
std::optional<QByteArray> parseFingerprint(QStringView text);
// Reads a DER certificate; the fingerprint is filled even when the rest cannot be read.
ServerCertificate describeCertificate(const QByteArray& der);
// Whether the certificate is made for host: a name of it equal to host (either case), a
// "*.rest" name matching one more label, or the same address.
bool namesHost(const ServerCertificate& certificate, const QString& host);
// "expired on DATE" or "not valid before DATE" at now; empty while it is valid.
QString datesProblem(const ServerCertificate& certificate, const QDateTime& now);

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

// The suite's one answer to "trusted by the system", for every client: OpenSSL's verification
// of the chain (leaf first, DER) for host, against the system's authorities (OpenSSL's default
// places: /etc/ssl/certs, or SSL_CERT_FILE and SSL_CERT_DIR when set) and the machine's private
// authority. Throws TlsTrustError when the authority is named but cannot be read.
bool systemTrusts(const QList<QByteArray>& chain, const QString& host);

enum class Trust { System, PinnedMachine, PinnedUser, Unknown, Mismatch };

struct TrustDecision {
    Trust trust = Trust::Unknown;
    QStringList pinnedFingerprints; // those that count for host:port, for a mismatch's message
    // The user's pins of host:port that the machine's pins of it void (those that differ).
    QStringList voidedUserPins;
};

// The rule: system trust wins. Where the machine's file pins host:port, only its pins count;
// elsewhere the user's, and a user's pin only of a certificate made for host. A counting pin
// that matches accepts; counting pins that all differ are a mismatch; none is unknown.
TrustDecision decideTrust(bool systemTrusted, bool madeForHost, const QString& host, int port,
                          QByteArrayView sha256, const QList<Pin>& pins);

// The policy's view of a chain presented by host:port, asking nobody: the system's verifier,
// then the pins files. Says once per run and address on standard error when the machine's
// pins void the user's.
TrustDecision judgeChain(const QList<QByteArray>& chain, const QString& host, int port);

// Whether a person may be asked to trust an unknown certificate in this process. Off unless
// a program with a person at its window turns it on; unattended runs never ask.
void setTrustPromptsAllowed(bool allowed);
bool trustPromptsAllowed();

// For a certificate that system trust refused: returns when it is pinned for host:port, or
// when a person asked now trusts it (then it is pinned for this user); only a certificate made
// for host is asked about. Throws TlsTrustError
// with the message otherwise. From another thread the question goes to the program's main
// thread; cancelled, asked while waiting, gives up the question (a refusal).
void confirmCertificate(const QString& host, int port, const ServerCertificate& certificate,
                        const std::function<bool()>& cancelled = {});

// Adds host:port to the user's pins; throws IoError when the file cannot be written.
void addUserPin(const QString& host, int port, const QString& fingerprint);

// The judge the web views use: systemTrusts, then confirmCertificate. Where a
// person is there, a refusal is also shown to them (once per certificate and run).
CertificateJudge webCertificateJudge();

// What the server at host:port presents, for the check mode.
struct ServerCertificateCheck {
    ServerCertificate certificate;
    TrustDecision decision;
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
// The certificate's dates and names where they are not what host:port should present; empty
// when they are. One sentence each.
QString certificateFacts(const QString& host, const ServerCertificate& certificate);
// That the machine's pins of host:port void the user's own pins of it.
QString voidedUserPinsNote(const QString& host, int port, const QStringList& voided);

} // namespace platform
