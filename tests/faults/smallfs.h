#pragma once

#include <QString>
#include <QTemporaryDir>

namespace faults {

// A small file system of its own (tmpfs of the given size) mounted on a temporary folder, so a
// test can fill it without touching any other; unmounted at the end. Mounting needs root, as
// the test runs have; without it valid() is false and error() says why.
class SmallFilesystem {
public:
    explicit SmallFilesystem(int kilobytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool valid() const { return mounted_; }
    const QString& error() const { return error_; }
    QString path() const { return dir_.path(); }
    // Takes the space left with one file, so the next write of any size fails.
    void fill();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString error_;
};

} // namespace faults
