/*
 * Writes and sends scanned pages in the background for the owner: add() queues a page for the
 * writer thread, which saves it as a JPEG in a private folder and hands it to the sender thread,
 * which posts it and reports each page through pageFinished. Both threads share two queues under
 * one mutex and condition variable. The batch number on each job lets the sender stop trying a
 * scan's later pages once one fails. Those pages are kept instead. The destructor drains both
 * queues before the threads end, so every queued page gets an outcome.
 */
#include "uploadpipeline.h"

#include "platform/error.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace scanner {

UploadPipeline::UploadPipeline(Arguments arguments, KeptPages& kept)
    : arguments_(std::move(arguments)), kept_(kept) {
    // Outcomes are emitted from the worker threads, so the type must be registered before a queued
    // connection can carry it to the owner's thread.
    qRegisterMetaType<scanner::PageOutcome>();
    writer_ = std::thread([this] { writeLoop(); });
    sender_ = std::thread([this] { sendLoop(); });
}

UploadPipeline::~UploadPipeline() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Set after stopping_ so the sender stops trying pages and the HTTP client's cancelled
    // callback cuts short a post already under way.
    abandon_ = true;
    changed_.notify_all();
    // The writer still writes every queued page before it ends; the sender ends only after the
    // writer and once its queue is empty, so each page is kept rather than lost.
    writer_.join();
    sender_.join();
    // Removed only when empty: a page that could not be kept stays for the user.
    if (!folder_.isEmpty())
        QDir().rmdir(folder_);
}

int UploadPipeline::beginBatch() {
    const std::lock_guard lock(mutex_);
    // The first batch is 1; the sender's failedBatch starts at 0, so no real batch counts as
    // failed before a send fails.
    writeFailed_ = false;
    return ++batch_;
}

