#include "platform/processend.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

class RealProcessEnd final : public ProcessEnd {
public:
    void exit(int code) override {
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

} // namespace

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
