#pragma once

#include "keptpages.h"
#include "pageupload.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace scanner {

// One page on its way to the server.
struct PageJob {
    int page = 0;
    QString uploadName;
    QString temporaryName;
    QString key;                  // its place among kept pages
    QImage image;                 // the page as read, until it is written
    QString file;                 // the page file once written
    std::optional<KeptPage> kept; // a kept page sent again
    int batch = 0;
};

struct PageOutcome {
    enum Result { Sent, Kept, NotSaved };
    int page = 0;
    QString uploadName;
    Result result = Sent;
    // Kept: why it was not sent (empty when an earlier page of the scan failed, so it was not
    // tried, to keep the server's pages in order); NotSaved: the write failure.
    QString reason;
    bool statusFailure = false; // the server answered with an error status
    QByteArray reply;
    int batch = 0;
};

// Writes and sends pages in the background, in the order they were added, while the feeder
// goes on reading: one thread writes each page's JPEG file, another posts the files. A page
// whose sending fails is kept (KeptPages), and so is every later page of the same batch, so
// that "Send Again" restores the server's order. Outcomes arrive on the owner's thread.
class UploadPipeline : public QObject {
    Q_OBJECT
public:
    UploadPipeline(Arguments arguments, KeptPages& kept);
    // Sends nothing more: the page being sent is abandoned and every page not yet sent is
    // kept, then the threads end.
    ~UploadPipeline() override;

    // A new batch: its pages are tried even when an earlier batch failed.
    int beginBatch();
    void add(PageJob job);
    // Sends kept pages again, in order, as a batch of their own.
    void sendAgain(const QList<KeptPage>& pages);
    // Pages added whose outcome has not been reported yet.
    int pending() const { return pending_; }
    // Pages added whose file is not written yet (each holds its image).
    int unwritten() const { return unwritten_; }
    // Whether a page of this batch could not be written: the feeder must stop.
    bool writeFailed() const { return writeFailed_; }
    // This process's own folder for page files, ending in "/": made on first use with mode
    // 0700 under the system's temporary folder. Throws IoError.
    QString GetTempDirectory();

Q_SIGNALS:
    void stageChanged(int page, const QString& text);
    void pageWritten();
    void pageFinished(const scanner::PageOutcome& outcome);

private:
    void writeLoop();
    void sendLoop();
    PageOutcome send(platform::HttpClient* http, PageJob& job, bool tryIt);
    void finish(const PageOutcome& outcome);

    const Arguments arguments_;
    KeptPages& kept_;
    QString folder_;
    std::mutex folderMutex_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PageJob> toWrite_;
    std::deque<PageJob> toSend_;
    bool stopping_ = false;
    bool writerDone_ = false;
    int batch_ = 0;
    std::atomic<bool> abandon_ = false;
    std::atomic<bool> writeFailed_ = false;
    std::atomic<int> pending_ = 0;
    std::atomic<int> unwritten_ = 0;
    std::thread writer_;
    std::thread sender_;
};

} // namespace scanner

Q_DECLARE_METATYPE(scanner::PageOutcome)
