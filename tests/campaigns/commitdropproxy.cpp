/*
 * Relays TCP between a test program and a database server on the loopback address, cutting a
 * connection where a commit passes. The constructor listens on a port the system picks. An accept
 * thread starts one relay thread per client, and each relay opens its own connection to the
 * server. Mode, cut and stop flags are atomics that the test thread changes while relays run.
 */
#include "commitdropproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

// The simple-query message "commit" as libpq sends it: 'Q', its length, the text and a zero.
constexpr std::string_view kCommit("Q\0\0\0\x0b"
                                   "commit\0",
                                   12);
// Every poll ends within this time, so each loop sees stopping_ at least this often.
constexpr int kPollMs = 100;

bool sendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE; partial sends are
        // continued.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

CommitDropProxy::CommitDropProxy(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so bind takes a free one, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

CommitDropProxy::~CommitDropProxy() {
    // Loops see this within one poll period; the acceptor is joined first, so relays_ no longer
    // grows while it is walked without the lock.
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    for (std::thread& relay : relays_)
        relay.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void CommitDropProxy::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // The connection is accepted and closed at once, so the client sees it end instead of
        // waiting.
        if (cut_ && refuseAfterCut_) {
            ::close(client);
            continue;
        }
        const std::lock_guard lock(mutex_);
        // Threads are joined only by the destructor.
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void CommitDropProxy::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(serverPort_));
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, kPollMs) <= 0)
            continue;
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            // Only a commit lying within a single read is found.
            const bool commit = std::string_view(buffer, size_t(n)).find(kCommit) != std::string_view::npos;
            const AtCommit mode = mode_;
            // The whole chunk holding the commit is dropped for LoseStatement, and any bytes read
            // with it go too.
            if (commit && mode != AtCommit::Pass) {
                if (mode == AtCommit::LoseReply && sendAll(server, buffer, n)) {
                    // The server has the commit once its reply is back; the reply goes nowhere.
                    pollfd reply{server, POLLIN, 0};
                    // Waits up to five seconds for the reply, which is read and discarded.
                    if (::poll(&reply, 1, 5000) > 0)
                        (void)::recv(server, buffer, sizeof buffer, 0);
                }
                cut_ = true;
                break;
            }
            open = sendAll(server, buffer, n);
        }
        if (open && fds[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            open = n > 0 && sendAll(client, buffer, n);
        }
    }
    ::close(client);
    ::close(server);
}
