/*
 * Creates one temporary folder on first use, under /dev/shm when it is writable and under the
 * system temp folder otherwise, and returns that same path on every later call.
 */
#include "fuzzcheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace fuzz {

QString scratchFolder() {
    static const QString path = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        static QTemporaryDir dir(base + QStringLiteral("/orivex-fuzz-XXXXXX"));
        FUZZ_CHECK(dir.isValid());
        return dir.path();
    }();
    return path;
}

} // namespace fuzz
