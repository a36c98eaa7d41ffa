#pragma once

#include <memory>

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

} // namespace platform
