/*
 * Tests the JSON file behind the user store, where each key maps to an object of named string
 * values in a form a person can edit. Each test works in its own temporary folder through path().
 * Reading the file directly with QJsonDocument checks what is on disk, while openKey and
 * readString check what the store returns. The concurrency tests start two store_writer processes
 * through STORE_WRITER_EXE, each writing its values one write at a time. One test watches the file
 * while they run; the other checks every value afterwards.
 */
#include "platform/userstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kKey = QStringLiteral("Software\\Orivex");

// Returns an empty array when the file cannot be opened. In the reader test that would fail the
// JSON parse, so the file must exist at every moment.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class UserStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The store file sits in a subfolder: most tests create it first, while the first test leaves
    // it to the store.
    QString path() const { return dir.filePath(QStringLiteral("orivex/registry.json")); }
    // Two processes writing count values each ("first_N", "second_N") into the store at once.
    void startWriters(QProcess& first, QProcess& second, int count) const {
        // Both children write the same key of the same file. start() returns at once, so callers
        // wait for the children to start or finish.
        first.start(QStringLiteral(STORE_WRITER_EXE),
                    {path(), QStringLiteral("first_"), QString::number(count)});
        second.start(QStringLiteral(STORE_WRITER_EXE),
                     {path(), QStringLiteral("second_"), QString::number(count)});
    }
};

