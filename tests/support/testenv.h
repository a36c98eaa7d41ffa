#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testenv {

// The temporary home this test process runs in (HOME, XDG_CONFIG_HOME and the
// common documents folder all point inside it).
QString homeDir();

// Value of a service variable set by ./dev test; fails the calling test with a message
// naming the service when it is missing, so a missing service never passes silently.
QString service(const char* variable, const char* serviceName);

// True when the variable is set; for tests that skip only optional extras.
bool hasService(const char* variable);

// Points SANE_CONFIG_DIR at folder, holding the services' SANE configuration with extraLines
// added to the test backend's file (a status code to report, say). Returns the folder it
// replaced, to be set back; empty when the configuration could not be written.
QString useSaneConfigWith(const QString& folder, const QByteArray& extraLines);

// How a file's lines end: exactly CR LF (the programs' logs), exactly LF (the dialog log), or
// either, where the test does not care.
enum class LineEnd { CrLf, Lf, Any };

// Makes or replaces the file with exactly these bytes; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);

// The non-empty lines of a UTF-8 text file; none when it cannot be read.
QStringList fileLines(const QString& path, LineEnd end);

// Writes answers for scripted dialogs, one a line, to FOLDER/answers.txt and returns its path.
QString writeAnswers(const QString& folder, const QStringList& answers);

// The certificate trust of one test: the machine-wide folder is a fresh one of its own (no
// pins, no private authority) and the user has no pins; both are set back when it ends.
class TrustSandbox {
public:
    TrustSandbox();
    ~TrustSandbox();
    TrustSandbox(const TrustSandbox&) = delete;
    TrustSandbox& operator=(const TrustSandbox&) = delete;

    QString machineDir() const;
    // Writes the machine-wide pins file, or the machine-wide settings file, with these lines.
    void writeMachinePins(const QStringList& lines) const;
    void writeMachineSettings(const QStringList& lines) const;
    // Points OpenSSL's SSL_CERT_FILE, the system's authorities, at file until the sandbox ends.
    void setSystemStore(const QString& file) const;
    // The user's pins file and its lines ({} when it does not exist).
    static QString userPinsPath();
    static QStringList userPinLines();

private:
    QString dir_;
    QByteArray savedMachineDir_;
    QByteArray savedSystemStore_;
};

} // namespace testenv

// Use in a test body: fetches the variable or fails the test with the service's name.
#define ORIVEX_REQUIRE_SERVICE(var, variable, serviceName)                                                   \
    const QString var = testenv::service(variable, serviceName);                                             \
    if (var.isEmpty())                                                                                       \
    return
