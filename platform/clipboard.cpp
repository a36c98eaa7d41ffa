#include "platform/clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace platform {

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        QGuiApplication::clipboard()->setText(text);
        const QString platformName = QGuiApplication::platformName();
        if (platformName != QLatin1String("xcb") && !platformName.startsWith(QLatin1String("wayland")))
            return;
        const QString holder =
            QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kClipboardHolderName);
        if (!QFileInfo(holder).isExecutable())
            return;
        QProcess process;
        process.setProgram(holder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kClipboardTextVariable), text);
        process.setProcessEnvironment(environment);
        process.startDetached();
    }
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
