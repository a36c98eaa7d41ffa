#include "platform/singleinstance.h"

#include "platform/filelock.h"
#include "platform/folders.h"

#include <QFileInfo>

#include <cstdio>

#include <sys/file.h>
#include <unistd.h>

namespace platform {

QString InstanceLock::lockPath(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime + u'/' + name + QStringLiteral(".lock");
    // The temp folder is shared by all users: the user id keeps one user's lock from blocking another's.
    return tempFolder() + u'/' + name + u'-' + QString::number(::getuid()) + QStringLiteral(".lock");
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& name, QString* error) {
    QString problem;
    // Without a runtime folder the lock is in the temp folder, where any account can plant a link.
    const int fd = openLockFile(lockPath(name), problem);
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        if (error)
            *error = problem;
        return nullptr;
    }
    // flock belongs to the open file, so a second open in this same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(fd_);
}

} // namespace platform
