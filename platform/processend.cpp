/*
 * Ends the process through one replaceable ProcessEnd and turns end signals into event-loop calls.
 * processEnd() returns a process-wide object that starts as the real one, which setProcessEnd()
 * swaps, for instance for a recording one. onEndRequest() links a socket pair: the signal handler
 * writes a byte to one end and a notifier on the other runs the handler.
 */
#include "platform/processend.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

class RealProcessEnd final : public ProcessEnd {
public:
    void exit(int code) override {
        // Flushes every open stdio stream, since _Exit runs no atexit handlers and flushes nothing
        // itself.
        std::fflush(nullptr);
        // Every file the programs write is closed per operation, so nothing is left to
        // flush; skipping static destructors avoids tearing down Qt mid-handler.
        std::_Exit(code);
    }
    bool ended() const override { return false; }
    int exitCode() const override { return 0; }
};

class RecordingProcessEnd final : public ProcessEnd {
public:
    void exit(int code) override {
        // Only the first code is kept: exit(2) then exit(0) leaves exitCode() at 2.
        if (!ended_)
            code_ = code;
        ended_ = true;
    }
    bool ended() const override { return ended_; }
    int exitCode() const override { return code_; }

private:
    bool ended_ = false;
    int code_ = 0;
};

std::unique_ptr<ProcessEnd>& current() {
    static std::unique_ptr<ProcessEnd> instance = std::make_unique<RealProcessEnd>();
    return instance;
}

// The signal handler only writes one byte; the event loop reads it and runs the handler.
int endRequestPipe[2] = {-1, -1};

void endRequested(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endRequestPipe[0], &byte, 1);
}

} // namespace

void onEndRequest(QObject* context, std::function<void()> handler) {
    // The pair is made once and shared by later calls; when it cannot be made, no notifier is
    // connected and no signal action is set.
    if (endRequestPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endRequestPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(endRequestPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(endRequestPipe[1], &byte, 1);
        handler();
    });
    struct sigaction action {};
    action.sa_handler = endRequested;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

ProcessEnd& processEnd() {
    return *current();
}
void setProcessEnd(std::unique_ptr<ProcessEnd> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<ProcessEnd> makeRecordingProcessEnd() {
    return std::make_unique<RecordingProcessEnd>();
}

} // namespace platform
