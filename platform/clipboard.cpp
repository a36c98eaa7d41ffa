#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    QString text() override { return QGuiApplication::clipboard()->text(); }
};

std::unique_ptr<Clipboard>& current() {
    static std::unique_ptr<Clipboard> instance;
    return instance;
}

} // namespace

Clipboard& clipboard() {
    auto& instance = current();
    if (!instance)
        instance = makeSystemClipboard();
    return *instance;
}

void setClipboard(std::unique_ptr<Clipboard> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<Clipboard> makeSystemClipboard() {
    return std::make_unique<SystemClipboard>();
}

} // namespace platform
