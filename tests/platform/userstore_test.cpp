#include "platform/userstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kKey = QStringLiteral("Software\\Orivex");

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
    QString path() const { return dir.filePath(QStringLiteral("orivex/registry.json")); }
};

TEST_F(UserStoreTest, KeepsTheFileFormatPeopleEdit) {
    auto store = platform::makeJsonFileStore(path());
    EXPECT_FALSE(store->openKey(kKey, false).has_value());
    ASSERT_TRUE(store->openKey(kKey, true).has_value()); // a missing key is made empty
    store->writeString(kKey, QStringLiteral("sirona_program"), QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    store->writeString(QStringLiteral("Software\\Microsoft\\Internet Explorer\\PageSetup"),
                       QStringLiteral("header"), QString());

    const QJsonObject root = QJsonDocument::fromJson(readAll(path())).object();
    EXPECT_EQ(root.value(kKey).toObject().value(QStringLiteral("sirona_program")).toString(),
              QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    EXPECT_TRUE(root.value(QStringLiteral("Software\\Microsoft\\Internet Explorer\\PageSetup")).isObject());
    EXPECT_EQ(store->openKey(kKey, false)->readString(QStringLiteral("sirona_program")),
              QStringLiteral("C:\\Sidexis\\ \"quoted\" \\"));
    EXPECT_FALSE(store->openKey(kKey, false)->value(QStringLiteral("missing")).has_value());
}

TEST_F(UserStoreTest, ValueOfAnotherTypeIsAnErrorNamingIt) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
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

TEST_F(UserStoreTest, DamagedFileIsReportedAndNeverOverwritten) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    const QByteArray damaged = "{\"Software\\\\Orivex\": {\"a\": \"b\"";
    writeAll(path(), damaged);
    auto store = platform::makeJsonFileStore(path());
    EXPECT_THROW(store->openKey(kKey, true), platform::StoreDamagedError);
    try {
        store->writeString(kKey, QStringLiteral("a"), QStringLiteral("c"));
        FAIL() << "writing over a damaged file must fail";
    } catch (const platform::StoreDamagedError& e) {
        EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
    }
    EXPECT_EQ(readAll(path()), damaged);
}

TEST_F(UserStoreTest, TwoProcessesWritingAtOnceKeepEveryValue) {
    QDir().mkpath(dir.filePath(QStringLiteral("orivex")));
    constexpr int kCount = 150;
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(STORE_WRITER_EXE),
                {path(), QStringLiteral("first_"), QString::number(kCount)});
    second.start(QStringLiteral(STORE_WRITER_EXE),
                 {path(), QStringLiteral("second_"), QString::number(kCount)});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    ASSERT_EQ(first.exitCode(), 0);
    ASSERT_EQ(second.exitCode(), 0);

    const auto key = platform::makeJsonFileStore(path())->openKey(kKey, false);
    ASSERT_TRUE(key.has_value());
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(key->readString(QStringLiteral("first_%1").arg(i)), QString::number(i));
        EXPECT_EQ(key->readString(QStringLiteral("second_%1").arg(i)), QString::number(i));
    }
}

TEST_F(UserStoreTest, DefaultPathFollowsTheEnvironment) {
    qputenv("ORIVEX_REGISTRY", path().toUtf8());
    EXPECT_EQ(platform::defaultStorePath(), path());
    qunsetenv("ORIVEX_REGISTRY");
    EXPECT_EQ(platform::defaultStorePath(),
              QDir::homePath() + QStringLiteral("/.config/orivex/registry.json"));
}

} // namespace
