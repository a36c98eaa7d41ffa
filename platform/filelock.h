#pragma once

#include <QString>

namespace platform {

// An exclusive advisory lock on a side file (made when missing, mode 0600), held for the life
// of the object, so that several processes' read-modify-write cycles of one file never
// interleave. The constructor waits for the lock; locked() says whether it got it.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    // Why the lock could not be taken: the path and the system's reason.
    const QString& error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

} // namespace platform