void UploadPipeline::add(PageJob job) {
    // Counted before queueing, so pending() never reads lower than the pages the threads still
    // hold.
    ++pending_;
    ++unwritten_;
    {
        const std::lock_guard lock(mutex_);
        job.batch = batch_;
        toWrite_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void UploadPipeline::sendAgain(const QList<KeptPage>& pages) {
    // Kept pages skip the writer, since their files already exist, so unwritten_ is not raised.
    // They are renumbered from 1 in the list's order.
    const int batch = beginBatch();
    {
        const std::lock_guard lock(mutex_);
        int page = 0;
        for (const KeptPage& kept : pages) {
            PageJob job;
            job.page = ++page;
            job.uploadName = kept.uploadName;
            job.temporaryName = kept.temporaryName;
            job.kept = kept;
            job.batch = batch;
            ++pending_;
            toSend_.push_back(std::move(job));
        }
    }
    changed_.notify_all();
}

QString UploadPipeline::GetTempDirectory() {
    // Its own mutex, so the writer thread can make the folder without holding the queue mutex.
    const std::lock_guard lock(folderMutex_);
    if (folder_.isEmpty()) {
        QTemporaryDir folder(platform::tempFolder() + QStringLiteral("/ovScanner-XXXXXX"));
        if (!folder.isValid())
            throw platform::IoError(QStringLiteral("The folder for scanned pages cannot be made in %1: %2")
                                        .arg(platform::tempFolder(), folder.errorString()));
        // The folder must outlive this QTemporaryDir object; it is removed by the destructor
        // instead.
        folder.setAutoRemove(false);
        folder_ = folder.path();
        QFile::setPermissions(folder_,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder_ + u'/';
}

void UploadPipeline::writeLoop() {
    for (;;) {
        PageJob job;
        {
            std::unique_lock lock(mutex_);
            // Wakes on stop too, but returns only once the queue is empty.
            changed_.wait(lock, [this] { return !toWrite_.empty() || stopping_; });
            if (toWrite_.empty()) {
                writerDone_ = true;
                changed_.notify_all();
                return;
            }
            job = std::move(toWrite_.front());
            toWrite_.pop_front();
        }
        Q_EMIT stageChanged(job.page, kSavingImageLocally);
        std::optional<QString> failure;
        try {
            job.file = GetTempDirectory() + job.temporaryName;
            writeJpeg(job.image, job.file);
        } catch (const platform::Error& error) {
            failure = error.message();
            // Read by the owner through writeFailed() to stop the feeder; beginBatch clears it.
            writeFailed_ = true;
        }
        // The image is let go as soon as it is written, so memory holds few pages at once.
        job.image = QImage();
        // Lowered before pageWritten is emitted, so a listener already sees the new count.
        --unwritten_;
        Q_EMIT pageWritten();
        if (failure) {
            // A page that was never written is neither sent nor kept, and it does not mark its
            // batch as failed.
            finish({job.page, job.uploadName, PageOutcome::NotSaved, *failure, false, {}, job.batch});
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            toSend_.push_back(std::move(job));
        }
        changed_.notify_all();
    }
}

void UploadPipeline::sendLoop() {
    std::unique_ptr<platform::HttpClient> http;
    int failedBatch = 0;
    for (;;) {
        PageJob job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !toSend_.empty() || (stopping_ && writerDone_); });
            if (toSend_.empty())
                return;
            job = std::move(toSend_.front());
            toSend_.pop_front();
        }
        // Example: page 2 of batch 3 fails, so pages 3 and 4 of batch 3 go to send() untried and
        // are kept with an empty reason, while batch 4 is tried again.
        const bool tryIt = !abandon_ && job.batch != failedBatch;
        // Made once, on the first page to be tried; if making it fails, the next tried page tries
        // again.
        if (tryIt && !http) {
            platform::HttpOptions options = uploadOptions(arguments_);
            options.cancelled = [this] { return abandon_.load(); };
            try {
                http = platform::makeHttpClient(options);
            } catch (const platform::Error&) {
                // send() words it: the page is kept.
            }
        }
        const PageOutcome outcome = send(http.get(), job, tryIt);
        if (outcome.result != PageOutcome::Sent)
            failedBatch = job.batch;
        finish(outcome);
    }
}

PageOutcome UploadPipeline::send(platform::HttpClient* http, PageJob& job, bool tryIt) {
    PageOutcome outcome{job.page, job.uploadName, PageOutcome::Kept, {}, false, {}, job.batch};
    // A page sent again uses its kept file, a new one its written file.
    const QString file = job.kept ? job.kept->file : job.file;
    if (tryIt) {
        Q_EMIT stageChanged(job.page, kSendingTheFile);
        try {
            if (!http)
                throw platform::HttpConnectionError(QStringLiteral("The HTTP client could not be created."));
            outcome.reply = http->postMultipart(transportUrl(arguments_),
                                                uploadParts(arguments_.patientID, job.uploadName, file,
                                                            job.temporaryName))
                                .body;
            outcome.result = PageOutcome::Sent;
            // A sent page whose file cannot be removed is harmless here; a kept one would be
            // offered again, so its failure is told.
            if (job.kept)
                kept_.remove(*job.kept);
            else
                QFile::remove(file);
            return outcome;
        } catch (const platform::HttpStatusError& error) {
            outcome.reason = uploadFailureText(error);
            outcome.statusFailure = true;
        } catch (const platform::Error& error) {
            outcome.reason = error.message();
            // Reached when removing the file after a successful post throws: the page is reported
            // as Sent, with the reason, and is not kept.
            if (outcome.result == PageOutcome::Sent)
                return outcome;
        }
    }
    // A kept page whose send fails is already kept and stays so.
    if (!job.kept) {
        try {
            kept_.keep(file, job.key, job.uploadName, job.temporaryName);
        } catch (const platform::IoError& error) {
            // The keep failure is appended to any send failure on a new line.
            outcome.reason += (outcome.reason.isEmpty() ? QString() : QStringLiteral("\n")) +
                              error.message() + QStringLiteral(" It stays in %1.").arg(file);
        }
    }
    return outcome;
}

void UploadPipeline::finish(const PageOutcome& outcome) {
    // Lowered before the signal, so a handler's pending() no longer counts this page.
    --pending_;
    Q_EMIT pageFinished(outcome);
}

} // namespace scanner
