#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace platform {

enum class WindowTextResult { Named, NoWindow, NoDisplay };

// Passes a text to a running program through the name of its link window.
class WindowText {
public:
    virtual ~WindowText() = default;
    // Gives the first top-level window of the class windowClass the name text and returns
    // once the display server holds it; with nothing changed, NoDisplay when no display can
    // be used and NoWindow when there is no such window. At most one window is named.
    virtual WindowTextResult setWindowTextByClass(const QString& windowClass, const QString& text) = 0;
};

// The process-wide window text: the X11 one unless a test replaced it.
WindowText& windowText();
void setWindowText(std::unique_ptr<WindowText> replacement);
// X11 on the display named by DISPLAY (XWayland's under Wayland). Talking to the display server never takes
// longer than limit; a server that does not answer in time counts as no display.
std::unique_ptr<WindowText> makeX11WindowText(std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace platform
