#pragma once

#include <functional>
#include <memory>

class QObject;

namespace platform {

// Ends the process. The real one flushes and exits at once, even before the event loop
// runs; the test one only records the request, so callers return right after calling it.
class ProcessEnd {
public:
    virtual ~ProcessEnd() = default;
    virtual void exit(int code) = 0;
    // Whether exit() was called (always false for the real one, which never returns).
    virtual bool ended() const = 0;
    virtual int exitCode() const = 0;
};

ProcessEnd& processEnd();
void setProcessEnd(std::unique_ptr<ProcessEnd> replacement);
std::unique_ptr<ProcessEnd> makeRecordingProcessEnd();

// Runs handler on the event loop (while context lives) when the process is asked to end:
// SIGTERM, SIGHUP (the session or terminal ends) and SIGINT. Needs the application object.
void onEndRequest(QObject* context, std::function<void()> handler);

} // namespace platform
