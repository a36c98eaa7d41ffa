#include "app/log.h"

#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/specialfolders.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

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

QByteArray logLine(const QDateTime& at, const QString& message) {
    const QLocale locale = QLocale::system();
    // The long time of the regional settings, without the time zone Qt's long format adds.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    const QString stamp = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(at.time(), timeFormat);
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
            QStringLiteral("Cannot write the log %1: the common documents folder does not exist").arg(kLogFileName));
    QFile file(folder + QLatin1Char('/') + kLogFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw platform::IoError(
            QStringLiteral("Cannot open the log %1: %2").arg(file.fileName(), file.errorString()));
    if (file.write(logLine(platform::clock().now(), message)) < 0 || !file.flush())
        throw platform::IoError(
            QStringLiteral("Cannot write the log %1: %2").arg(file.fileName(), file.errorString()));
    file.close();
}

} // namespace clienttools
