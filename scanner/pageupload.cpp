/*
 * Prepares everything one page upload needs and sums up a batch afterwards. The names a page
 * travels under come from the typed file name, the page number and a timestamp. The multipart
 * form, URL and HTTP options for the practice server's file handler come from the command-line
 * arguments. writeJpeg puts the page on disk first. These functions keep no state: the report
 * functions read a BatchReport filled in page by page and turn it into the closing message, the
 * status bar text and the count beside "Send Again".
 */
#include "pageupload.h"

#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>

namespace scanner {

namespace {

// uploadFailureText follows this with the HTTP status number, e.g. "... - 500".
const QString kUploadError = QStringLiteral("There was an error uploading the file! - ");
const QString kHandlerPath = QStringLiteral("/php/documents/file_handler.php");
constexpr int kJpegQuality = 90;

// The bounds uploadOptions sets, in milliseconds: 10 s to connect, 20 s without progress, and 120
// s for the whole upload.
constexpr int kConnectTimeoutMs = 10'000;
constexpr int kStallTimeoutMs = 20'000;
constexpr int kUploadTimeoutMs = 120'000;

} // namespace

Arguments Arguments::fromCommandLine(const QStringList& arguments) {
    // value() gives an empty string for a missing index, so a run with no arguments yields three
    // empty fields, and the empty patient id makes the window refuse to scan.
    return {arguments.value(1), arguments.value(2), arguments.value(3)};
}

// The pairs are applied one after another to the text already changed, so a later pair can match
// text that an earlier one put in. When newTexts is shorter than oldTexts, the unmatched old texts
// are replaced by empty text.
QString ReplaceEach(QString text, const QStringList& oldTexts, const QStringList& newTexts) {
    // An empty old text matches nothing (QString would insert the new text between letters).
    for (qsizetype i = 0; i < oldTexts.size(); ++i)
        if (!oldTexts.at(i).isEmpty())
            text.replace(oldTexts.at(i), newTexts.value(i), Qt::CaseInsensitive);
    return text;
}

QString pageSuffix(int page) {
    // Page 0 or 1 gives "", and page 3 gives "_pg3".
    return page < 2 ? QString() : QStringLiteral("_pg") + QString::number(page);
}

QString timeStamp(const QDateTime& at) {
    // 24-hour clock; "MM" is the month and "mm" the minutes.
    return at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString temporaryFileName(int page, const QDateTime& at) {
    return QStringLiteral("tmpimg") + pageSuffix(page) + u'_' + timeStamp(at) + QStringLiteral(".png");
}

QString uploadName(const QString& fileName, int page, const QDateTime& at) {
    // The typed name keeps no path separator: "a\b/c" becomes "a_b_c".
    const QString plain = ReplaceEach(fileName, {QStringLiteral("\\"), QStringLiteral("/")},
                                      {QStringLiteral("_"), QStringLiteral("_")});
    return plain + pageSuffix(page) + u'_' + timeStamp(at) + QStringLiteral(".png");
}

QString serverPath(const QString& patientID) {
    // The patient id goes in as given, e.g. "store/42/imported/".
    return QStringLiteral("store/") + patientID + QStringLiteral("/imported/");
}

QString uploadUrl(const Arguments& arguments) {
    return arguments.httpStr + QStringLiteral("://") + arguments.serverAddress + kHandlerPath;
}

QList<platform::FormPart> uploadParts(const QString& patientID, const QString& uploadName,
                                      const QString& temporaryFile, const QString& fileName) {
    // By default the file part is named after the temporary file, e.g. "tmpimg_pg2_<stamp>.png",
    // so the MIME type comes from that name's extension.
    const QString partName = fileName.isEmpty() ? QFileInfo(temporaryFile).fileName() : fileName;
    // The machine's mapping of the extension decides the type, as for any file a user sends.
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(partName, QMimeDatabase::MatchExtension).name().toUtf8();
    // The server reads these fields by name; the file's bytes travel last, under the field
    // "Filedata".
    return {platform::FormPart::text("action", "upload"),
            platform::FormPart::text("serverPath", serverPath(patientID).toUtf8()),
            platform::FormPart::text("fileName", uploadName.toUtf8()),
            platform::FormPart::text("backupFile", "0"),
            platform::FormPart::file("Filedata", temporaryFile, type, partName, "binary")};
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
    // The writer does not open the device itself, so it is opened here. The flush makes a buffered
    // write error surface before the function returns.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writer.write(colour) || !file.flush()) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.close();
        // The partial file is deleted so that a half-written page is neither sent nor kept.
        QFile::remove(path);
        throw platform::IoError(QStringLiteral("The page cannot be saved as %1: %2").arg(path, reason));
    }
}

platform::HttpOptions uploadOptions(const Arguments& arguments) {
    platform::HttpOptions options;
    options.accept = platform::kBrowserLikeAccept;
    options.userAgent = platform::kFormClientUserAgent;
    // Only the exact lowercase "https" gets verified TLS; every other value, "HTTPS" included,
    // gets PlainOnly.
    options.tls = arguments.httpStr == u"https" ? platform::TlsMode::Verified : platform::TlsMode::PlainOnly;
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.stallTimeoutMs = kStallTimeoutMs;
    options.totalTimeoutMs = kUploadTimeoutMs;
    return options;
}

QString transportUrl(const Arguments& arguments) {
    QString url = uploadUrl(arguments);
    if (arguments.httpStr != u"https" && arguments.httpStr.compare(u"https", Qt::CaseInsensitive) == 0)
        return QStringLiteral("http") + url.mid(arguments.httpStr.size());
    return url;
}

QString uploadFailureText(const platform::HttpError& error) {
    // An error status is shown only as its number after the program's own prefix; any other
    // failure, such as a timeout or a refused connection, gives its own message.
    if (const auto* status = dynamic_cast<const platform::HttpStatusError*>(&error))
        return kUploadError + QString::number(status->code());
    return error.message();
}

QString batchMessage(const BatchReport& report) {
    QStringList lines;
    if (!report.notSaved.isEmpty())
        lines << report.notSaved
              << QStringLiteral("The feeder was stopped. Scan that page and the pages after it again.");
    if (report.notSent > 0) {
        if (!report.firstFailure.isEmpty())
            lines << report.firstFailure;
        // %1 is the folder and %2 is the button's caption, filled in below.
        const QString text =
            report.notSent == 1
                ? QStringLiteral("1 page was not sent. It is kept in %1. Press \"%2\" to send it under its "
                                 "own name once the server can be reached.")
                : QString::number(report.notSent) +
                      QStringLiteral(
                          " pages were not sent. They are kept in %1. Press \"%2\" to send them, in "
                          "order and under their own names, once the server can be reached.");
        lines << text.arg(report.keptFolder, kSendAgain);
    }
    if (report.blankSkipped == 1)
        lines << QStringLiteral("1 blank page was skipped.");
    else if (report.blankSkipped > 1)
        lines << QStringLiteral("%1 blank pages were skipped.").arg(report.blankSkipped);
    if (report.emptyPages == 1)
        lines << QStringLiteral("1 page came from the scanner empty and was not sent.");
    else if (report.emptyPages > 1)
        lines << QStringLiteral("%1 pages came from the scanner empty and were not sent.")
                     .arg(report.emptyPages);
    // Lines are joined with newlines; with nothing to report this is empty, and the window then
    // shows no message.
    return lines.join(u'\n');
}

QString endStatus(const BatchReport& report) {
    // A batch counts as failed when any page was kept or a local write stopped the feeder.
    const bool failed = report.notSent > 0 || !report.notSaved.isEmpty();
    QStringList details;
    if (!report.automaticSource.isEmpty()) {
        // "feeder" or "ADF" in any letter case reads as the feeder; any other source that
        // "Automatic" chose is shown as "flatbed".
        const bool feeder = report.automaticSource.contains(u"feeder", Qt::CaseInsensitive) ||
                            report.automaticSource.contains(u"adf", Qt::CaseInsensitive);
        details << (feeder ? QStringLiteral("feeder") : QStringLiteral("flatbed"));
    }
    if (report.blankSkipped > 0)
        details << QStringLiteral("%1 blank skipped").arg(report.blankSkipped);
    const QString status = failed ? kNotSent : kDone;
    // For example, a failed batch with a source the user chose and no blank pages gives just
    // "Pages not sent".
    return details.isEmpty() ? status : status + QStringLiteral(": ") + details.join(QStringLiteral(", "));
}

// The window calls this only when at least one page is waiting; for 0 the text would read "0
// pages".
QString waitingText(int pages) {
    return pages == 1 ? QStringLiteral("1 page of this patient was not sent.")
                      : QStringLiteral("%1 pages of this patient were not sent.").arg(pages);
}

} // namespace scanner
