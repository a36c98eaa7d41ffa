#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace scanner {

// Progress texts of one page, in the order they appear.
inline const QString kSavingFile = QStringLiteral("Saving File");
inline const QString kSavingImageLocally = QStringLiteral("Saving Image Locally");
inline const QString kSendingTheFile = QStringLiteral("Sending the file");
inline const QString kDone = QStringLiteral("Done");

// The three command-line arguments; a missing one reads as empty text.
struct Arguments {
    QString serverAddress;
    QString patientID;
    QString httpStr; // the URL scheme; exactly "https" turns TLS on

    // arguments[0] is the program itself.
    static Arguments fromCommandLine(const QStringList& arguments);
};

// Replaces every occurrence of oldTexts[0] by newTexts[0], then of oldTexts[1] by newTexts[1],
// and so on, ignoring letter case.
QString ReplaceEach(QString text, const QStringList& oldTexts, const QStringList& newTexts);

// Empty for page 1, "_pg" and the number from page 2 on.
QString pageSuffix(int page);
// "yyyymmddhhnnss" of the page's handling.
QString timeStamp(const QDateTime& at);
// "tmpimg", suffix, "_", stamp, ".png": the page's file name in the temporary folder.
QString temporaryFileName(int page, const QDateTime& at);
// The typed name with "\" and "/" made "_", then suffix, "_", stamp, ".png".
QString uploadName(const QString& fileName, int page, const QDateTime& at);
// Where the practice web server files the patient's scanned pages.
QString serverPath(const QString& patientID);
QString uploadUrl(const Arguments& arguments);

// The five parts of a page upload, in order.
QList<platform::FormPart> uploadParts(const QString& patientID, const QString& uploadName,
                                      const QString& temporaryFile);

// Writes the page as a baseline 24-bit colour JPEG at quality 90; throws IoError.
void writeJpeg(const QImage& page, const QString& path);

// Saves each page under its temporary name and posts it to the practice web server.
class PageUploader {
public:
    struct View {
        std::function<void(const QString&)> status;   // progress text of the page
        std::function<void(const QByteArray&)> reply; // the server's reply body
    };

    explicit PageUploader(const Arguments& arguments);
    ~PageUploader();
    PageUploader(const PageUploader&) = delete;
    PageUploader& operator=(const PageUploader&) = delete;

    // This process's own folder for page files, ending in "/": made on first use with mode
    // 0700 under the system's temporary folder, so nobody else can place or read a page file.
    QString GetTempDirectory();

    // Saves and sends one page. An HTTP error status is told the user and the page finishes
    // as after success; any other failure of the request is thrown, leaving the status at
    // "Sending the file" and the page file in place.
    void upload(const QImage& page, int pageNumber, const QString& fileName, const View& view);

private:
    Arguments arguments_;
    std::unique_ptr<platform::HttpClient> http_;
    QString folder_;
};

} // namespace scanner
