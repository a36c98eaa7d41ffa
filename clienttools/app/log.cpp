#include "app/log.h"

#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>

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

QString logFileProblem(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link, which the log never follows: an administrator should "
                              "remove it (the log is made again by the next run)")
            .arg(path);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a plain file: an administrator should remove it").arg(path);
    return {};
}

int openSharedLog(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path] {
        const int error = errno;
        // A link (ELOOP) or a pipe without a reader (ENXIO) is said as what it is.
        const QString reason = error == ELOOP || error == ENXIO ? logFileProblem(path) : QString();
        return platform::IoError(
            QStringLiteral("Cannot open the log %1: %2")
                .arg(path, reason.isEmpty() ? QString::fromLocal8Bit(strerror(error)) : reason));
    };
    // Whatever stands at the name is never followed (a link) nor waited on (a pipe).
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const auto plainFile = [&path](int fd) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            return fd;
        ::close(fd);
        throw platform::IoError(QStringLiteral("Cannot open the log %1: %2").arg(path, logFileProblem(path)));
    };
    int fd = ::open(name.constData(), kAppend);
    if (fd >= 0)
        return plainFile(fd);
    if (errno != ENOENT)
        throw failed();
    fd = ::open(name.constData(), kAppend | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) { // another run made it a moment ago
        fd = ::open(name.constData(), kAppend);
        if (fd >= 0)
            return plainFile(fd);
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

namespace {

// The log is a diagnostic: a line that cannot go to the shared log goes to the user's own, and
// the work it describes goes on. Told once per run.
const QString kLogMoved = QStringLiteral(
    "%1\nThe log lines of this run are written to %2 instead; the work goes on. To write "
    "the shared log, an account needs to be in the group orivex (as root: adduser NAME orivex; "
    "then log in again) and the log's disk needs room.");
const QString kLogLost = QStringLiteral("%1\n%2\nThe rest of this run is not logged; the work goes on.");

struct LogState {
    bool ownLog = false; // the shared log failed: the rest of the run writes to the user's own
    bool told = false;
};

LogState& logState() {
    static LogState state;
    return state;
}

QString sharedLogPath() {
    const QString folder = GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS);
    // Without the shared folder the log has no place there; writing to the file-system root
    // instead would scatter logs where nobody looks.
    if (folder.isEmpty())
        throw platform::IoError(
            QStringLiteral("Cannot write the log %1: the common documents folder does not exist")
                .arg(kLogFileName));
    return folder + QLatin1Char('/') + kLogFileName;
}

void appendLine(const QString& path, const QByteArray& line) {
    QFile file;
    if (!file.open(openSharedLog(path), QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle))
        throw platform::IoError(QStringLiteral("Cannot open the log %1: %2").arg(path, file.errorString()));
    if (file.write(line) < 0 || !file.flush())
        throw platform::IoError(QStringLiteral("Cannot write the log %1: %2").arg(path, file.errorString()));
    file.close();
}

} // namespace

QString ownLogPath() {
    return platform::userStateFolder() + QLatin1Char('/') + kLogFileName;
}

void resetLogState() {
    logState() = {};
}

void WriteLog(const QString& message) {
    if (!exactTest(ReadSetting(setting::loggingEnabled)))
        return;
    const QByteArray line = logLine(platform::clock().now(), message);
    LogState& state = logState();
    QString sharedFailure;
    if (!state.ownLog) {
        try {
            appendLine(sharedLogPath(), line);
            return;
        } catch (const platform::IoError& error) {
            state.ownLog = true;
            sharedFailure = error.message();
        }
    }
    const QString own = ownLogPath();
    QString ownFailure;
    try {
        QDir().mkpath(QFileInfo(own).path());
        appendLine(own, line);
    } catch (const platform::IoError& error) {
        ownFailure = error.message();
    }
    if (state.told || (sharedFailure.isEmpty() && ownFailure.isEmpty()))
        return;
    state.told = true;
    platform::dialogs().showMessage(ownFailure.isEmpty() ? kLogMoved.arg(sharedFailure, own)
                                                         : kLogLost.arg(sharedFailure, ownFailure));
}

} // namespace clienttools
