/*
 * Puts text on the Wayland clipboard through a data-control manager. start connects and makes the
 * compositor announce its globals into found, which keeps every seat and the best manager. For
 * each seat it then creates a data device and a source that offers three UTF-8 and two Latin-1
 * type names, and sets that source as the seat's selection. Paste requests arrive as send, which
 * writes the matching bytes into the given descriptor, while a cancelled event ends the offer.
 * After start the caller loops prepare, a poll on fd, then dispatch, with reading_ keeping
 * libwayland's prepare/read/cancel calls paired; end tears everything down and the destructor
 * calls it.
 */
#include "waylandoffer.h"

#include "datacontrol.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace dc = orivex::datacontrol;

// The types of text the offer names. Programs ask for UTF-8 by these names; the X names are
// those that X clients, through the compositor, ask for.
constexpr const char* kUtf8Types[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING"};
// A request for one of these exact names gets latin1_; any other name, listed or not, gets utf8_
// (see send).
constexpr const char* kLatin1Types[] = {"STRING", "TEXT"};

// Clamped at 0 so a deadline already passed makes poll return at once, since a negative poll
// timeout would mean waiting with no limit.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Every listener here was added with the WaylandOffer as its user data, so each callback recovers
// the object this way.
WaylandOffer* self(void* data) {
    return static_cast<WaylandOffer*>(data);
}

// Runs for each global the registry announces during start's first roundtrip; found decides what
// to keep.
void global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    self(data)->found(interface, name, version);
}
// Removed globals are not followed; the proxies already bound stay as they are.
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemove};

// Sync callback: sets the bool that roundtrip passed as user data once the compositor has handled
// every earlier request.
void done(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener kCallbackListener{done};

// The listeners of the data-control objects, in event order.
struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, int32_t);
    void (*cancelled)(void*, wl_proxy*);
};
const SourceListener kSourceListener{
    [](void* data, wl_proxy*, const char* mimeType, int32_t fd) { self(data)->send(mimeType, fd); },
    [](void* data, wl_proxy*) { self(data)->cancel(); }};

// A selection event may carry no offer, hence the null check; the destroy flag makes the request
// free the proxy too.
void destroyOffer(wl_proxy* offer) {
    if (offer)
        wl_proxy_marshal_flags(offer, dc::OfferDestroy, nullptr, wl_proxy_get_version(offer),
                               WL_MARSHAL_FLAG_DESTROY);
}
// Same array layout as SourceListener: data offer, selection, finished, primary selection, in that
// order.
struct DeviceListener {
    void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
    void (*primarySelection)(void*, wl_proxy*, wl_proxy*);
};
// The offers the compositor makes of each selection (this program's own too) are not read.
const DeviceListener kDeviceListener{
    [](void*, wl_proxy*, wl_proxy*) {}, [](void*, wl_proxy*, wl_proxy* offer) { destroyOffer(offer); },
    [](void*, wl_proxy*) {}, [](void*, wl_proxy*, wl_proxy* offer) { destroyOffer(offer); }};

// 2 picks the ext family and any other value the wlr one; start only calls this after making sure
// managerFamily_ is not 0.
const dc::Family& family(int which) {
    return which == 2 ? dc::extFamily() : dc::wlrFamily();
}

} // namespace

WaylandOffer::~WaylandOffer() {
    end();
}

// Called for every global. Every wl_seat name is kept, and a manager replaces the kept one only
// when its rank is higher. Example: wlr announced as name 5, then ext as name 9, ends with family
// 2 and name 9; in the reverse order ext stays.
void WaylandOffer::found(const char* interface, unsigned name, unsigned version) {
    const QByteArray given(interface);
    if (given == "wl_seat")
        seatNames_.push_back(name);
    // The standard protocol before its forerunner.
    const int which = given == dc::extFamily().manager->name   ? 2
                      : given == dc::wlrFamily().manager->name ? 1
                                                               : 0;
    // Strictly greater, so of two managers of the same family the first one announced is kept.
    if (which > managerFamily_) {
        managerFamily_ = which;
        managerName_ = name;
        managerVersion_ = version;
    }
}

bool WaylandOffer::start(const QByteArray& utf8, std::chrono::milliseconds bound) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return false;
    // One deadline for the whole call: bound limits both roundtrips together, not each one.
    const auto deadline = Clock::now() + bound;
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    auto* registry = wl_display_get_registry(display_);
    registry_ = reinterpret_cast<wl_proxy*>(registry);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The first roundtrip is what fills seatNames_ and the manager fields through found; without a
    // manager or a seat there is nothing to offer, and end frees what was made so far.
    if (!roundtrip(deadline) || managerFamily_ == 0 || seatNames_.empty()) {
        end();
        return false;
    }
    const dc::Family& chosen = family(managerFamily_);
    manager_ = static_cast<wl_proxy*>(
        wl_registry_bind(registry, managerName_, chosen.manager, std::min(managerVersion_, chosen.version)));
    const uint32_t version = wl_proxy_get_version(manager_);
    utf8_ = utf8;
    // Characters with no Latin-1 form are lost in this conversion; the UTF-8 copy keeps the text
    // intact.
    latin1_ = QString::fromUtf8(utf8).toLatin1();
    for (const unsigned name : seatNames_) {
        // Seats are bound at version 1; the seat is only needed as the argument for getting a data
        // device.
        auto* seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        seats_.push_back(seat);
        wl_proxy* device =
            wl_proxy_marshal_flags(manager_, dc::GetDataDevice, chosen.device, version, 0, nullptr, seat);
        // The listener table is handed over as libwayland's generic array of function pointers,
        // hence the casts; nothing writes through it.
        wl_proxy_add_listener(
            device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&kDeviceListener)), this);
        devices_.push_back(device);
        // A source sets one selection: one for each seat.
        wl_proxy* source =
            wl_proxy_marshal_flags(manager_, dc::CreateDataSource, chosen.source, version, 0, nullptr);
        wl_proxy_add_listener(
            source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(&kSourceListener)), this);
        // Each source advertises all five names, the UTF-8 ones first.
        for (const char* type : kUtf8Types)
            wl_proxy_marshal_flags(source, dc::Offer, nullptr, version, 0, type);
        for (const char* type : kLatin1Types)
            wl_proxy_marshal_flags(source, dc::Offer, nullptr, version, 0, type);
        sources_.push_back(source);
        // From here the compositor owns the selection and may send send or cancelled events to
        // this source.
        wl_proxy_marshal_flags(device, dc::SetSelection, nullptr, version, 0, source);
    }
    // Set before the second roundtrip so that a cancel arriving during it clears the flag and
    // start reports failure.
    offering_ = true;
    if (!roundtrip(deadline) || !offering_) {
        end();
        return false;
    }
    return true;
}