TEST_F(UserStoreTest, KeepsTheFileFormatPeopleEdit) {
    auto store = platform::makeJsonFileStore(path());
    // Without create, a missing key, here in a missing file, reads as no value; with create it is
    // made.
    EXPECT_FALSE(store->openKey(kKey, false).has_value());
    ASSERT_TRUE(store->openKey(kKey, true).has_value()); // a missing key is made empty
    // Backslashes, quotes and a trailing backslash must come back unchanged through JSON escaping.
    store->writeString(kKey, QStringLiteral("sirona_program"), QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    // An empty string is still stored, and its key becomes a JSON object in the file.
    store->writeString(QStringLiteral("Software\\Microsoft\\Internet Explorer\\PageSetup"),
                       QStringLiteral("header"), QString());

    const QJsonObject root = QJsonDocument::fromJson(readAll(path())).object();
    EXPECT_EQ(root.value(kKey).toObject().value(QStringLiteral("sirona_program")).toString(),
              QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    EXPECT_TRUE(root.value(QStringLiteral("Software\\Microsoft\\Internet Explorer\\PageSetup")).isObject());
    EXPECT_EQ(store->openKey(kKey, false)->readString(QStringLiteral("sirona_program")),
              QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    // value() reports a missing name as no value rather than as an empty string.
    EXPECT_FALSE(store->openKey(kKey, false)->value(QStringLiteral("missing")).has_value());
}

TEST_F(UserStoreTest, ValueOfAnotherTypeIsAnErrorNamingIt) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    // A number and a string sit under the same key: the string reads, and the number throws a
    // StoreError naming the value.
    writeAll(path(), R"({"Software\\Orivex": {"dicom_idpad": 6, "server_ip": "10.0.0.1"}})");
    auto store = platform::makeJsonFileStore(path());
    const auto key = store->openKey(kKey, false);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->readString(QStringLiteral("server_ip")), QStringLiteral("10.0.0.1"));
    try {
        key->readString(QStringLiteral("dicom_idpad"));
        FAIL() << "a number must not read as text";
    } catch (const platform::StoreError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid data type for 'dicom_idpad'"));
    }
}

// Anything a write would silently lose values of counts as damaged: not JSON, a key given
// twice (the parser keeps one), a value given twice, a key holding something else than values.
TEST_F(UserStoreTest, DamagedFileIsReportedAndNeverOverwritten) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    // Each case pairs a damaged text with a fragment its error must contain. The key spelled with
    // a Unicode escape counts as the same key, so duplicates are compared after unescaping. A key
    // must hold an object, not an array or text.
    const struct {
        QByteArray text;
        QString reason;
    } cases[] = {
        {"{\"Software\\\\Orivex\": {\"a\": \"b\"", QString()},
        {R"({"Software\\Orivex": {"a": "1"}, "Software\\Orivex": {"b": "2"}})",
         QStringLiteral("'Software\\Orivex' is given twice")},
        {R"({"Software\\Orivex": {"a": "1", "x": {"y": 1}, "a": "2"}})",
         QStringLiteral("'a' is given twice")},
        {R"({"Software\u005cOrivex": {"a": "1"}, "Software\\Orivex": {}})", QStringLiteral("given twice")},
        {R"({"Software\\Orivex": ["a", "b"]})",
         QStringLiteral("the key 'Software\\Orivex' does not hold named values")},
        {R"({"Software\\Orivex": "text"})", QStringLiteral("does not hold named values")},
        {R"(["Software\\Orivex"])", QStringLiteral("not a JSON object")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeAll(path(), c.text);
        auto store = platform::makeJsonFileStore(path());
        // Even opening with create refuses a damaged file.
        EXPECT_THROW(store->openKey(kKey, true), platform::StoreDamagedError);
        try {
            store->writeString(kKey, QStringLiteral("a"), QStringLiteral("c"));
            ADD_FAILURE() << "writing over a damaged file must fail";
        } catch (const platform::StoreDamagedError& e) {
            // The message names both the file and the reason.
            EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        // The file's bytes are unchanged after both refused calls.
        EXPECT_EQ(readAll(path()), c.text);
    }
    // Names that only look alike, and the same name in two different keys, are fine.
    writeAll(path(), R"({"Software\\Orivex": {"a": "1", "A": "2", "b": "a"}, "Other": {"a": "3"}})");
    // Names differing only in case, a name equal to another value's text and the same name under
    // another key are not duplicates.
    EXPECT_EQ(platform::makeJsonFileStore(path())->openKey(kKey, false)->readString(QStringLiteral("A")),
              QStringLiteral("2"));
}

// The file is replaced whole: a reader never sees it empty or half written, and a value it
// has once seen never disappears while two other processes write.
TEST_F(UserStoreTest, ReaderNeverSeesADamagedFileOrALostValueWhileTwoProcessesWrite) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    writeAll(path(), R"({"Software\\Orivex": {"kept": "yes"}})");
    // 150 values from each writer plus the one kept value give 301 names to see.
    constexpr int kCount = 150;
    QProcess first;
    QProcess second;
    startWriters(first, second, kCount);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(second.waitForStarted(10000));
    QSet<QString> seen;
    int reads = 0;
    // True until both children have exited.
    const auto running = [&] {
        return first.state() != QProcess::NotRunning || second.state() != QProcess::NotRunning;
    };
    // The read cap bounds the loop if a child never exits.
    while (running() && reads < 100000) {
        // Zero-timeout waits let each QProcess notice that its child has exited, so running() can
        // turn false without an event loop.
        first.waitForFinished(0);
        second.waitForFinished(0);
        const QByteArray data = readAll(path());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        // Every read must parse, so the file is never seen empty or partly written.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "read " << reads << ": " << data.constData();
        const QJsonObject values = doc.object().value(kKey).toObject();
        // Every name seen on an earlier read must still be present.
        for (const QString& name : std::as_const(seen))
            ASSERT_TRUE(values.contains(name)) << name.toStdString() << " disappeared at read " << reads;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            seen.insert(it.key());
        ++reads;
    }
    for (QProcess* writer : {&first, &second})
        ASSERT_TRUE(writer->state() == QProcess::NotRunning || writer->waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    // More than ten reads shows that the reader overlapped the writers.
    EXPECT_GT(reads, 10) << "the reader must have read while the writers wrote";
    EXPECT_EQ(seen.size(), 2 * kCount + 1);
}

TEST_F(UserStoreTest, TwoProcessesWritingAtOnceKeepEveryValue) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    constexpr int kCount = 150;
    QProcess first;
    QProcess second;
    startWriters(first, second, kCount);
    // With no reader in between, both children run their 150 writes each against the same file.
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    ASSERT_EQ(first.exitCode(), 0);
    ASSERT_EQ(second.exitCode(), 0);

    const auto key = platform::makeJsonFileStore(path())->openKey(kKey, false);
    ASSERT_TRUE(key.has_value());
    // Each value is named first_i or second_i and holds the text of i, so a write lost to the
    // other process fails here.
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(key->readString(QStringLiteral("first_%1").arg(i)), QString::number(i));
        EXPECT_EQ(key->readString(QStringLiteral("second_%1").arg(i)), QString::number(i));
    }
}

TEST_F(UserStoreTest, DefaultPathFollowsTheEnvironment) {
    // The environment variable overrides the path. Once it is unset, the default is registry.json
    // under .config in the home folder.
    qputenv("ORIVEX_REGISTRY", path().toUtf8());
    EXPECT_EQ(platform::defaultStorePath(), path());
    qunsetenv("ORIVEX_REGISTRY");
    EXPECT_EQ(platform::defaultStorePath(),
              QDir::homePath() + QStringLiteral("/.config/orivex/registry.json"));
}

} // namespace
