#include "platform/singleinstance.h"
#include "platform/urlopener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

using platform::InstanceLock;

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainWhenReleased) {
    auto first = InstanceLock::acquire(QStringLiteral("OrivexTest"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(InstanceLock::lockPath(QStringLiteral("OrivexTest"))
                    .startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_FALSE(InstanceLock::acquire(QStringLiteral("OrivexTest")));
    EXPECT_TRUE(InstanceLock::acquire(QStringLiteral("OtherName")));
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(QStringLiteral("OrivexTest")));
}

TEST(InstanceLock, AnotherProcessHoldingItIsSeen) {
    // flock(1) holds the same kind of lock from another process while it runs "read".
    const QString path = InstanceLock::lockPath(QStringLiteral("OrivexTest"));
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {path, QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; read x")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_FALSE(InstanceLock::acquire(QStringLiteral("OrivexTest")));
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(InstanceLock::acquire(QStringLiteral("OrivexTest")));
}

TEST(InstanceLock, WithoutARuntimeFolderTheTempFolderNamesTheUser) {
    qputenv("XDG_RUNTIME_DIR", QByteArray());
    const QString path = InstanceLock::lockPath(QStringLiteral("OrivexTest"));
    EXPECT_TRUE(path.startsWith(QDir::tempPath())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("-%1.lock").arg(::getuid()))) << path.toStdString();
    qputenv("XDG_RUNTIME_DIR", QByteArray("/nonexistent-folder"));
    EXPECT_TRUE(InstanceLock::lockPath(QStringLiteral("OrivexTest")).startsWith(QDir::tempPath()));
}

TEST(UrlOpener, AutomationLogsTheUrlsInsteadOfOpeningThem) {
    const QString log = QDir::homePath() + QStringLiteral("/urls.log");
    auto opener = platform::makeLoggingUrlOpener(log);
    opener->open(QStringLiteral("http://127.0.0.1:8282/orivex_docs/document_results/r1.html"));
    opener->open(QStringLiteral("https://example.invalid/a b"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("http://127.0.0.1:8282/orivex_docs/document_results/r1.html\n"
                                         "https://example.invalid/a b\n"));
}
