#include "platform/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

void showBusyCursor(bool busy) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The window system is told at once: the thread is about to wait without handling events.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
