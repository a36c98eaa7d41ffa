// The settings store written by eight processes at once, a thousand values each, while this
// process reads it in a loop: every read sees a whole file, no value once seen goes missing,
// and all eight thousand values are there at the end.
#include "faultfigures.h"

#include "platform/userstore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

const QString kKey = QStringLiteral("Software\\Orivex");
constexpr int kWriters = 8;
constexpr int kWrites = 1000;
// A guard against a deadlock, not a figure (the figure is the longest single write). The
// sanitizer build runs the writers several times slower; either stays under the test's limit
// of 900 s (CMakeLists.txt).
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kWritersWithinMs = 840'000;
#else
constexpr qint64 kWritersWithinMs = 600'000;
#endif

// The values of the key as the file holds them now; fails the test on a file not whole.
QJsonObject valuesOnDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return doc.object().value(kKey).toObject();
}

TEST(StoreFault, EightWritersAndAReaderLoseNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("registry.json"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        auto writer = std::make_unique<QProcess>();
        writer->start(QStringLiteral(STORE_WRITER_EXE),
                      {path, QStringLiteral("w%1_").arg(w), QString::number(kWrites)});
        ASSERT_TRUE(writer->waitForStarted(10000));
        writers.push_back(std::move(writer));
    }
    const auto running = [&] {
        bool any = false;
        for (const auto& writer : writers) {
            writer->waitForFinished(0); // takes in the process's end without waiting
            any = any || writer->state() != QProcess::NotRunning;
        }
        return any;
    };

    auto store = platform::makeJsonFileStore(path);
    QElapsedTimer total;
    total.start();
    QJsonObject seen;
    int reads = 0;
    qint64 longestRead = 0;
    while (running()) {
        ASSERT_LT(total.elapsed(), kWritersWithinMs)
            << "the writers did not finish within " << kWritersWithinMs / 60'000 << " minutes";
        QElapsedTimer read;
        read.start();
        std::optional<platform::StoreKey> key;
        ASSERT_NO_THROW(key = store->openKey(kKey, false)) << "a reader saw the file half written";
        longestRead = std::max(longestRead, read.elapsed());
        const QJsonObject now = valuesOnDisk(path);
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
            ASSERT_EQ(now.value(it.key()), *it) << "value " << qPrintable(it.key()) << " went missing";
        seen = now;
        ++reads;
    }

    qint64 longestWrite = 0;
    for (const auto& writer : writers) {
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().constData();
        longestWrite = std::max(longestWrite, writer->readAllStandardOutput().trimmed().toLongLong());
    }
    const QJsonObject values = valuesOnDisk(path);
    EXPECT_EQ(values.size(), kWriters * kWrites);
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(values.value(QStringLiteral("w%1_%2").arg(w).arg(i)).toString(), QString::number(i));
    EXPECT_GT(reads, 1);
    faults::recordFigure(
        QStringLiteral("store: 8 writers x 1,000 writes, reader looping (%1 reads, %2 s in all)")
            .arg(reads)
            .arg(total.elapsed() / 1000),
        QStringLiteral("none (no write refused, no read failed)"), std::max(longestWrite, longestRead),
        values.size() != kWriters * kWrites);
}

} // namespace
