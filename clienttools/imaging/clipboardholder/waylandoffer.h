#pragma once

#include <QByteArray>

#include <chrono>
#include <vector>

struct wl_display;
struct wl_proxy;

// The text offered on the compositor's own clipboard through a data-control protocol
// (ext-data-control-v1, else zwlr_data_control_manager_v1), for native Wayland programs where
// the compositor does not pass the X clipboard on to them. Nothing is done where the session has
// no Wayland display or its compositor offers neither protocol (weston, mutter).
class WaylandOffer {
public:
    WaylandOffer() = default;
    ~WaylandOffer();
    WaylandOffer(const WaylandOffer&) = delete;
    WaylandOffer& operator=(const WaylandOffer&) = delete;

    // Connects to WAYLAND_DISPLAY and sets the selection of every seat; every wait is bounded.
    // Whether the text is offered.
    bool start(const QByteArray& utf8, std::chrono::milliseconds bound);
    // The connection to poll for reading; -1 when nothing is offered.
    int fd() const;
    // Sends what is queued and handles what has arrived (call once poll says the fd is readable,
    // or readable false to only send). False once the offer has ended: another program took the
    // clipboard, or the compositor went away.
    bool dispatch(bool readable);
    // Before waiting on fd(): hands over what is queued; false when the connection is gone.
    bool prepare();

    // What the protocol calls back (public for the listener tables).
    void send(const char* mimeType, int fd);
    void cancel() {
        offering_ = false;
        cancelled_ = true;
    }
    // Another program has taken the Wayland clipboard.
    bool cancelled() const { return cancelled_; }
    void addSeat(wl_proxy* seat) { seats_.push_back(seat); }
    void found(const char* interface, unsigned name, unsigned version);

    // Withdraws the offer and leaves the compositor.
    void end();

private:
    // Waits for the compositor to have handled everything sent so far, until the deadline.
    bool roundtrip(std::chrono::steady_clock::time_point deadline);
    // Reads and handles what arrives, waiting until the deadline at most; false when nothing
    // came in time or the connection failed.
    bool pump(std::chrono::steady_clock::time_point deadline);
    bool prepareRead();
    bool finishRead(bool readable);

    wl_display* display_ = nullptr;
    wl_proxy* registry_ = nullptr;
    wl_proxy* manager_ = nullptr;
    int managerFamily_ = 0; // 2: ext, 1: wlr
    unsigned managerName_ = 0;
    unsigned managerVersion_ = 0;
    std::vector<wl_proxy*> seats_;
    std::vector<unsigned> seatNames_;
    std::vector<wl_proxy*> devices_;
    std::vector<wl_proxy*> sources_;
    QByteArray utf8_;
    QByteArray latin1_;
    bool offering_ = false;
    bool cancelled_ = false;
    bool reading_ = false;
};
