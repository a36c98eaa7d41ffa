// The names of a page, the upload's parts and the page file, without a window.
#include "pageupload.h"
#include "scannerfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scanner;

namespace {

const QDateTime kAt(QDate(2024, 3, 15), QTime(14, 30, 5));

} // namespace

TEST(ScannerNames, TemporaryAndUploadNamesPerPage) {
    struct Case {
        QString typed;
        int page;
        QString temporary;
        QString upload;
    };
    const Case cases[] = {
        {QStringLiteral("letter"), 1, QStringLiteral("tmpimg_20240315143005.png"),
         QStringLiteral("letter_20240315143005.png")},
        // Page 0 counts as below 2: no suffix.
        {QStringLiteral("letter"), 0, QStringLiteral("tmpimg_20240315143005.png"),
         QStringLiteral("letter_20240315143005.png")},
        {QStringLiteral("letter"), 2, QStringLiteral("tmpimg_pg2_20240315143005.png"),
         QStringLiteral("letter_pg2_20240315143005.png")},
        {QStringLiteral("letter"), 12, QStringLiteral("tmpimg_pg12_20240315143005.png"),
         QStringLiteral("letter_pg12_20240315143005.png")},
        // The typed name never reaches the page file; its slashes never reach the server.
        {QStringLiteral("a/b\\c"), 3, QStringLiteral("tmpimg_pg3_20240315143005.png"),
         QStringLiteral("a_b_c_pg3_20240315143005.png")},
        {QStringLiteral("//x\\\\"), 1, QStringLiteral("tmpimg_20240315143005.png"),
         QStringLiteral("__x___20240315143005.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " page " + std::to_string(c.page));
        EXPECT_EQ(temporaryFileName(c.page, kAt), c.temporary);
        EXPECT_EQ(uploadName(c.typed, c.page, kAt), c.upload);
    }
    // 24-hour clock, every field two digits.
    EXPECT_EQ(timeStamp(QDateTime(QDate(2025, 1, 2), QTime(21, 4, 9))), QStringLiteral("20250102210409"));
}

TEST(ScannerNames, ReplaceEachWorksInOrderIgnoringCase) {
    EXPECT_EQ(ReplaceEach(QStringLiteral("aXbxc"), {QStringLiteral("x")}, {QStringLiteral("-")}),
              QStringLiteral("a-b-c"));
    // Later pairs see what earlier ones made.
    EXPECT_EQ(ReplaceEach(QStringLiteral("ab"), {QStringLiteral("a"), QStringLiteral("b")},
                          {QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("cc"));
    EXPECT_EQ(ReplaceEach(QString(), {QStringLiteral("/")}, {QStringLiteral("_")}), QString());
    EXPECT_EQ(ReplaceEach(QStringLiteral("ab"), {QString()}, {QStringLiteral("_")}), QStringLiteral("ab"));
}

TEST(ScannerNames, AddressAndServerPathTakeTheArgumentsUnchanged) {
    EXPECT_EQ(serverPath(QStringLiteral("1234")), QStringLiteral("store/1234/imported/"));
    EXPECT_EQ(serverPath(QStringLiteral("../x y")), QStringLiteral("store/../x y/imported/"));
    const Arguments arguments = Arguments::fromCommandLine(
        {QStringLiteral("ovScanner"), QStringLiteral("web:8080"), QStringLiteral("7")});
    EXPECT_EQ(arguments.httpStr, QString());
    EXPECT_EQ(uploadUrl({QStringLiteral("web:8080"), QStringLiteral("7"), QStringLiteral("HTTPS")}),
              QStringLiteral("HTTPS://web:8080/php/documents/file_handler.php"));
}

TEST(ScannerNames, FivePartsInOrder) {
    const auto parts = uploadParts(QStringLiteral("1234"), QStringLiteral("a_b_20240315143005.png"),
                                   QStringLiteral("/somewhere/tmpimg_20240315143005.png"));
    ASSERT_EQ(parts.size(), 5);
    const QList<QByteArray> names{"action", "serverPath", "fileName", "backupFile", "Filedata"};
    const QList<QByteArray> values{"upload", "store/1234/imported/", "a_b_20240315143005.png", "0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts.at(i).name, names.at(i));
        EXPECT_EQ(parts.at(i).data, values.at(i));
        EXPECT_FALSE(parts.at(i).isFile());
        EXPECT_EQ(parts.at(i).contentType, "text/plain");
        EXPECT_EQ(parts.at(i).transferEncoding, "quoted-printable");
    }
    EXPECT_EQ(parts.at(4).name, "Filedata");
    EXPECT_EQ(parts.at(4).sourcePath, QStringLiteral("/somewhere/tmpimg_20240315143005.png"));
    EXPECT_EQ(parts.at(4).fileName, QStringLiteral("tmpimg_20240315143005.png"));
    EXPECT_EQ(parts.at(4).contentType, "image/png");
    EXPECT_EQ(parts.at(4).transferEncoding, "binary");
}

TEST(ScannerPageFile, BaselineColourJpegWhateverThePageFormat) {
    QTemporaryDir dir;
    for (const auto format :
         {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_Mono}) {
        SCOPED_TRACE(static_cast<int>(format));
        const QString path = dir.filePath(QStringLiteral("tmpimg_1.png"));
        writeJpeg(testPage(123, 77, format), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const JpegInfo info = jpegInfo(file.readAll());
        EXPECT_TRUE(info.baseline);
        EXPECT_EQ(info.components, 3);
        EXPECT_EQ(info.width, 123);
        EXPECT_EQ(info.height, 77);
    }
}

TEST(ScannerPageFile, PrivateFolderOfThisProcess) {
    QTemporaryDir shared;
    qputenv("TMPDIR", shared.path().toUtf8());
    const Arguments arguments{QStringLiteral("web"), QStringLiteral("1"), QStringLiteral("http")};
    QString first;
    {
        PageUploader uploader(arguments);
        first = uploader.GetTempDirectory();
        EXPECT_TRUE(first.endsWith(u'/'));
        const QString folder = QDir::cleanPath(first);
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::cleanPath(shared.path()));
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(uploader.GetTempDirectory(), first);
        PageUploader other(arguments);
        EXPECT_NE(other.GetTempDirectory(), first);
    }
    // An empty folder goes with the program.
    EXPECT_FALSE(QFileInfo::exists(first));
    qunsetenv("TMPDIR");
}
