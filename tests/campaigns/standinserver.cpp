/*
 * Runs an external practice server process on a scratch database and exposes what it records.
 * start must come first: it launches the executable on port 0, then reads back the port the server
 * wrote to a port file and stores it in address_. failNext, requests and webRoot all build on
 * data_ and address_ set there. stop kills the process, and the destructor calls stop.
 */
#include "standinserver.h"

#include "scratchdb.h"

#include "platform/http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

bool StandInServer::start(const ScratchDatabase& db) {
    // The data directory is fixed below the home directory, and mkpath succeeds whether or not it
    // already exists.
    data_ = QDir::homePath() + QStringLiteral("/web");
    QDir().mkpath(data_);
    const QString portFile = data_ + QStringLiteral("/port");
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(
        QStringLiteral(PRACTICE_SIM_EXE),
        {QStringLiteral("serve"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
         QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
         QStringLiteral("--data"), data_, QStringLiteral("--db"),
         QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres").arg(db.port()).arg(db.name())});
    QFile file(portFile);
    // Waits up to 10 s for the port file to gain content. If it never does, or the file cannot be
    // opened, start returns false and address_ is left as it was.
    if (!QTest::qWaitFor([&] { return QFileInfo(portFile).size() > 0; }, 10000) ||
        !file.open(QIODevice::ReadOnly))
        return false;
    address_ = QStringLiteral("127.0.0.1:") + QString::fromUtf8(file.readAll()).trimmed();
    return true;
}

void StandInServer::stop() {
    // A process that was never started or has already ended returns at once, so the destructor can
    // run after a failed start.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

QString StandInServer::webRoot() const {
    return data_ + QStringLiteral("/www");
}

QByteArray StandInServer::requests() const {
    QFile log(data_ + QStringLiteral("/requests.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

void StandInServer::failNext(const QString& path, int status) {
    // Sends a GET through a new curl client to the server's own control path, asking it to fail
    // once with the given status.
    platform::makeCurlHttpClientFactory()->create({})->get(
        QStringLiteral("http://%1/__control/fail?path=%2&status=%3&times=1").arg(address_, path).arg(status));
}
