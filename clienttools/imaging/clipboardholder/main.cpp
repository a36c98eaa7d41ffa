// Keeps a text on the clipboard after Client Tools has ended. On X11 (and Wayland) the
// clipboard is served by the program that set it, and Client Tools ends right after a
// hand-over; this small program takes the text over and serves it until another program
// owns the clipboard. The text comes in the environment, which other users cannot read.
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

int main(int argc, char** argv) {
    const QString text = qEnvironmentVariable(platform::kClipboardTextVariable);
    qunsetenv(platform::kClipboardTextVariable);
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    if (!clipboard->ownsClipboard())
        return 1;
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}
