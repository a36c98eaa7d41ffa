// The stand-in web server on any request bytes, as they would arrive on a connection: the
// library reads the request and the stand-in's handlers answer it (without a database; stored
// files go to a scratch folder that is emptied now and then).
#include "fuzzcheck.h"

#include "server.h"

#include <QDir>
#include <QFile>

#include <httplib.h>

#include <algorithm>
#include <cstring>

namespace {

// The request bytes as a connection that has nothing more after them; answers are dropped.
class InputStream final : public httplib::Stream {
public:
    InputStream(const char* data, size_t size) : data_(data), left_(size) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, left_);
        std::memcpy(ptr, data_, n);
        data_ += n;
        left_ -= n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return 0; }

private:
    const char* data_;
    size_t left_;
};

class FuzzedServer final : public httplib::Server {
public:
    bool serve(httplib::Stream& stream) {
        bool closed = false;
        return process_request(stream, true, closed, [](httplib::Request&) {});
    }
};

struct Fixture {
    QString dataDir = fuzz::scratchFolder() + QStringLiteral("/sim");
    FuzzedServer server;
    std::shared_ptr<void> handlers;
    int requests = 0;

    Fixture() {
        QDir().mkpath(dataDir);
        // The request log would grow by a line per input.
        QFile::remove(dataDir + QStringLiteral("/requests.log"));
        FUZZ_CHECK(QFile::link(QStringLiteral("/dev/null"), dataDir + QStringLiteral("/requests.log")));
        handlers = installPracticeHandlers(server, dataDir);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    InputStream stream(reinterpret_cast<const char*>(data), size);
    fixture.server.serve(stream);
    if (++fixture.requests % 1000 == 0)
        QDir(fixture.dataDir + QStringLiteral("/www")).removeRecursively();
    return 0;
}
