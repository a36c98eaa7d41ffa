/*
 * Helpers shared by tests: environment lookups that record a googletest failure when a service is
 * absent, small file reads and writes, redirection of the scanner configuration, and TrustSandbox.
 * TrustSandbox points the machine-config variable at a fresh temporary folder and deletes the user
 * pins file when it starts and ends. On destruction it removes the folder and restores that
 * variable and SSL_CERT_FILE to their earlier values.
 */
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

namespace testenv {

QString homeDir() {
    return QDir::homePath();
}

// ADD_FAILURE does not stop the test, so the caller still gets the empty value and must stop on
// it.
QString service(const char* variable, const char* serviceName) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        ADD_FAILURE() << "This test needs " << serviceName << " (" << variable
                      << " is not set); run it through ./dev test, which starts the services.";
    return value;
}

bool hasService(const char* variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

// True only when the file opens, every byte is written and the flush succeeds.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// A missing file and an empty file both give an empty list, and blank lines are dropped. With Any,
// "a\r\nb\nc" gives a, b and c.
QStringList fileLines(const QString& path, LineEnd end) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    switch (end) {
    case LineEnd::CrLf:
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    case LineEnd::Lf:
        return text.split(u'\n', Qt::SkipEmptyParts);
    case LineEnd::Any:
        break;
    }
    return text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

// Copies test.conf with the extra lines appended after a newline, copies dll.conf without checking
// the result, then repoints SANE_CONFIG_DIR at the folder. It returns the previous directory for
// restoring; on failure it returns empty and leaves the variable alone.
QString useSaneConfigWith(const QString& folder, const QByteArray& extraLines) {
    const QString services = qEnvironmentVariable("SANE_CONFIG_DIR");
    QFile source(services + QStringLiteral("/test.conf"));
    QFile target(folder + QStringLiteral("/test.conf"));
    if (services.isEmpty() || !QDir().mkpath(folder) || !source.open(QIODevice::ReadOnly) ||
        !target.open(QIODevice::WriteOnly) || target.write(source.readAll() + '\n' + extraLines) < 0)
        return {};
    target.close();
    QFile::copy(services + QStringLiteral("/dll.conf"), folder + QStringLiteral("/dll.conf"));
    qputenv("SANE_CONFIG_DIR", folder.toUtf8());
    return services;
}

// Ends with a newline after the last answer; a failed open is reported without stopping, and the
// path is returned anyway.
QString writeAnswers(const QString& folder, const QStringList& answers) {
    const QString path = folder + QStringLiteral("/answers.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write((answers.join(u'\n') + u'\n').toUtf8());
    return path;
}

// The random Id128 part keeps every sandbox in its own folder.
TrustSandbox::TrustSandbox()
    : dir_(QDir::tempPath() + QStringLiteral("/orivex-trust-") + QUuid::createUuid().toString(QUuid::Id128)),
      savedMachineDir_(qgetenv("ORIVEX_MACHINE_CONFIG_DIR")), savedSystemStore_(qgetenv("SSL_CERT_FILE")) {
    QDir().mkpath(dir_);
    qputenv("ORIVEX_MACHINE_CONFIG_DIR", dir_.toUtf8());
    QFile::remove(userPinsPath());
}

TrustSandbox::~TrustSandbox() {
    QDir(dir_).removeRecursively();
    QFile::remove(userPinsPath());
    // A variable that was set but empty comes back unset.
    if (savedMachineDir_.isEmpty())
        qunsetenv("ORIVEX_MACHINE_CONFIG_DIR");
    else
        qputenv("ORIVEX_MACHINE_CONFIG_DIR", savedMachineDir_);
    if (savedSystemStore_.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", savedSystemStore_);
}

QString TrustSandbox::machineDir() const {
    return dir_;
}

namespace {

void writeLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write((lines.join(u'\n') + u'\n').toUtf8());
}

} // namespace

void TrustSandbox::writeMachinePins(const QStringList& lines) const {
    writeLines(dir_ + QStringLiteral("/pins"), lines);
}

void TrustSandbox::writeMachineSettings(const QStringList& lines) const {
    writeLines(dir_ + QStringLiteral("/orivex.conf"), lines);
}

// Not undone here; the destructor restores the earlier value.
void TrustSandbox::setSystemStore(const QString& file) const {
    qputenv("SSL_CERT_FILE", QFile::encodeName(file));
}

QString TrustSandbox::userPinsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orivex/pins");
}

QStringList TrustSandbox::userPinLines() {
    return fileLines(userPinsPath(), LineEnd::Any);
}

} // namespace testenv