// Picks the bytes by an exact name match, then writes until all are out, retrying on EINTR. A
// partial write, e.g. 3 of 10 bytes, moves written to 3 and the next pass writes the other 7. The
// descriptor is closed on every path.
void WaylandOffer::send(const char* mimeType, int fd) {
    const QByteArray type(mimeType);
    const bool latin1 =
        std::find_if(std::begin(kLatin1Types), std::end(kLatin1Types),
                     [&type](const char* each) { return type == each; }) != std::end(kLatin1Types);
    const QByteArray& bytes = latin1 ? latin1_ : utf8_;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const auto got = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the asking program went away
        written += got;
    }
    ::close(fd);
}

// Also -1 after end or once a cancel has cleared offering_.
int WaylandOffer::fd() const {
    return display_ && offering_ ? wl_display_get_fd(display_) : -1;
}

// prepare_read fails while events are still queued, so they are dispatched and the call repeated.
// After success, exactly one of read_events or cancel_read must follow, and reading_ records that
// for finishRead and end. EAGAIN from the flush only means the socket is full, and the rest goes
// out on a later flush.
bool WaylandOffer::prepareRead() {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    }
    reading_ = true;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        reading_ = false;
        return false;
    }
    return true;
}

// Reads when poll reported data and otherwise cancels the prepared read. It then dispatches what
// is queued, which is where send and cancel run, and flushes whatever their handling queued.
bool WaylandOffer::finishRead(bool readable) {
    if (reading_) {
        reading_ = false;
        if (!readable)
            wl_display_cancel_read(display_);
        else if (wl_display_read_events(display_) < 0)
            return false;
    }
    return wl_display_dispatch_pending(display_) >= 0 && (wl_display_flush(display_) >= 0 || errno == EAGAIN);
}

bool WaylandOffer::prepare() {
    return display_ && offering_ && prepareRead();
}

// A connection failure ends the offer just as a cancel does; the result reflects either.
bool WaylandOffer::dispatch(bool readable) {
    if (!display_)
        return false;
    if (!finishRead(readable))
        offering_ = false;
    return offering_;
}

// A timeout (ready 0) or a poll error still goes through finishRead so the prepared read is
// balanced, but it returns false so roundtrip stops waiting.
bool WaylandOffer::pump(Clock::time_point deadline) {
    if (!prepareRead())
        return false;
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    const int ready = ::poll(&connection, 1, remainingMs(deadline));
    const bool read = finishRead(ready > 0 && (connection.revents & POLLIN));
    return read && ready > 0;
}

bool WaylandOffer::roundtrip(Clock::time_point deadline) {
    bool synced = false;
    // The callback fires only after the compositor has processed every earlier request, so synced
    // turning true means those requests have been answered.
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kCallbackListener, &synced);
    while (!synced && pump(deadline)) {
    }
    wl_callback_destroy(callback);
    return synced;
}

// Returns at once when not connected, so the destructor after an explicit end does nothing more. A
// pending read is cancelled first. Destroy requests are only queued and reach the compositor with
// the flush before the disconnect.
void WaylandOffer::end() {
    if (!display_)
        return;
    if (reading_)
        wl_display_cancel_read(display_);
    reading_ = false;
    for (wl_proxy* source : sources_)
        wl_proxy_marshal_flags(source, dc::SourceDestroy, nullptr, wl_proxy_get_version(source),
                               WL_MARSHAL_FLAG_DESTROY);
    for (wl_proxy* device : devices_)
        wl_proxy_marshal_flags(device, dc::DeviceDestroy, nullptr, wl_proxy_get_version(device),
                               WL_MARSHAL_FLAG_DESTROY);
    if (manager_)
        wl_proxy_marshal_flags(manager_, dc::ManagerDestroy, nullptr, wl_proxy_get_version(manager_),
                               WL_MARSHAL_FLAG_DESTROY);
    for (wl_proxy* seat : seats_)
        wl_proxy_destroy(seat);
    if (registry_)
        wl_proxy_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
    registry_ = manager_ = nullptr;
    seats_.clear();
    devices_.clear();
    sources_.clear();
    offering_ = false;
}
