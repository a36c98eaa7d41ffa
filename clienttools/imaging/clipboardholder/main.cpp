// Keeps a text on the X clipboard after Client Tools has ended. An X11 clipboard is served by
// the program that set it, and Client Tools ends right after a hand-over; this small program
// takes the text over and serves it to X clients (imaging programs under Wine, also under
// XWayland). Whether native Wayland programs see XWayland's clipboard is the compositor's
// choice, so where the compositor offers a data-control protocol the text is offered on its
// own clipboard too (waylandoffer.h).
//
// It answers its starter once: exit status 0 when the X display has given it the clipboard, or
// 1 with the reason on standard error. It then serves on in the background until another
// program owns the clipboard, a newer holder of the same user replaces it, or the holding time
// has passed. The text comes in the environment, which other users cannot read.
#include "waylandoffer.h"

#include "platform/clipboard.h"
#include "platform/singleinstance.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, True, False) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the starter waits for the answer, and the longest a holder waits for an earlier
// one to end.
constexpr auto kAnswerBound = std::chrono::seconds(10);
constexpr auto kReplaceBound = std::chrono::seconds(3);

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The holding time from the environment: whole seconds from 1 to a day, else the default.
std::chrono::seconds holdingTime() {
    const QByteArray value = qgetenv(platform::kClipboardHoldVariable);
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (ok && seconds >= 1 && seconds <= 86400)
        return std::chrono::seconds(seconds);
    return platform::kClipboardHoldDefault;
}

// The answer to the starter: "" for holding, else the reason.
void answer(int pipe, const std::string& reason) {
    const std::string line = reason.empty() ? std::string("ok\n") : reason + '\n';
    [[maybe_unused]] const auto written = ::write(pipe, line.data(), line.size());
    ::close(pipe);
}

// Whether the process runs a clipboard holder (also one whose file an update has replaced).
bool isHolder(pid_t pid) {
    char target[4096] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    if (::readlink(link.c_str(), target, sizeof(target) - 1) <= 0)
        return false;
    std::string path(target);
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1) == platform::kClipboardHolderName;
}

// Ends the earlier holder of this user and takes the per-user lock; the error text otherwise.
std::string takeOverLock(int& lockFd) {
    const QByteArray path = QFile::encodeName(
        platform::InstanceLock::lockPath(QString::fromLatin1(platform::kClipboardHolderName)));
    lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return "its lock file " + path.toStdString() + " cannot be opened (" + std::strerror(errno) + ")";
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        const auto got = ::pread(lockFd, text, sizeof(text) - 1, 0);
        const pid_t earlier = got > 0 ? pid_t(std::atoi(text)) : 0;
        // Pinned first, then checked to be this program: a number that was reused meanwhile
        // never gets the signal.
        // Called directly: this C library's header declares the wrappers without C linkage.
        const int pidfd = earlier > 0 ? int(::syscall(SYS_pidfd_open, earlier, 0)) : -1;
        if (pidfd >= 0) {
            if (isHolder(earlier))
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
            ::close(pidfd);
        }
        const auto deadline = Clock::now() + kReplaceBound;
        while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (Clock::now() >= deadline)
                return "an earlier clipboard holder (process " + std::to_string(earlier) + ") does not end";
            ::poll(nullptr, 0, 20);
        }
    }
    const std::string pid = std::to_string(::getpid()) + '\n';
    if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        return "its lock file " + path.toStdString() + " cannot be written (" + std::strerror(errno) + ")";
    return {};
}

// Requestors may vanish before their answer arrives; that is no reason to end.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

struct Atoms {
    Atom clipboard, targets, timestamp, utf8, textPlainUtf8, text, multiple;
    explicit Atoms(Display* d)
        : clipboard(XInternAtom(d, "CLIPBOARD", False)), targets(XInternAtom(d, "TARGETS", False)),
          timestamp(XInternAtom(d, "TIMESTAMP", False)), utf8(XInternAtom(d, "UTF8_STRING", False)),
          textPlainUtf8(XInternAtom(d, "text/plain;charset=utf-8", False)),
          text(XInternAtom(d, "TEXT", False)), multiple(XInternAtom(d, "MULTIPLE", False)) {}
};

// Serves one request (ICCCM): the text as UTF-8 or Latin-1, the list of targets, the time.
void serve(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request, Time owned,
           const QByteArray& utf8, const QByteArray& latin1) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients name no property: the target stands for it.
    const Atom property = request.property == None ? request.target : request.property;
    const long limit = XMaxRequestSize(display) * 4 - 256;
    auto put = [&](Atom type, int format, const void* data, int items) {
        XChangeProperty(display, request.requestor, property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), items);
        reply.property = property;
    };
    if (request.selection == atoms.clipboard && request.target != atoms.multiple &&
        (request.time == CurrentTime || request.time >= owned)) {
        if (request.target == atoms.targets) {
            const Atom offered[] = {atoms.targets,       atoms.timestamp, atoms.utf8,
                                    atoms.textPlainUtf8, XA_STRING,       atoms.text};
            put(XA_ATOM, 32, offered, int(std::size(offered)));
        } else if (request.target == atoms.timestamp) {
            const long time = long(owned);
            put(XA_INTEGER, 32, &time, 1);
        } else if ((request.target == atoms.utf8 || request.target == atoms.textPlainUtf8) &&
                   utf8.size() < limit) {
            put(request.target, 8, utf8.constData(), int(utf8.size()));
        } else if ((request.target == XA_STRING || request.target == atoms.text) && latin1.size() < limit) {
            put(XA_STRING, 8, latin1.constData(), int(latin1.size()));
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

// Waits for the next event until the deadline; false when the deadline passed first.
bool nextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
    while (!XPending(display)) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        const int left = remainingMs(deadline);
        if (left == 0 || ::poll(&connection, 1, left) == 0)
            return false;
    }
    XNextEvent(display, &event);
    return true;
}

