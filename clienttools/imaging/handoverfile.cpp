/*
 * Writes the hand-over files that imaging programs read, and encodes their text. lookAt records
 * what stands at the file's name and on the way to its folder. predict turns those facts into a
 * Way: replace, overwrite in place, or refuse with a reason. writeFile writes a temporary file,
 * syncs it and renames it over the name. Only when that rename is denied does it look again and
 * follow the prediction. The same predict also answers predictWrite, so a check beforehand meets
 * the same rule as the write.
 */
#include "imaging/handoverfile.h"

#include "platform/codepage.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clienttools::handover {

QByteArray ansiText(const QString& text) {
    return platform::toWindows1252(text);
}

// Every line gets CR LF, the last one too; an empty list gives no bytes.
QByteArray ansiLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += ansiText(line) + "\r\n";
    return bytes;
}

namespace {
using namespace Qt::StringLiterals;

// A link the kernel's rule (fs.protected_symlinks) does not follow: one in a sticky folder that
// everyone may write, followed by neither its owner nor the folder's.
bool linkBlocked(const struct stat& link, const struct stat& folder, uid_t user,
                 const platform::LinkProtections& protections) {
    // Both the sticky and the world-write bits must be set on the folder. Example: a link owned by
    // uid 1001 in a root-owned folder of mode 1777 is blocked for user 1000 but followed for 1001.
    return protections.symlinks >= 1 && (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           link.st_uid != folder.st_uid && link.st_uid != user;
}

// At level 1 the kernel rule covers world-writable folders, and at level 2 group-writable ones as
// well; a file owned by the folder's owner is exempt. The caller has already established that the
// folder is sticky.
bool kernelRefusesInPlace(const Place& place, const platform::LinkProtections& protections) {
    if (place.fileOwner == place.folderOwner)
        return false;
    return ((place.folderMode & S_IWOTH) && protections.regular >= 1) ||
           ((place.folderMode & S_IWGRP) && protections.regular >= 2);
}

platform::IoError ioError(const QString& what, const QString& path, int error) {
    return platform::IoError(
        u"Cannot %1 file \"%2\". %3"_s.arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Another's file in a sticky folder, rewritten through a descriptor that cannot be a link,
// a pipe or a second name of some other file.
void overwriteInPlace(const QString& path, const QByteArray& bytes) {
    // There is no O_CREAT, so nothing new is made. O_NOFOLLOW fails on a link at the name, and
    // O_NONBLOCK keeps a FIFO from blocking the open. Truncation waits until the descriptor has
    // been checked.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ioError(u"create"_s, path, errno);
    struct stat info {};
    // The checks run on the opened descriptor, so they concern the very file that will be written;
    // a link count above 1 means another name shares its contents.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        throw platform::IoError(u"Cannot write file \"%1\": it is no longer a plain file."_s.arg(path));
    }
    if (::ftruncate(fd, 0) != 0 || !platform::writeAll(fd, bytes) || ::fsync(fd) != 0) {
        // errno is saved because close may overwrite it.
        const int error = errno;
        ::close(fd);
        throw ioError(u"write"_s, path, error);
    }
    if (::close(fd) != 0)
        throw ioError(u"close"_s, path, errno);
}

} // namespace

Place lookAt(const QString& path, const platform::LinkProtections& protections) {
    Place place;
    place.user = ::geteuid();
    place.umask = platform::currentUmask();
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    // AT_EACCESS tests with the effective ids, and both write and search rights are needed to make
    // an entry in the folder.
    place.folderWritable = ::faccessat(AT_FDCWD, folderName.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    struct stat info {};
    if (::stat(folderName.constData(), &info) == 0) {
        place.folderMode = info.st_mode;
        place.folderOwner = info.st_uid;
    }
    const QByteArray name = QFile::encodeName(path);
    // lstat does not follow a link at the name, so fileMode shows the link itself; when the name
    // is missing, the defaults stay and exists stays false.
    if (::lstat(name.constData(), &info) == 0) {
        place.exists = true;
        place.fileMode = info.st_mode;
        place.fileOwner = info.st_uid;
        place.fileLinks = info.st_nlink;
        place.fileWritable =
            S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
    }
    // The way to the folder, link by link as the kernel walks it.
    QString real = u"/"_s;
    // Walks the folder's components from the root. real holds the resolved prefix, and a link is
    // judged against the folder that holds it. Example: if /tmp/x is a blocked link, /tmp/x/y
    // records blockedLink /tmp/x and blockedLinkFolder /tmp. A missing component ends the walk
    // without a finding.
    for (const QString& part : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        const QString next = (real == u"/"_s ? real : real + u'/') + part;
        struct stat link {};
        struct stat parent {};
        if (::lstat(QFile::encodeName(next).constData(), &link) != 0)
            break;
        if (!S_ISLNK(link.st_mode)) {
            real = next;
            continue;
        }
        if (::stat(QFile::encodeName(real).constData(), &parent) == 0 &&
            linkBlocked(link, parent, place.user, protections)) {
            place.blockedLink = next;
            place.blockedLinkFolder = real;
            place.blockedLinkOwner = link.st_uid;
            break;
        }
        // Resolves the link's whole chain; an empty result (a dangling target) ends the walk.
        real = QFileInfo(next).canonicalFilePath();
        if (real.isEmpty())
            break;
    }
    return place;
}

Prediction predict(const QString& path, const Place& place, const platform::LinkProtections& protections) {
    const QString folder = QFileInfo(path).absolutePath();
    // A blocked link is reported first, since no write under it can reach the folder.
    if (!place.blockedLink.isEmpty())
        return {Way::Refused,
                u"the way to its folder passes through %1, a symbolic link that %2 made in %3, a sticky "
                u"folder everyone may write, and this system's fs.protected_symlinks = %4 lets only its "
                u"maker follow it. Set the real folder on the system's tab."_s
                    .arg(place.blockedLink, platform::accountName(place.blockedLinkOwner),
                         place.blockedLinkFolder)
                    .arg(protections.symlinks)};
    const QString remedy = u"Ask the IT person to set the folder as the imaging guide says (as root: chgrp "
                           u"orivex %1; chmod 2775 %1), so that every member of the group may replace the "
                           u"file."_s.arg(folder);
    if (!place.folderWritable)
        return {Way::Refused, u"this user cannot make files in the folder %1. %2"_s.arg(folder, remedy)};
    // A rename over the name is allowed when nothing stands there, when the folder is not sticky,
    // or when the writer is root, the file's owner or the folder's owner.
    if (!place.exists || !(place.folderMode & S_ISVTX) || place.user == 0 || place.fileOwner == place.user ||
        place.folderOwner == place.user)
        return {};
    const QString owner = platform::accountName(place.fileOwner);
    const QString sticky = u"the folder's sticky bit lets only %1 replace it"_s.arg(owner);
    QString why;
    if (S_ISLNK(place.fileMode))
        why = u"a symbolic link that %1 made stands at its name; a link is never followed, and %2"_s.arg(
            owner, sticky);
    else if (!S_ISREG(place.fileMode) || place.fileLinks != 1)
        why = u"what %1 made at its name is not a plain file of its own, and %2"_s.arg(owner, sticky);
    else if (kernelRefusesInPlace(place, protections))
        why = u"it belongs to %1, %2, and this system's fs.protected_regular = %3 keeps others from writing "
              u"into it"_s.arg(owner, sticky)
                  .arg(protections.regular);
    else if (!place.fileWritable)
        why = u"it belongs to %1 and this user may not write it, and %2"_s.arg(owner, sticky);
    else if ((place.fileMode & S_IROTH) && (place.umask & S_IROTH))
        why = u"it belongs to %1 and every account may read it, which this user's umask keeps from a "
              u"patient's details, and %2"_s.arg(owner, sticky);
    else
        return {Way::OverwriteInPlace, {}};
    return {Way::Refused, why + u". "_s + remedy};
}

Prediction predictWrite(const QString& path) {
    const platform::LinkProtections protections = platform::linkProtections();
    return predict(path, lookAt(path, protections), protections);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    const platform::LinkProtections protections = platform::linkProtections();
    const auto refused = [&path](const Prediction& prediction) {
        return platform::IoError(u"Cannot replace file \"%1\": %2"_s.arg(path, prediction.reason));
    };
    // A blocked link is refused before any temporary file is made.
    if (const Place place = lookAt(path, protections); !place.blockedLink.isEmpty())
        throw refused(predict(path, place, protections));
    const platform::NewFile file = platform::createBeside(path, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (file.fd < 0)
        throw ioError(u"create"_s, path, errno);
    // Closes and removes the temporary file, then returns the error for the caller to throw.
    const auto discard = [&](const QString& what, int error) {
        ::close(file.fd);
        ::unlink(file.name.constData());
        return ioError(what, path, error);
    };
    // Where the folder is group-writable, its group may replace the file: the folder's group
    // (also without the set-group-ID bit) and group write. The read bits stay the umask's.
    struct stat folder {};
    struct stat made {};
    // The group change applies only when the folder's stat succeeds, the folder is group-writable
    // and fchown succeeds; a failed fchown leaves the file as made, without error. Group write is
    // then added to the file's existing mode bits.
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
        (folder.st_mode & S_IWGRP) && ::fchown(file.fd, uid_t(-1), folder.st_gid) == 0 &&
        (::fstat(file.fd, &made) != 0 || ::fchmod(file.fd, (made.st_mode & 07777) | S_IWGRP) != 0))
        throw discard(u"create"_s, errno);
    // The data is synced before the rename, so the name never shows partial contents.
    if (!platform::writeAll(file.fd, bytes) || ::fsync(file.fd) != 0)
        throw discard(u"write"_s, errno);
    // The descriptor is already closed here, so only the temporary name is removed.
    if (::close(file.fd) != 0) {
        const int error = errno;
        ::unlink(file.name.constData());
        throw ioError(u"close"_s, path, error);
    }
    const QByteArray name = QFile::encodeName(path);
    if (::rename(file.name.constData(), name.constData()) == 0)
        return;
    const int renameError = errno;
    // From here on, every exit removes the temporary name; after a successful rename that unlink
    // simply finds nothing.
    const auto removeTemporary = qScopeGuard([&file] { ::unlink(file.name.constData()); });
    // Only a denied rename, as a sticky folder causes, leads to the in-place path; any other error
    // is thrown.
    if (renameError != EPERM && renameError != EACCES)
        throw ioError(u"create"_s, path, renameError);
    // The place is looked at again, because it may have changed since the first look.
    const Prediction prediction = predict(path, lookAt(path, protections), protections);
    switch (prediction.way) {
    case Way::Refused:
        throw refused(prediction);
    case Way::OverwriteInPlace:
        overwriteInPlace(path, bytes);
        return;
    case Way::Replace: // what stood there went away meanwhile
        if (::rename(file.name.constData(), name.constData()) != 0)
            throw ioError(u"create"_s, path, errno);
        return;
    }
}

} // namespace clienttools::handover
