// The names of a page, the upload's parts and the page file, without a window.
#include "blankpage.h"
#include "keptpages.h"
#include "pageupload.h"
#include "scannerfixture.h"
#include "uploadpipeline.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using namespace scanner;

namespace {

// A fixed moment keeps the names reproducible; each expected name ends with its 14-digit stamp.
const QDateTime kAt(QDate(2024, 3, 15), QTime(14, 30, 5));

} // namespace

// Each case pairs a typed name and page number with the page file's temporary name and the name it
// is uploaded under.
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
    // SCOPED_TRACE labels any failure with the typed name and the page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " page " + std::to_string(c.page));
        // The temporary name depends only on page and time. In the upload name each slash and
        // backslash becomes an underscore, so "a/b\\c" on page 3 gives "a_b_c_pg3_" plus the
        // stamp.
        EXPECT_EQ(temporaryFileName(c.page, kAt), c.temporary);
        EXPECT_EQ(uploadName(c.typed, c.page, kAt), c.upload);
    }
    // 24-hour clock, every field two digits.
    EXPECT_EQ(timeStamp(QDateTime(QDate(2025, 1, 2), QTime(21, 4, 9))), QStringLiteral("20250102210409"));
}

// ReplaceEach applies the pairs one after another and matches regardless of case, so "x" also
// replaces the capital "X".
TEST(ScannerNames, ReplaceEachWorksInOrderIgnoringCase) {
    EXPECT_EQ(ReplaceEach(QStringLiteral("aXbxc"), {QStringLiteral("x")}, {QStringLiteral("-")}),
              QStringLiteral("a-b-c"));
    // Later pairs see what earlier ones made.
    EXPECT_EQ(ReplaceEach(QStringLiteral("ab"), {QStringLiteral("a"), QStringLiteral("b")},
                          {QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("cc"));
    // Empty input stays empty, and an empty search string leaves the text unchanged.
    EXPECT_EQ(ReplaceEach(QString(), {QStringLiteral("/")}, {QStringLiteral("_")}), QString());
    EXPECT_EQ(ReplaceEach(QStringLiteral("ab"), {QString()}, {QStringLiteral("_")}), QStringLiteral("ab"));
}

TEST(ScannerNames, AddressAndServerPathTakeTheArgumentsUnchanged) {
    // The patient id goes verbatim between "store/" and "/imported/", dot segments and blanks
    // included.
    EXPECT_EQ(serverPath(QStringLiteral("1234")), QStringLiteral("store/1234/imported/"));
    EXPECT_EQ(serverPath(QStringLiteral("../x y")), QStringLiteral("store/../x y/imported/"));
    // With only the address and id given, httpStr stays empty.
    const Arguments arguments = Arguments::fromCommandLine(
        {QStringLiteral("ovScanner"), QStringLiteral("web:8080"), QStringLiteral("7")});
    EXPECT_EQ(arguments.httpStr, QString());
    // The scheme is used as given, letter case included.
    EXPECT_EQ(uploadUrl({QStringLiteral("web:8080"), QStringLiteral("7"), QStringLiteral("HTTPS")}),
              QStringLiteral("HTTPS://web:8080/php/documents/file_handler.php"));
}

// The four text parts come first in fixed order, then the file; backupFile always carries "0"
// here.
TEST(ScannerNames, FivePartsInOrder) {
    const auto parts = uploadParts(QStringLiteral("1234"), QStringLiteral("a_b_20240315143005.png"),
                                   QStringLiteral("/somewhere/tmpimg_20240315143005.png"));
    ASSERT_EQ(parts.size(), 5);
    const QList<QByteArray> names{"action", "serverPath", "fileName", "backupFile", "Filedata"};
    const QList<QByteArray> values{"upload", "store/1234/imported/", "a_b_20240315143005.png", "0"};
    // The first four parts are text/plain and quoted-printable and carry no file.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts.at(i).name, names.at(i));
        EXPECT_EQ(parts.at(i).data, values.at(i));
        EXPECT_FALSE(parts.at(i).isFile());
        EXPECT_EQ(parts.at(i).contentType, "text/plain");
        EXPECT_EQ(parts.at(i).transferEncoding, "quoted-printable");
    }
    EXPECT_EQ(parts.at(4).name, "Filedata");
    EXPECT_EQ(parts.at(4).sourcePath, QStringLiteral("/somewhere/tmpimg_20240315143005.png"));
    // The file part is named after the base name of sourcePath, the temporary name; the upload
    // name travels in the fileName text part.
    EXPECT_EQ(parts.at(4).fileName, QStringLiteral("tmpimg_20240315143005.png"));
    EXPECT_EQ(parts.at(4).contentType, "image/png");
    EXPECT_EQ(parts.at(4).transferEncoding, "binary");
}

// Whatever the pixel format, including mono and grey, the written file is a baseline
// three-component JPEG at the page's size, although its path ends in .png.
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

// The file's luminance quantisation table is libjpeg's standard one scaled for quality 90.
TEST(ScannerPageFile, JpegQualityIs90) {
    constexpr int kStandardLuminance[64] = {
        16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
        69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
    constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Entry i is the table value at kZigzag[i] scaled by 20 percent with rounding. For example,
    // the first value 16 gives (16 * 20 + 50) / 100 = 3; the clamp keeps every entry within 1 to
    // 255.
    QList<int> expected;
    for (int natural : kZigzag)
        expected << std::clamp((kStandardLuminance[natural] * 20 + 50) / 100, 1, 255); // scale 200 - 2 * 90
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmpimg_1.png"));
    writeJpeg(testPage(64, 64), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(luminanceQuantisation(file.readAll()), expected);
}

TEST(ScannerMessages, EndOfScanTellsWhatBecameOfThePages) {
    const QString folder = QStringLiteral("/home/u/.local/share/orivex/ovScanner/unsent/patient-7");
    // Builds a report whose kept folder is always the fixed path above, so the messages can name
    // it.
    const auto report = [&](int sent, int notSent, int empty, const QString& failure, bool status,
                            const QString& notSaved) {
        BatchReport r;
        r.sent = sent;
        r.notSent = notSent;
        r.emptyPages = empty;
        r.firstFailure = failure;
        r.statusFailure = status;
        r.notSaved = notSaved;
        r.keptFolder = folder;
        return r;
    };
    // All pages sent gives no message. The count phrase switches between "1 page was" and "N pages
    // were". Empty pages get a line of their own. A page that could not be saved yields only its
    // own text and the note that the feeder stopped.
    const struct {
        BatchReport report;
        QString text;
    } cases[] = {
        {report(3, 0, 0, {}, false, {}), QString()},
        {report(1, 1, 0, QStringLiteral("There was an error uploading the file! - 500"), true, {}),
         QStringLiteral("There was an error uploading the file! - 500\n1 page was not sent. It is kept in ") +
             folder +
             QStringLiteral(
                 ". Press \"Send Again\" to send it under its own name once the server can be reached.")},
        {report(0, 4, 2, QStringLiteral("Couldn't connect to server"), false, {}),
         QStringLiteral("Couldn't connect to server\n4 pages were not sent. They are kept in ") + folder +
             QStringLiteral(
                 ". Press \"Send Again\" to send them, in order and under their own names, once the "
                 "server can be reached.\n2 pages came from the scanner empty and were not sent.")},
        {report(2, 0, 0, {}, false, QStringLiteral("Page 3 could not be saved on this computer: disk full")),
         QStringLiteral(
             "Page 3 could not be saved on this computer: disk full\nThe feeder was stopped. Scan that "
             "page and the pages after it again.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batchMessage(c.report), c.text);
    // A status error becomes the fixed upload text with its code; a connection error passes its
    // own message through.
    EXPECT_EQ(uploadFailureText(platform::HttpStatusError(503, {}, QStringLiteral("HTTP/1.1 503 x"), {})),
              QStringLiteral("There was an error uploading the file! - 503"));
    EXPECT_EQ(uploadFailureText(platform::HttpConnectionError(QStringLiteral("Timeout was reached"))),
              QStringLiteral("Timeout was reached"));
}

// Kept pages come back in scan order (page 10 after page 9, an older scan first), with the
// names they are sent under, in a private folder that no patient id can leave.
TEST(ScannerKeptPages, OrderNamesAndFolder) {
    // The folder lies under XDG_DATA_HOME, and the patient id is percent-encoded, so "../x/1"
    // stays a single folder name.
    QTemporaryDir source;
    KeptPages kept(QStringLiteral("../x/1"));
    EXPECT_EQ(kept.folder(), qEnvironmentVariable("XDG_DATA_HOME") +
                                 QStringLiteral("/orivex/ovScanner/unsent/patient-%2E%2E%2Fx%2F1"));
    const struct {
        qint64 scan;
        int page;
    } order[] = {{2000, 10}, {1000, 1}, {2000, 9}, {2000, 2}};
    for (const auto& o : order) {
        const QString file = source.filePath(QString::number(o.page));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(o.scan) + '/' + QByteArray::number(o.page));
        f.close();
        // keep moves the page file into the folder, which is why the source is gone afterwards.
        kept.keep(file, pageKey(o.scan, o.page), QStringLiteral("n_pg%1.png").arg(o.page),
                  QStringLiteral("tmpimg_pg%1.png").arg(o.page));
        EXPECT_FALSE(QFile::exists(file));
    }
    QStringList names;
    QList<QByteArray> bytes;
    for (const KeptPage& page : kept.pages()) {
        names << page.uploadName + u'|' + page.temporaryName;
        QFile f(page.file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        bytes << f.readAll();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("n_pg1.png|tmpimg_pg1.png"),
                                  QStringLiteral("n_pg2.png|tmpimg_pg2.png"),
                                  QStringLiteral("n_pg9.png|tmpimg_pg9.png"),
                                  QStringLiteral("n_pg10.png|tmpimg_pg10.png")}));
    // Each file's contents are its scan and page, proving that each file stayed with its own
    // names.
    EXPECT_EQ(bytes, QList<QByteArray>({"1000/1", "2000/2", "2000/9", "2000/10"}));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(kept.folder()).constData(), &status), 0);
    // Only the owning account may enter the folder.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Removing every page leaves no files behind.
    for (const KeptPage& page : kept.pages())
        kept.remove(page);
    EXPECT_TRUE(kept.pages().isEmpty());
    EXPECT_EQ(QDir(kept.folder()).entryList(QDir::Files), QStringList());
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orivex")).removeRecursively();
}

// Under a careful practice's umask (027) neither a kept page nor its names can be read by
// other accounts, whatever the folders around them.
TEST(ScannerKeptPages, AKeptPageHonoursTheUmask) {
    // The umask is restored right after keep, so the files below show what was created under 027.
    const mode_t oldMask = ::umask(027);
    QTemporaryDir source;
    const QString file = source.filePath(QStringLiteral("page"));
    QImage white(8, 8, QImage::Format_RGB888);
    white.fill(Qt::white);
    writeJpeg(white, file);
    KeptPages kept(QStringLiteral("7"));
    const QString key = pageKey(1000, 1);
    const KeptPage page = kept.keep(file, key, QStringLiteral("n_pg1.png"), QStringLiteral("tmpimg_pg1.png"));
    ::umask(oldMask);
    // Both the page file and its .json record beside it are checked.
    for (const QString& path : QStringList{page.file, kept.folder() + u'/' + key + QStringLiteral(".json")}) {
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        // 0640 means group-readable and closed to other accounts.
        EXPECT_EQ(status.st_mode & 0777, 0640u) << path.toStdString();
    }
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orivex")).removeRecursively();
}

TEST(ScannerPageFile, PrivateFolderOfThisProcess) {
    QTemporaryDir shared;
    // Pointing TMPDIR at a folder of our own lets the test see where the pipeline creates its
    // folder.
    qputenv("TMPDIR", shared.path().toUtf8());
    const Arguments arguments{QStringLiteral("web"), QStringLiteral("1"), QStringLiteral("http")};
    KeptPages kept(arguments.patientID);
    QString first;
    {
        UploadPipeline uploader(arguments, kept);
        first = uploader.GetTempDirectory();
        // The folder is a direct child of TMPDIR with mode 0700. It is returned with a trailing
        // slash, is the same on each call for one pipeline and differs between two pipelines.
        EXPECT_TRUE(first.endsWith(u'/'));
        const QString folder = QDir::cleanPath(first);
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::cleanPath(shared.path()));
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(uploader.GetTempDirectory(), first);
        UploadPipeline other(arguments, kept);
        EXPECT_NE(other.GetTempDirectory(), first);
    }
    // An empty folder goes with the program.
    EXPECT_FALSE(QFileInfo::exists(first));
    // Unset again so later tests use the default temporary folder.
    qunsetenv("TMPDIR");
}

namespace {

// An A4 page at 300 dpi, white, with what the case draws on it.
QImage a4(const std::function<void(QPainter&, const QRect&)>& draw) {
    QImage page(2480, 3508, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    draw(painter, page.rect());
    painter.end();
    return page;
}

void textLines(QPainter& painter, int lines, const QColor& colour, bool mirrored = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(42); // 10 pt at 300 dpi
    painter.setFont(font);
    painter.setPen(colour);
    if (mirrored)
        painter.setTransform(QTransform(-1, 0, 0, 1, 2480, 0));
    // Lines start 300 px from the left and 500 px down, 60 px apart.
    for (int i = 0; i < lines; ++i)
        painter.drawText(
            300, 500 + 60 * i,
            QStringLiteral("Dear patient, your next check-up is due; please call the practice."));
}

} // namespace

// Blank means near-white away from the edges: dust and show-through stay blank, a few lines of
// faint text or a dark page do not.
TEST(ScannerBlankPages, NearWhitePagesAreBlank) {
    const struct {
        const char* what;
        QImage page;
        bool blank;
    } cases[] = {
        {"white", a4([](QPainter&, const QRect&) {}), true},
        {"scanner dust", a4([](QPainter& p, const QRect& r) {
             // Seed 7 keeps the sixty 3 by 3 specks in the same places each run.
             QRandomGenerator random(7);
             for (int i = 0; i < 60; ++i)
                 p.fillRect(random.bounded(r.width()), random.bounded(r.height()), 3, 3, Qt::black);
         }),
         true},
        {"show-through of a full back side",
         a4([](QPainter& p, const QRect&) { textLines(p, 45, QColor(228, 228, 228), true); }), true},
        {"dark edges of the lid", a4([](QPainter& p, const QRect& r) {
             // A black band across the top and a dark grey band down the left must not make the
             // page count as written on.
             p.fillRect(0, 0, r.width(), 60, Qt::black);
             p.fillRect(0, 0, 80, r.height(), QColor(60, 60, 60));
         }),
         true},
        {"a few lines of faint text",
         a4([](QPainter& p, const QRect&) { textLines(p, 3, QColor(175, 175, 175)); }), false},
        {"one line of text", a4([](QPainter& p, const QRect&) { textLines(p, 1, Qt::black); }), false},
        {"black", a4([](QPainter& p, const QRect& r) { p.fillRect(r, Qt::black); }), false},
    };
    // Each page is judged in colour and in grey, and the verdict must not depend on the format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isBlankPage(c.page), c.blank);
        EXPECT_EQ(isBlankPage(c.page.convertToFormat(QImage::Format_Grayscale8)), c.blank);
    }
}

TEST(ScannerMessages, EndStatusNamesTheSourceChosenAndTheBlanksSkipped) {
    // Each report has two pages sent, so only the failures, source and blanks vary.
    const auto report = [](int notSent, const QString& source, int blanks) {
        BatchReport r;
        r.sent = 2;
        r.notSent = notSent;
        r.automaticSource = source;
        r.blankSkipped = blanks;
        return r;
    };
    // "Done" stands alone without a source or skipped blanks; a named source is shortened and
    // lower-cased, and a blank count is appended after a comma.
    EXPECT_EQ(endStatus(report(0, {}, 0)), QStringLiteral("Done"));
    EXPECT_EQ(endStatus(report(0, QStringLiteral("Automatic Document Feeder"), 0)),
              QStringLiteral("Done: feeder"));
    EXPECT_EQ(endStatus(report(0, QStringLiteral("Flatbed"), 2)),
              QStringLiteral("Done: flatbed, 2 blank skipped"));
    // With pages not sent the status begins "Pages not sent", followed by the blank count.
    EXPECT_EQ(endStatus(report(1, {}, 1)), QStringLiteral("Pages not sent: 1 blank skipped"));
    BatchReport blanks = report(0, {}, 2);
    // The message uses "1 blank page was" or "N blank pages were" to match the count.
    EXPECT_EQ(batchMessage(blanks), QStringLiteral("2 blank pages were skipped."));
    blanks.blankSkipped = 1;
    EXPECT_EQ(batchMessage(blanks), QStringLiteral("1 blank page was skipped."));
}
