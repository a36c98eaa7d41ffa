#include "platform/windowtext.h"

#include <QByteArray>

#include <future>
#include <thread>

// Xlib last: its macros (None, Bool, Status, True, False) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

// How deep below a top-level window of the root the client window may lie: a reparenting
// window manager puts each client inside one or two frames of its own.
constexpr int kFrameDepth = 3;

// A window may vanish between being found and being named; Xlib's default handler would end
// the process on the BadWindow that follows, so errors are counted here instead.
thread_local int xErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}
// A connection lost half-way is not worth ending the program for (Xlib's default).
void keepRunning(Display*, void*) {
    ++xErrors;
}

// The client window of class windowClass at or below window, searched in stacking order,
// topmost first. A window that has a class is a client: its own children are not top-level.
Window findClient(Display* display, Window window, const QByteArray& windowClass, int depth) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        const bool match = hint.res_class && windowClass == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return match ? window : 0;
    }
    if (depth == 0)
        return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = count; i > 0 && !found; --i)
        found = findClient(display, children[i - 1], windowClass, depth - 1);
    if (children)
        XFree(children);
    return found;
}

// WM_NAME in the standard encodings: Latin-1 (STRING) when the text allows, else compound text.
void setLegacyName(Display* display, Window window, QByteArray utf8) {
    char* list[] = {utf8.data()};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, window, &property);
        XFree(property.value);
        return;
    }
    // No converter for this locale: Latin-1 with "?" for what it cannot hold.
    QByteArray latin1 = QString::fromUtf8(utf8).toLatin1();
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.constData()),
                    static_cast<int>(latin1.size()));
}

WindowTextResult nameWindow(const QByteArray& displayName, const QByteArray& windowClass,
                            const QByteArray& utf8) {
    Display* display = XOpenDisplay(displayName.constData());
    if (!display)
        return WindowTextResult::NoDisplay;
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
    const XErrorHandler previous = XSetErrorHandler(countError);
    xErrors = 0;
    bool named = false;
    Window target = 0;
    for (int screen = 0; screen < ScreenCount(display) && !target; ++screen)
        target = findClient(display, RootWindow(display, screen), windowClass, kFrameDepth);
    if (target) {
        const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
        XChangeProperty(display, target, netWmName, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.constData()),
                        static_cast<int>(utf8.size()));
        setLegacyName(display, target, utf8);
        // The server has handled both changes once this round trip returns.
        XSync(display, False);
        named = xErrors == 0;
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return named ? WindowTextResult::Named : WindowTextResult::NoWindow;
}

class X11WindowText final : public WindowText {
public:
    explicit X11WindowText(std::chrono::milliseconds limit) : limit_(limit) {}

    WindowTextResult setWindowTextByClass(const QString& windowClass, const QString& text) override {
        const QByteArray displayName = qgetenv("DISPLAY");
        if (displayName.isEmpty())
            return WindowTextResult::NoDisplay;
        // Xlib waits for the server without a bound, so the exchange runs on a worker that is
        // left behind when the server does not answer in time.
        auto result = std::make_shared<std::promise<WindowTextResult>>();
        std::future<WindowTextResult> named = result->get_future();
        std::thread([result, displayName, windowClass = windowClass.toUtf8(), utf8 = text.toUtf8()] {
            result->set_value(nameWindow(displayName, windowClass, utf8));
        }).detach();
        if (named.wait_for(limit_) != std::future_status::ready)
            return WindowTextResult::NoDisplay;
        return named.get();
    }

private:
    std::chrono::milliseconds limit_;
};

std::unique_ptr<WindowText>& current() {
    static std::unique_ptr<WindowText> instance = makeX11WindowText();
    return instance;
}

} // namespace

WindowText& windowText() {
    return *current();
}
void setWindowText(std::unique_ptr<WindowText> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<WindowText> makeX11WindowText(std::chrono::milliseconds limit) {
    return std::make_unique<X11WindowText>(limit);
}

} // namespace platform
