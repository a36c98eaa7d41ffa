#pragma once

#include <QString>

namespace platform {

// Opens the lock file at path (made when missing, mode 0600) without following a link at
// the name: the lock folder may be shared, and another account could plant a link there to
// make this one create or lock a file of its choosing. A link, or anything but a plain file,
// is refused. The descriptor, or -1 with error set to what happened and what to remove.
int openLockFile(const QString& path, QString& error);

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
