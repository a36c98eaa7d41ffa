#pragma once

#include <QString>

#include <memory>

namespace platform {

// One copy per logon: an advisory lock on $XDG_RUNTIME_DIR/NAME.lock (without a usable
// runtime folder, the temp folder with the user id in the file name), held while the
// object lives. The program keeps it for its whole life, so the lock ends with the process.
class InstanceLock {
public:
    // The lock NAME for this process; nullptr when another process holds it or it cannot be made.
    // When it cannot be made (a link or something other than a plain file at the lock path
    // above all), error says so and what to remove, and so does standard error.
    static std::unique_ptr<InstanceLock> acquire(const QString& name, QString* error = nullptr);
    // Where the lock NAME lives for this user.
    static QString lockPath(const QString& name);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform
