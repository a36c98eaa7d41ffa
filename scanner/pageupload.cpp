#include "pageupload.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QTemporaryDir>

namespace scanner {

namespace {

const QString kUploadError = QStringLiteral("There was an error uploading the file! - ");
const QString kHandlerPath = QStringLiteral("/php/documents/file_handler.php");
constexpr int kJpegQuality = 90;

platform::HttpOptions httpOptions(const Arguments& arguments) {
    platform::HttpOptions options;
    options.accept = platform::kBrowserLikeAccept;
    options.userAgent = platform::kFormClientUserAgent;
    options.tls =
        arguments.httpStr == u"https" ? platform::TlsMode::Tls12Unverified : platform::TlsMode::PlainOnly;
    return options;
}

// Only exactly "https" turns TLS on; another spelling of it ("HTTPS") goes out as plain HTTP.
QString transportUrl(const Arguments& arguments) {
    QString url = uploadUrl(arguments);
    if (arguments.httpStr != u"https" && arguments.httpStr.compare(u"https", Qt::CaseInsensitive) == 0)
        return QStringLiteral("http") + url.mid(arguments.httpStr.size());
    return url;
}

} // namespace

Arguments Arguments::fromCommandLine(const QStringList& arguments) {
    return {arguments.value(1), arguments.value(2), arguments.value(3)};
}

QString ReplaceEach(QString text, const QStringList& oldTexts, const QStringList& newTexts) {
    // An empty old text matches nothing (QString would insert the new text between letters).
    for (qsizetype i = 0; i < oldTexts.size(); ++i)
        if (!oldTexts.at(i).isEmpty())
            text.replace(oldTexts.at(i), newTexts.value(i), Qt::CaseInsensitive);
    return text;
}

QString pageSuffix(int page) {
    return page < 2 ? QString() : QStringLiteral("_pg") + QString::number(page);
}

QString timeStamp(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString temporaryFileName(int page, const QDateTime& at) {
    return QStringLiteral("tmpimg") + pageSuffix(page) + u'_' + timeStamp(at) + QStringLiteral(".png");
}

QString uploadName(const QString& fileName, int page, const QDateTime& at) {
    const QString plain = ReplaceEach(fileName, {QStringLiteral("\\"), QStringLiteral("/")},
                                      {QStringLiteral("_"), QStringLiteral("_")});
    return plain + pageSuffix(page) + u'_' + timeStamp(at) + QStringLiteral(".png");
}

QString serverPath(const QString& patientID) {
    return QStringLiteral("store/") + patientID + QStringLiteral("/imported/");
}

QString uploadUrl(const Arguments& arguments) {
    return arguments.httpStr + QStringLiteral("://") + arguments.serverAddress + kHandlerPath;
}

QList<platform::FormPart> uploadParts(const QString& patientID, const QString& uploadName,
                                      const QString& temporaryFile) {
    // The machine's mapping of the extension decides the type, as for any file a user sends.
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(temporaryFile, QMimeDatabase::MatchExtension).name().toUtf8();
    return {platform::FormPart::text("action", "upload"),
            platform::FormPart::text("serverPath", serverPath(patientID).toUtf8()),
            platform::FormPart::text("fileName", uploadName.toUtf8()),
            platform::FormPart::text("backupFile", "0"),
            platform::FormPart::file("Filedata", temporaryFile, type, QFileInfo(temporaryFile).fileName(),
                                     "binary")};
}

void writeJpeg(const QImage& page, const QString& path) {
    // The writer is given a file of our own, so that a failed write tells the system's reason
    // (a full disk, say); the writer's own text is only "Unknown error".
    QFile file(path);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    // Grey and line-art pages too are stored as three-channel colour.
    const QImage colour =
        page.format() == QImage::Format_RGB888 ? page : page.convertToFormat(QImage::Format_RGB888);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writer.write(colour) || !file.flush()) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.close();
        QFile::remove(path);
        throw platform::IoError(QStringLiteral("The page cannot be saved as %1: %2").arg(path, reason));
    }
}

PageUploader::PageUploader(const Arguments& arguments)
    : arguments_(arguments), http_(platform::makeHttpClient(httpOptions(arguments))) {}

PageUploader::~PageUploader() {
    // Removes the folder only when empty: a page whose sending failed stays for the user.
    if (!folder_.isEmpty())
        QDir().rmdir(folder_);
}

QString PageUploader::GetTempDirectory() {
    if (folder_.isEmpty()) {
        QTemporaryDir folder(platform::tempFolder() + QStringLiteral("/ovScanner-XXXXXX"));
        if (!folder.isValid())
            throw platform::IoError(QStringLiteral("The folder for scanned pages cannot be made in %1: %2")
                                        .arg(platform::tempFolder(), folder.errorString()));
        folder.setAutoRemove(false);
        folder_ = folder.path();
        QFile::setPermissions(folder_,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder_ + u'/';
}

void PageUploader::upload(const QImage& page, int pageNumber, const QString& fileName, const View& view) {
    view.status(kSavingImageLocally);
    const QDateTime now = platform::clock().now();
    const QString file = GetTempDirectory() + temporaryFileName(pageNumber, now);
    writeJpeg(page, file);
    const QList<platform::FormPart> parts =
        uploadParts(arguments_.patientID, uploadName(fileName, pageNumber, now), file);
    view.status(kSendingTheFile);
    try {
        view.reply(http_->postMultipart(transportUrl(arguments_), parts).body);
    } catch (const platform::HttpStatusError& error) {
        platform::dialogs().showMessage(kUploadError + QString::number(error.code()));
    }
    view.status(kDone);
    QFile::remove(file);
}

} // namespace scanner
