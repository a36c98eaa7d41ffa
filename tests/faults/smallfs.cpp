/*
 * Mounts a tmpfs of the requested size on a temporary folder, keeps any failure in error_ and
 * fills it on request; mounted_ decides whether the destructor unmounts.
 */
#include "smallfs.h"

#include <QFile>
#include <QProcess>

namespace faults {

namespace {

// Returns empty on success, otherwise the trimmed error output; a crash counts as failure, and 30
// s without an end gives its own message.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return {};
}

} // namespace

SmallFilesystem::SmallFilesystem(int kilobytes) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: %1").arg(dir_.errorString());
        return;
    }
    // For 64 kilobytes the option reads size=64k,mode=0777, so any user may write there.
    error_ = run(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1k,mode=0777").arg(kilobytes), QStringLiteral("tmpfs"), dir_.path()});
    mounted_ = error_.isEmpty();
    if (!mounted_)
        error_ = QStringLiteral("cannot mount a small tmpfs (the fault suite runs as root): ") + error_;
}

SmallFilesystem::~SmallFilesystem() {
    if (mounted_)
        run(QStringLiteral("umount"), {QStringLiteral("-l"), dir_.path()});
}

void SmallFilesystem::fill() {
    QFile filler(path() + QStringLiteral("/filler"));
    // Unbuffered, so each write reaches the file system at once and its failure ends the loops
    // below.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0) {
    }
    // A last write of single bytes takes what a whole block no longer fits in.
    while (filler.write("x", 1) > 0) {
    }
}

} // namespace faults
