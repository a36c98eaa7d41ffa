#pragma once

#include "platform/http.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A test against the running stand-in web server (tools/services/20-practice-sim.sh).
// Tests run in parallel against one server, so each one marks its requests with a token of
// its own and picks its log entries by that token.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A client with the given options (the form client's headers by default).
    static std::unique_ptr<platform::HttpClient> client(const platform::HttpOptions& options = {});
    // Asks the server to answer path with status (after delayMs) for the next request.
    void failNext(const QString& path, int status, int delayMs = 0);
    // The log entries written since SetUp that match; waits for none (the server logs
    // before it answers).
    QList<QJsonObject> entries(const std::function<bool(const QJsonObject&)>& match) const;
    // The one entry since SetUp for this path whose query or parts carry the token.
    QJsonObject entryFor(const QString& path) const;
    // Bytes of a file below the server's web root.
    QByteArray storedFile(const QString& relative) const;

    void readServices();

    QString base;      // http://127.0.0.1:PORT
    QString httpsBase; // https://127.0.0.1:PORT
    QString dataDir;
    QString logPath;
    QString token; // unique per test
    qint64 logStart = 0;
};
