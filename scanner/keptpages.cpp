/*
 * Keeps scanned pages whose upload failed on disk, one folder per patient. Each page is a JPEG
 * plus a JSON file with the names it is to be sent under, and both share one key as their base
 * name. keep() makes the folders private level by level, writes the names and only then moves the
 * page in. pages() lists the JPEGs in name order and pairs each with its names, and remove()
 * deletes both once the page is sent. The key is the file name without ".jpg", so pageKey's
 * fixed-width, zero-padded fields make plain name order the scan order.
 */
#include "keptpages.h"

#include "platform/error.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace scanner {

namespace {

const QString kPageSuffix = QStringLiteral(".jpg");
const QString kNamesSuffix = QStringLiteral(".json");
const QString kUploadName = QStringLiteral("uploadName");
const QString kTemporaryName = QStringLiteral("temporaryName");
// Owner read, write and search only, which is mode 0700.
constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Each level the program owns is made private, so no other user can read a patient's page.
void makePrivateFolder(const QString& base, const QStringList& levels) {
    QString path = base;
    for (const QString& level : levels) {
        path += u'/' + level;
        // mkpath also succeeds when the folder already exists, and the mode is set again each
        // time, so a level made earlier with a looser mode is narrowed to 0700.
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, kPrivate))
            throw platform::IoError(
                QStringLiteral("The folder %1 for pages not sent cannot be made private.").arg(path));
    }
}

QString keyOf(const KeptPage& page) {
    // Takes the last path segment minus ".jpg", e.g. ".../patient-7/abc.jpg" gives "abc". This
    // relies on the file being named as keep() and pages() build it.
    return page.file.section(u'/', -1).chopped(kPageSuffix.size());
}

} // namespace

// Builds the folder path only; nothing is created until keep(). For example, the id "12/3" becomes
// "patient-12%2F3", and ".." becomes "patient-%2E%2E".
KeptPages::KeptPages(const QString& patientID) {
    // Letters and digits stay readable; everything else, dots included, is escaped, so that
    // no patient id can name another folder.
    const QString patient =
        QStringLiteral("patient-") + QString::fromLatin1(QUrl::toPercentEncoding(patientID, {}, ".~"));
    folder_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/orivex/ovScanner/unsent/") + patient;
}

KeptPage KeptPages::keep(const QString& pageFile, const QString& key, const QString& uploadName,
                         const QString& temporaryName) {
    // With the folder ".../orivex/ovScanner/unsent/patient-X", base ends at "orivex" and the
    // levels are "ovScanner", "unsent" and "patient-X". Only those three are made 0700; "orivex"
    // is created by mkpath if needed but keeps its default mode.
    const QString base = folder_.section(u'/', 0, -4);
    makePrivateFolder(base, folder_.section(u'/', -3).split(u'/'));
    const KeptPage page{folder_ + u'/' + key + kPageSuffix, uploadName, temporaryName};
    // The names are written first: a page file is never left without them.
    const QJsonObject json{{kUploadName, uploadName}, {kTemporaryName, temporaryName}};
    try {
        platform::replaceFile(folder_ + u'/' + key + kNamesSuffix, QJsonDocument(json).toJson());
    } catch (const platform::IoError& error) {
        // The error is rethrown naming the page and folder, and the page file has not been touched
        // yet.
        throw platform::IoError(
            QStringLiteral("The page %1 cannot be kept in %2: %3").arg(uploadName, folder_, error.message()));
    }
    QFile file(pageFile);
    // The rename also fails if a file with the target name exists; pageKey's process and time
    // fields keep concurrent copies from choosing the same key.
    if (!file.rename(page.file)) {
        // The names file is taken back so the folder keeps no names without a page.
        QFile::remove(folder_ + u'/' + key + kNamesSuffix);
        throw platform::IoError(QStringLiteral("The page %1 cannot be kept in %2: %3")
                                    .arg(uploadName, folder_, file.errorString()));
    }
    return page;
}

QList<KeptPage> KeptPages::pages() const {
    QList<KeptPage> pages;
    const QDir dir(folder_);
    // Sorting by name gives the order of the zero-padded keys, so the oldest scan comes first and
    // pages follow in order within it.
    for (const QString& name : dir.entryList({QStringLiteral("*") + kPageSuffix}, QDir::Files, QDir::Name)) {
        const QString key = name.chopped(kPageSuffix.size());
        QFile namesFile(dir.filePath(key + kNamesSuffix));
        // The JPEG is skipped but left on disk.
        if (!namesFile.open(QIODevice::ReadOnly))
            continue; // not one of ours
        const QJsonObject json = QJsonDocument::fromJson(namesFile.readAll()).object();
        const QString uploadName = json.value(kUploadName).toString();
        const QString temporaryName = json.value(kTemporaryName).toString();
        // Unreadable or malformed JSON yields an empty object and empty names, so such a page is
        // skipped rather than sent without a name.
        if (!uploadName.isEmpty() && !temporaryName.isEmpty())
            pages.append({dir.filePath(name), uploadName, temporaryName});
    }
    return pages;
}

void KeptPages::remove(const KeptPage& page) {
    // A page file that is already gone counts as removed, so a repeated remove() does not throw. A
    // failure to remove the names file is ignored.
    if (QFile::exists(page.file) && !QFile::remove(page.file))
        throw platform::IoError(QStringLiteral("The sent page %1 cannot be removed.").arg(page.file));
    QFile::remove(folder_ + u'/' + keyOf(page) + kNamesSuffix);
}

QString pageKey(qint64 scanStartMs, int page) {
    // For example, scanStartMs 1700000000000, process 4242 and page 3 give
    // "001700000000000-0004242-0003".
    return QStringLiteral("%1-%2-%3")
        .arg(scanStartMs, 15, 10, QLatin1Char('0'))
        .arg(QCoreApplication::applicationPid(), 7, 10, QLatin1Char('0'))
        .arg(page, 4, 10, QLatin1Char('0'));
}

} // namespace scanner
