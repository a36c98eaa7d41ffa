#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace scanner {

// Progress texts of one page, in the order they appear.
inline const QString kSavingFile = QStringLiteral("Saving File");
inline const QString kSavingImageLocally = QStringLiteral("Saving Image Locally");
inline const QString kSendingTheFile = QStringLiteral("Sending the file");
inline const QString kDone = QStringLiteral("Done");
inline const QString kNotSent = QStringLiteral("Pages not sent");
// The button that sends kept pages again.
inline const QString kSendAgain = QStringLiteral("Send Again");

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

// The five parts of a page upload, in order; the file part carries the page file's bytes under
// fileName (default: the file's own name).
QList<platform::FormPart> uploadParts(const QString& patientID, const QString& uploadName,
                                      const QString& temporaryFile, const QString& fileName = {});

// Writes the page as a baseline 24-bit colour JPEG at quality 90; throws IoError.
void writeJpeg(const QImage& page, const QString& path);

// The HTTP client of the uploads: the suite's form client headers, TLS only for exactly
// "https", and every upload bounded so that a hung server cannot hold a page for ever.
platform::HttpOptions uploadOptions(const Arguments& arguments);
// The address the request goes to: another spelling of "https" ("HTTPS") goes out as http.
QString transportUrl(const Arguments& arguments);

// What became of the pages of one scan (or of one "Send Again"), for the message at its end.
struct BatchReport {
    int sent = 0;
    int notSent = 0;            // kept for "Send Again"
    int emptyPages = 0;         // read with no lines at all: not sent
    QString firstFailure;       // the first failed upload: the server's status text or the client's
    bool statusFailure = false; // firstFailure is the server's answer (else no answer came)
    QString notSaved;           // the local write failure that stopped the feeder
    int blankSkipped = 0;       // blank pages not sent ("Skip blank pages")
    QString automaticSource;    // the source "Automatic" chose; empty for a source the user chose
    QString keptFolder;
};

// The words of an upload failure: the program's own text and code for an error status.
QString uploadFailureText(const platform::HttpError& error);
// The end-of-scan message; empty when there is nothing to tell.
QString batchMessage(const BatchReport& report);
// The status bar at the end of a scan: "Done" or "Pages not sent", then the source "Automatic"
// chose and the blank pages skipped, e.g. "Done: feeder, 2 blank skipped".
QString endStatus(const BatchReport& report);
// The text beside "Send Again": how many of the patient's pages wait there.
QString waitingText(int pages);

} // namespace scanner
