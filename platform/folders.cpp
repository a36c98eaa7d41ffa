#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace platform {

namespace {
QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}
} // namespace

QString commonDocumentsFolder() {
    QString path = qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS");
    if (path.isEmpty())
        path = QStringLiteral("/var/lib/orivex/documents");
    if (!QFileInfo(path).isDir())
        return {};
    return withoutTrailingSeparator(QFileInfo(path).absoluteFilePath());
}

QString userDocumentsFolder() {
    const QString path =
        withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // A new account has none until the desktop makes it; the programs' settings files belong
    // there, so it is made as the desktop would (a failure leaves the path, which then reads as
    // a missing file).
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QDir().mkpath(path);
    return path;
}

QString userStateFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return withoutTrailingSeparator(state) + QStringLiteral("/orivex");
}

QString tempFolder() {
    return withoutTrailingSeparator(QDir::tempPath());
}

QString computerName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

} // namespace platform
