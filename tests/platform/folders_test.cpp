// A new account has no Documents folder; the programs read their settings there, so asking
// for it makes it.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TEST(FoldersTest, TheDocumentsFolderOfANewAccountIsMade) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    const QString documents = platform::userDocumentsFolder();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(documents, home.filePath(QStringLiteral("Documents")));
    EXPECT_TRUE(QFileInfo(documents).isDir());
}

} // namespace
