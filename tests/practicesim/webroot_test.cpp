// The server run on a data folder of its own: at start every image folder gets the list file
// that the document editor's image manager reads first; a list already there is kept.
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A missing file reads as a marker, so an absent list shows up in the failure instead of comparing
// as empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes) {
    // Makes the parent folders first: the section drops the last path component. ASSERT_TRUE below
    // only returns from this helper, not from the test.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(SimWebRoot, ImageFoldersWithoutAListGetOneAtStart) {
    QTemporaryDir data;
    const QString images = data.filePath(QStringLiteral("www/orivex_docs/mailing_images"));
    write(images + QStringLiteral("/plain/b.png"), "b");
    write(images + QStringLiteral("/plain/a.jpg"), "a");
    QDir().mkpath(images + QStringLiteral("/empty"));
    // This folder also holds other.jpg, which the kept list does not name; the list must still
    // stay byte for byte as written.
    const QByteArray kept = "[internal]\r\ncount=1\r\n0=mine.jpg\r\n[external]\r\ncount=0\r\n";
    write(images + QStringLiteral("/listed/imglist.txt"), kept);
    write(images + QStringLiteral("/listed/other.jpg"), "o");

    QProcess server;
    const QString portFile = data.filePath(QStringLiteral("port"));
    // Port 0 lets the server choose one; the port file tells that it is listening.
    server.start(QStringLiteral(ORIVEX_BINARY_DIR "/practice-sim/practice-sim"),
                 {QStringLiteral("serve"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                  QStringLiteral("--data"), data.path()});
    // Waits until the port file appears or the server exits; the lists are expected by then, so
    // the server is killed straight after.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(portFile) || server.state() == QProcess::NotRunning; }, 20000));
    server.kill();
    server.waitForFinished(5000);

    // Entries are sorted by name, not by the order the files were written (a.jpg before b.png),
    // with CRLF line ends and an empty external section.
    EXPECT_EQ(readAll(images + QStringLiteral("/plain/imglist.txt")),
              "[internal]\r\ncount=2\r\n0=a.jpg\r\n1=b.png\r\n[external]\r\ncount=0\r\n");
    EXPECT_EQ(readAll(images + QStringLiteral("/empty/imglist.txt")),
              "[internal]\r\ncount=0\r\n[external]\r\ncount=0\r\n");
    EXPECT_EQ(readAll(images + QStringLiteral("/listed/imglist.txt")), kept);
}

} // namespace