// Claims the clipboard, answers the starter and serves until the clipboard goes elsewhere or
// the holding time ends. Returns the exit status.
int hold(const QString& text, int answerPipe) {
    // The display first: were the earlier holder its last client, its end would reset the
    // server (or end XWayland) just as this one connects.
    const QByteArray displayName = qgetenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        answer(answerPipe, "the X display \"" + displayName.toStdString() + "\" cannot be opened");
        return 1;
    }
    int lockFd = -1;
    if (const std::string problem = takeOverLock(lockFd); !problem.empty()) {
        answer(answerPipe, problem);
        return 1;
    }
    XSetErrorHandler(ignoreError);
    const Atoms atoms(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // The ownership needs a time from the server: an empty change of a property brings one.
    XSelectInput(display, window, PropertyChangeMask);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    Time owned = CurrentTime;
    XEvent event;
    const auto answerDeadline = Clock::now() + kAnswerBound;
    while (owned == CurrentTime && nextEvent(display, event, answerDeadline)) {
        if (event.type == PropertyNotify)
            owned = event.xproperty.time;
    }
    if (owned != CurrentTime) {
        XSetSelectionOwner(display, atoms.clipboard, window, owned);
    }
    if (owned == CurrentTime || XGetSelectionOwner(display, atoms.clipboard) != window) {
        answer(answerPipe,
               "the X display \"" + displayName.toStdString() + "\" did not give it the clipboard");
        return 1;
    }
    // From here on nobody reads what this process says: its starter has its answer.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
    answer(answerPipe, {});
    ::alarm(0);

    const QByteArray utf8 = text.toUtf8();
    const QByteArray latin1 = text.toLatin1();
    const auto deadline = Clock::now() + holdingTime();
    WaylandOffer wayland;
    bool onWayland = wayland.start(utf8, std::chrono::milliseconds(remainingMs(Clock::now() + kAnswerBound)));
    bool ownsX = true;
    // Another program's copy on either side ends the holder. The X clipboard alone going
    // elsewhere does not while the Wayland offer stands: a compositor that passes its own
    // clipboard on to X takes the X one for that.
    while (ownsX || onWayland) {
        while (ownsX && XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard)
                ownsX = false;
            else if (event.type == SelectionRequest)
                serve(display, atoms, event.xselectionrequest, owned, utf8, latin1);
        }
        if (!ownsX && !onWayland)
            break;
        const bool waylandReady = onWayland && wayland.prepare();
        // The X connection only while it is served: what else comes there is not read.
        pollfd connections[2] = {{ownsX ? ConnectionNumber(display) : -1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (waylandReady)
            connections[1].fd = wayland.fd();
        const int left = remainingMs(deadline);
        const int ready = left == 0 ? 0 : ::poll(connections, 2, left);
        if (onWayland) {
            onWayland = wayland.dispatch(waylandReady && ready > 0 && (connections[1].revents & POLLIN));
            if (wayland.cancelled())
                break;
        }
        if (ready == 0)
            break; // the holding time has passed
    }
    wayland.end();
    XCloseDisplay(display);
    ::close(lockFd);
    return 0;
}

// The starter's side: the holder's answer, within the bound.
int waitForAnswer(int answerPipe) {
    std::string line;
    const auto deadline = Clock::now() + kAnswerBound;
    char chunk[256];
    while (line.find('\n') == std::string::npos) {
        pollfd in{answerPipe, POLLIN, 0};
        const int left = remainingMs(deadline);
        if (left == 0 || ::poll(&in, 1, left) <= 0) {
            std::fprintf(stderr, "the clipboard holder did not answer within %lld seconds\n",
                         static_cast<long long>(kAnswerBound.count()));
            return 1;
        }
        const auto got = ::read(answerPipe, chunk, sizeof(chunk));
        if (got <= 0)
            break;
        line.append(chunk, std::size_t(got));
    }
    if (line == "ok\n")
        return 0;
    if (line.empty())
        line = "the clipboard holder ended without an answer\n";
    std::fputs(line.c_str(), stderr);
    return 1;
}

} // namespace

int main() {
    const QString text = qEnvironmentVariable(platform::kClipboardTextVariable);
    qunsetenv(platform::kClipboardTextVariable);
    if (qgetenv("DISPLAY").isEmpty()) {
        std::fputs("there is no X display (DISPLAY is not set)\n", stderr);
        return 1;
    }
    int answerPipe[2];
    if (::pipe2(answerPipe, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t holder = ::fork();
    if (holder < 0) {
        std::perror("fork");
        return 1;
    }
    if (holder > 0) {
        ::close(answerPipe[1]);
        return waitForAnswer(answerPipe[0]);
    }
    // The holder outlives its starter and the starter's session. Until it has answered, a
    // display that does not respond ends it (Xlib itself waits without a bound).
    ::close(answerPipe[0]);
    ::setsid();
    ::signal(SIGHUP, SIG_IGN);
    ::alarm(unsigned(kAnswerBound.count()));
    return hold(text, answerPipe[1]);
}
