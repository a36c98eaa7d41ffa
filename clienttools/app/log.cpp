#include "app/log.h"

#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/folders.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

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
