#include "app/log.h"

#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/folders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clienttools {

QString GetSpecialFolderPath(int csidl) {
    switch (csidl) {
    case CSIDL_COMMON_DOCUMENTS:
        return platform::commonDocumentsFolder();
    case CSIDL_PERSONAL:
        return platform::userDocumentsFolder();
    default:
        return {};
    }
}

namespace {

// The regional long time as Windows has it: Qt's long format adds the time zone, in some
// regions in brackets ("H:mm:ss (t)", "APh:mm:ss [t]"), which must go with its brackets.
// Quoted literal text is kept as it is.
QString longTimeFormat(const QLocale& locale) {
    static const QRegularExpression timeZone(QStringLiteral("\\s*[(\\[]?t+[)\\]]?\\s*"));
    QStringList parts = locale.timeFormat(QLocale::LongFormat).split(u'\'');
    for (qsizetype i = 0; i < parts.size(); i += 2)
        parts[i].replace(timeZone, QStringLiteral(" "));
    return parts.join(u'\'').trimmed();
}

} // namespace

int openSharedLog(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path] {
        return platform::IoError(
            QStringLiteral("Cannot open the log %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    };
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    if (errno != ENOENT)
        throw failed();
    fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) { // another run made it a moment ago
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    if (fd < 0)
        throw failed();
    // The one who makes the file gives it to everyone who may write the folder: its group
    // (also without the set-group-ID bit on the folder) and the write bits the folder grants.
    // Set explicitly, so that no user's umask can lock the others out.
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0) {
        // Fails when the maker is not in the folder's group; the file then keeps the maker's.
        [[maybe_unused]] const int grouped = ::fchown(fd, uid_t(-1), folder.st_gid);
        const mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH | (folder.st_mode & (S_IWGRP | S_IWOTH));
        if (::fchmod(fd, mode) != 0) {
            const platform::IoError error = failed();
            ::close(fd);
            throw error;
        }
    }
    return fd;
}

QByteArray logLine(const QDateTime& at, const QString& message, const QLocale& locale) {
    const QString stamp = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(at.time(), longTimeFormat(locale));
    return QString(stamp + QStringLiteral(": ") + message + QStringLiteral("\r\n")).toUtf8();
}

void WriteLog(const QString& message) {
    if (!exactTest(ReadSetting(setting::loggingEnabled)))
        return;
    const QString folder = GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS);
    // Without the shared folder the log has no place; writing to the file-system root
    // instead would scatter logs where nobody looks, so the caller is told.
    if (folder.isEmpty())
        throw platform::IoError(
            QStringLiteral("Cannot write the log %1: the common documents folder does not exist")
                .arg(kLogFileName));
    const QString path = folder + QLatin1Char('/') + kLogFileName;
    QFile file;
    if (!file.open(openSharedLog(path), QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle))
        throw platform::IoError(QStringLiteral("Cannot open the log %1: %2").arg(path, file.errorString()));
    if (file.write(logLine(platform::clock().now(), message)) < 0 || !file.flush())
        throw platform::IoError(QStringLiteral("Cannot write the log %1: %2").arg(path, file.errorString()));
    file.close();
}

} // namespace clienttools
