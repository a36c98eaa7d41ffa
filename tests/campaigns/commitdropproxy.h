#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

// A TCP relay between a test's program and the test cluster that can lose what a COMMIT
// brings: the statement reaches the server and its reply is cut off, or the statement itself
// is lost; either way the program's connection then ends, as when a network fails. After the
// cut it can refuse every new connection, as a server that cannot be reached.
class CommitDropProxy {
public:
    enum class AtCommit { Pass, LoseReply, LoseStatement };

    explicit CommitDropProxy(int serverPort);
    ~CommitDropProxy();
    CommitDropProxy(const CommitDropProxy&) = delete;
    CommitDropProxy& operator=(const CommitDropProxy&) = delete;

    // The port to connect to instead of the server's; 0 when the relay could not listen.
    int port() const { return port_; }
    void setAtCommit(AtCommit mode) { mode_ = mode; }
    void setRefuseAfterCut(bool refuse) { refuseAfterCut_ = refuse; }
    bool cut() const { return cut_; }

private:
    void acceptLoop();
    void relay(int client);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<AtCommit> mode_{AtCommit::Pass};
    std::atomic<bool> refuseAfterCut_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::thread> relays_;
};
