#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

// The holder program beside the executable, the variable that hands it the text, and the one
// that bounds how long it holds it (whole seconds).
inline constexpr char kClipboardHolderName[] = "ovclipboardholder";
inline constexpr char kClipboardTextVariable[] = "ORIVEX_CLIPBOARD_TEXT";
inline constexpr char kClipboardHoldVariable[] = "ORIVEX_CLIPBOARD_HOLD_SECONDS";
inline constexpr std::chrono::seconds kClipboardHoldDefault{300};

// The system clipboard as plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with the text; when it could not, the message that
    // tells the user why and what to do.
    [[nodiscard]] virtual std::optional<QString> setText(const QString& text) = 0;
    virtual QString text() = 0;
};

// Keeps the text in memory; for tests.
class MemoryClipboard final : public Clipboard {
public:
    std::optional<QString> setText(const QString& text) override {
        text_ = text;
        return std::nullopt;
    }
    QString text() override { return text_; }

private:
    QString text_;
};

// The process-wide clipboard: unless a test replaced it, the X clipboard for a program on a
// desktop (X11 or Wayland) and the application's QClipboard elsewhere (offscreen). The programs
// end right after a hand-over and an X clipboard dies with the program that set it, so the
// text goes to the holder program, which serves it to X clients (imaging programs under Wine,
// also on XWayland). Whether native Wayland programs see XWayland's clipboard is the
// compositor's choice (mutter passes any X claim on, KWin only one made while an X window is
// active, which the holder's never is); where the compositor offers a data-control protocol the
// holder offers the text on the compositor's clipboard too. Without an X display the text
// cannot be placed, and the message says so.
Clipboard& clipboard();
void setClipboard(std::unique_ptr<Clipboard> replacement);
std::unique_ptr<Clipboard> makeSystemClipboard();

} // namespace platform
