/*
 * Shows a centred label naming the program as not built yet, in its own application loop, and
 * returns that loop's exit code once the window closes.
 */
#include "platform/placeholder.h"

#include <QApplication>
#include <QLabel>

namespace platform {

int runNotBuiltYetWindow(int& argc, char** argv, const QString& caption) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("%1 is not built yet.").arg(caption));
    window.setObjectName(QStringLiteral("NotBuiltYet"));
    window.setWindowTitle(caption);
    window.setAlignment(Qt::AlignCenter);
    window.resize(420, 120);
    window.show();
    return QApplication::exec();
}

} // namespace platform
