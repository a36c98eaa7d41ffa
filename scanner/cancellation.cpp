// SANE's thread helper lets a backend's reader thread be cancelled at any instruction, and
// backends cancel it when a scan ends early, just after closing the pipe it writes to. The
// reader, woken by the failed write, is then often inside strerror() or malloc(), holding the
// C library's locale or allocator lock, and dies there: the process hangs at its next
// allocation or locale change, at the latest in a library's clean-up at exit. Here a request
// for such cancellation is made a request for the ordinary kind, which ends the thread at its
// next blocking call (its write to the pipe), and never inside the C library.
//
// Only the scanner carries this: it changes the cancellation of every library in the process,
// and no other program loads SANE. A backend loaded at run time finds this definition before
// the C library's, as the program's own exported symbols come first (scanner/CMakeLists.txt
// compiles it into each program that scans and exports it).
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_setcanceltype(int type, int* oldType) {
    using Function = int (*)(int, int*);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next)
        return ENOSYS;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}
