/*
 * Provides the shared setup and helpers for tests that talk to the running practice web server.
 * SetUp reads the server's addresses and folders from the environment and skips the test when any
 * is missing. It then draws a random token and records the log file's current size. entries reads
 * only what was appended after that size, and entryFor narrows it to one request path carrying
 * this test's token. SetUp must therefore run before any log lookup.
 */
#include "simfixture.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// True if the token appears in the query, the path, or any multipart part's value or file name; an
// entry without "parts" yields an empty array, so only query and path count then.
bool carriesToken(const QJsonObject& entry, const QString& token) {
    if (entry.value(QStringLiteral("query")).toString().contains(token) ||
        entry.value(QStringLiteral("path")).toString().contains(token))
        return true;
    for (const auto& part : entry.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject object = part.toObject();
        if (object.value(QStringLiteral("value")).toString().contains(token) ||
            object.value(QStringLiteral("fileName")).toString().contains(token))
            return true;
    }
    return false;
}

} // namespace

// Every address and folder comes from the environment; SetUp treats any failure recorded while
// reading them as the server being absent.
void SimTest::readServices() {
    ORIVEX_REQUIRE_SERVICE(address, "ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
    ORIVEX_REQUIRE_SERVICE(httpsPort, "ORIVEX_WEB_HTTPS_PORT", "the stand-in practice web server (HTTPS)");
    ORIVEX_REQUIRE_SERVICE(data, "ORIVEX_WEB_DATA", "the stand-in practice web server");
    ORIVEX_REQUIRE_SERVICE(log, "ORIVEX_WEB_LOG", "the stand-in practice web server");
    base = QStringLiteral("http://") + address;
    // The HTTPS base is always loopback plus the port, whatever host the plain address names.
    httpsBase = QStringLiteral("https://127.0.0.1:") + httpsPort;
    dataDir = data;
    logPath = log;
}

void SimTest::SetUp() {
    readServices();
    if (HasFailure())
        GTEST_SKIP() << "the web server is not running";
    // Twelve characters of a braceless 128-bit id, so the token fits unescaped in queries and file
    // names and parallel tests do not pick up each other's entries.
    token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Log lines written before this offset belong to earlier tests and are skipped by entries; a
    // log that does not exist yet gives 0.
    logStart = QFileInfo(logPath).size();
}

std::unique_ptr<platform::HttpClient> SimTest::client(const platform::HttpOptions& options) {
    return platform::makeCurlHttpClientFactory()->create(options);
}

void SimTest::failNext(const QString& path, int status, int delayMs) {
    // times=1 limits the forced answer to the single next request on that path.
    client()->get(QStringLiteral("%1/__control/fail?path=%2&status=%3&delay_ms=%4&times=1")
                      .arg(base, path)
                      .arg(status)
                      .arg(delayMs));
}

QList<QJsonObject> SimTest::entries(const std::function<bool(const QJsonObject&)>& match) const {
    QFile file(logPath);
    // An unreadable log, or one shorter than logStart, yields no entries rather than an error, so
    // entryFor reports a count of zero.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logStart))
        return {};
    QList<QJsonObject> found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line that is not a JSON object, such as the empty piece after the last newline, parses
        // to an empty object and is dropped.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.isEmpty() && match(entry))
            found.append(entry);
    }
    return found;
}

QJsonObject SimTest::entryFor(const QString& path) const {
    const auto found = entries([&](const QJsonObject& entry) {
        return entry.value(QStringLiteral("path")).toString() == path && carriesToken(entry, token);
    });
    // Zero or several matches record a failure but the test goes on, with the first match or an
    // empty object.
    EXPECT_EQ(found.size(), 1) << "log entries for " << path.toStdString() << " with token "
                               << token.toStdString();
    return found.value(0);
}

QByteArray SimTest::storedFile(const QString& relative) const {
    // The marker makes a missing file fail comparisons visibly instead of looking like an empty
    // file.
    QFile file(QDir(dataDir).filePath(QStringLiteral("www/") + relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
