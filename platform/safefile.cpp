/*
 * Writes files so that a link standing at the target is never followed, and reads kernel and
 * account facts callers need. replaceFile() makes a fresh file with createBeside(), fills it with
 * writeAll(), flushes it to disk and renames it over the target. linkProtections() returns the
 * values fixed by setLinkProtections(), read under a mutex, or else reads the machine anew at each
 * call.
 */
#include "platform/safefile.h"

#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
using namespace Qt::StringLiterals;

std::mutex& protectionsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<LinkProtections>& fixedProtections() {
    static std::optional<LinkProtections> fixed;
    return fixed;
}

int readSysctl(const char* path) {
    QFile file(QString::fromLatin1(path));
    // An unreadable file, or text that is not a number, gives 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toInt();
}

} // namespace

LinkProtections linkProtections() {
    {
        const std::lock_guard lock(protectionsMutex());
        if (fixedProtections())
            return *fixedProtections();
    }
    return {readSysctl("/proc/sys/fs/protected_regular"), readSysctl("/proc/sys/fs/protected_symlinks")};
}

void setLinkProtections(std::optional<LinkProtections> fixed) {
    const std::lock_guard lock(protectionsMutex());
    fixedProtections() = fixed;
}

mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The field is octal, as in "Umask:\t0022", which gives 022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

NewFile createBeside(const QString& path, mode_t mode) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QFileInfo target(path);
    const QByteArray stem = QFile::encodeName(target.absolutePath() + u"/."_s + target.fileName() + u'.');
    // Six letters from 62 make a clash rare; only EEXIST tries again, up to 100 times, after which
    // fd is -1 with errno still EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = stem;
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return {fd, name};
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing would loop forever; it is reported as a full disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

void replaceFile(const QString& path, const QByteArray& bytes) {
    const auto failed = [&path](int error) {
        return IoError(QStringLiteral("Cannot write file \"%1\". %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    };
    const NewFile file = createBeside(path, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (file.fd < 0)
        throw failed(errno);
    bool written = writeAll(file.fd, bytes) && ::fsync(file.fd) == 0;
    // Saved at once because close() may change errno; a close failure replaces it only when
    // writing had succeeded, so the first error is kept.
    int error = errno;
    if (::close(file.fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(file.name.constData(), QFile::encodeName(path).constData()) == 0)
        return;
    if (written)
        error = errno;
    ::unlink(file.name.constData());
    throw failed(error);
}

QString accountName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // Any lookup failure, including a buffer too small for the entry, gives the number, for
    // example "1000".
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace platform
