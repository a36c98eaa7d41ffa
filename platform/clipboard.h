#pragma once

#include <QString>

#include <memory>

namespace platform {

// The holder program beside the executable, and the variable that hands it the text.
inline constexpr char kClipboardHolderName[] = "ovclipboardholder";
inline constexpr char kClipboardTextVariable[] = "ORIVEX_CLIPBOARD_TEXT";

// The system clipboard as plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with the text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() = 0;
};

// Keeps the text in memory; for tests.
class MemoryClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { text_ = text; }
    QString text() override { return text_; }

private:
    QString text_;
};

// The process-wide clipboard: the application's QClipboard unless a test replaced it. On X11
// and Wayland the clipboard dies with the program that set it, and the programs end right
// after a hand-over, so the text is also given to the holder program, which keeps serving it
// until another program takes the clipboard.
Clipboard& clipboard();
void setClipboard(std::unique_ptr<Clipboard> replacement);
std::unique_ptr<Clipboard> makeSystemClipboard();

} // namespace platform
