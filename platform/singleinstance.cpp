#include "platform/singleinstance.h"

#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& name) {
    const QByteArray path = QFile::encodeName(lockPath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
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
