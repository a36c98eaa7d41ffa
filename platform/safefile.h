#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace platform {

// The kernel's rules for sticky folders: fs.protected_regular (0 to 2: an open that may create
// is refused another's file in a sticky folder open to all, at 2 also in one open to its group)
// and fs.protected_symlinks (1: a link in a sticky folder open to all is followed only by its
// owner or the folder's). Read from /proc/sys/fs; 0 where they cannot be read.
struct LinkProtections {
    int regular = 0;
    int symlinks = 0;
};
LinkProtections linkProtections();
// Tests fix the values instead of the machine's; nullopt reads the machine again.
void setLinkProtections(std::optional<LinkProtections> fixed);

// The process's umask (from /proc/self/status, which reading does not change it); 022 where
// it cannot be read.
mode_t currentUmask();

// A new file in path's folder named ".NAME.XXXXXX", made with O_EXCL, so that nothing standing
// there (a link above all) is opened; its mode is mode less the umask. fd is -1, with errno
// set, when it cannot be made.
struct NewFile {
    int fd = -1;
    QByteArray name;
};
NewFile createBeside(const QString& path, mode_t mode);

// Writes every byte, again after an interruption; false with errno set when it fails.
bool writeAll(int fd, const QByteArray& bytes);

// Replaces the file at path with bytes: written to a new file beside it (mode 0644 less the
// umask), flushed to disk and renamed over the name, so a reader sees the old file or the new
// one and a link standing at the name is replaced, never followed. An IoError names path and
// leaves no temporary file.
void replaceFile(const QString& path, const QByteArray& bytes);

// The account's name, or its number when it has none.
QString accountName(uid_t uid);

} // namespace platform
