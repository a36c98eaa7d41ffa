// linkwindow RECORD [--windows N] [--class NAME] [--framed] [--lifetime SECONDS]
// Stands in for a running imaging program's link window on the display named by DISPLAY:
// opens N top-level windows of the class (default "MjLinkWndClass"), each inside a
// class-less frame with --framed as a window manager would put it, prints "window I 0xID"
// per window and then "ready", and appends one line per name it is given to RECORD:
//   I PROPERTY TYPE TEXT   (I counts from 1; TEXT as UTF-8, whatever the property's encoding)
// It ends by itself after the lifetime (default 60 seconds) or when killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

std::string atomName(Display* display, Atom atom) {
    char* name = XGetAtomName(display, atom);
    std::string result = name ? name : "";
    XFree(name);
    return result;
}

// The property's text as UTF-8: STRING is Latin-1, COMPOUND_TEXT goes through Xlib.
std::string propertyText(Display* display, Window window, Atom property, std::string& typeName) {
    XTextProperty text{};
    if (!XGetTextProperty(display, window, &text, property))
        return {};
    typeName = atomName(display, text.encoding);
    std::string result;
    if (text.encoding == XInternAtom(display, "UTF8_STRING", False)) {
        result.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    } else if (text.encoding == XA_STRING) {
        for (unsigned long i = 0; i < text.nitems; ++i) {
            const unsigned char c = text.value[i];
            if (c < 0x80) {
                result += static_cast<char>(c);
            } else {
                result += static_cast<char>(0xC0 | (c >> 6));
                result += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    } else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && count > 0)
            result = list[0];
        if (list)
            XFreeStringList(list);
    }
    XFree(text.value);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: linkwindow RECORD [--windows N] [--class NAME] [--framed] [--lifetime S]\n");
        return 2;
    }
    const char* recordPath = argv[1];
    int windowCount = 1;
    std::string windowClass = "MjLinkWndClass";
    bool framed = false;
    int lifetime = 60;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--windows" && i + 1 < argc)
            windowCount = std::atoi(argv[++i]);
        else if (arg == "--class" && i + 1 < argc)
            windowClass = argv[++i];
        else if (arg == "--framed")
            framed = true;
        else if (arg == "--lifetime" && i + 1 < argc)
            lifetime = std::atoi(argv[++i]);
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "linkwindow: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    std::vector<Window> windows;
    for (int i = 0; i < windowCount; ++i) {
        const Window parent = framed ? XCreateSimpleWindow(display, root, 0, 0, 120, 40, 0, 0, 0) : root;
        const Window window = XCreateSimpleWindow(display, parent, 0, 0, 100, 30, 0, 0, 0);
        XClassHint hint{};
        std::string name = "linkwindow";
        hint.res_name = name.data();
        hint.res_class = windowClass.data();
        XSetClassHint(display, window, &hint);
        XStoreName(display, window, "Link");
        XSelectInput(display, window, PropertyChangeMask);
        windows.push_back(window);
    }
    XSync(display, False);
    for (std::size_t i = 0; i < windows.size(); ++i)
        std::printf("window %zu 0x%lx\n", i + 1, windows[i]);
    std::printf("ready\n");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (std::chrono::steady_clock::now() < end) {
        if (!XPending(display)) {
            poll(&connection, 1, 200);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != PropertyNotify || event.xproperty.state != PropertyNewValue)
            continue;
        const Atom property = event.xproperty.atom;
        if (property != netWmName && property != XA_WM_NAME)
            continue;
        std::size_t index = 0;
        while (index < windows.size() && windows[index] != event.xproperty.window)
            ++index;
        std::string typeName;
        const std::string text = propertyText(display, event.xproperty.window, property, typeName);
        if (FILE* record = std::fopen(recordPath, "a")) {
            std::fprintf(record, "%zu %s %s %s\n", index + 1, atomName(display, property).c_str(),
                         typeName.c_str(), text.c_str());
            std::fclose(record);
        }
    }
    XCloseDisplay(display);
    return 0;
}
