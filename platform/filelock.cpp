/*
 * Opens a lock file without following a link at its name, refuses anything but a regular file, and
 * FileLock then holds an exclusive flock on that descriptor until its destructor closes it.
 * Failures are kept as text rather than thrown, so callers check locked() and error().
 */
#include "platform/filelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openLockFile(const QString& path, QString& error) {
    // O_NONBLOCK: a pipe or device planted at the name must not hold the open up.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // Opening a directory read-write fails with EISDIR; that case gets the "not a plain file"
    // message below, not the system's text.
    const bool notPlain = fd < 0 && errno == EISDIR;
    if (fd < 0 && !notPlain) {
        if (errno == ELOOP)
            error = QStringLiteral("%1 is a symbolic link, not a lock file; it is never followed. Remove the "
                                   "link (rm '%1') and try again.")
                        .arg(path);
        else
            error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat status {};
    if (notPlain || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error = QStringLiteral("%1 is not a plain file, so it cannot serve as a lock file. Remove it and "
                               "try again.")
                    .arg(path);
        return -1;
    }
    return fd;
}

FileLock::FileLock(const QString& path) {
    fd_ = openLockFile(path, error_);
    // A failed open has already set error_, so only a failed flock writes its own message here.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) == 0)
        return;
    error_ = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
