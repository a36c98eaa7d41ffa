#pragma once

#include <QList>
#include <QString>

namespace scanner {

// A page whose sending failed, as kept: its JPEG file and the names it is sent under.
struct KeptPage {
    QString file;          // the page's bytes
    QString uploadName;    // the "fileName" part
    QString temporaryName; // the name of the file part (tmpimg...png)
};

// The pages of one patient whose sending failed, in the order they were scanned. They live in
// a folder of the user's own that outlives the program (mode 0700), so paper that has gone
// through the feeder never has to be scanned again. Several copies of the program may keep
// pages there at once: every page has a name of its own.
class KeptPages {
public:
    explicit KeptPages(const QString& patientID);

    // $XDG_DATA_HOME/orivex/ovScanner/unsent/patient-ID (ID percent-encoded); made on demand.
    const QString& folder() const { return folder_; }
    // Moves the page file in with its names; order is the key's order (see pageKey). Throws
    // IoError, leaving the file where it was.
    KeptPage keep(const QString& pageFile, const QString& key, const QString& uploadName,
                  const QString& temporaryName);
    // Every kept page, oldest scan first and page by page within a scan.
    QList<KeptPage> pages() const;
    // After the page was sent; throws IoError when it cannot be removed.
    void remove(const KeptPage& page);

private:
    QString folder_;
};

// A name that sorts pages in scan order: the scan's start, this process and the page number.
QString pageKey(qint64 scanStartMs, int page);

} // namespace scanner
