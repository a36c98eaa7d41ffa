#include "ui/eventhook.h"

#include "platform/guard.h"

#include <QFocusEvent>

namespace clienttools {

EventHook::EventHook(QObject* target, Filter wanted, std::function<void()> handler)
    : QObject(target), target_(target), wanted_(std::move(wanted)), handler_(std::move(handler)) {
    target->installEventFilter(this);
}

bool EventHook::shown(const QEvent& event) {
    // Restoring the minimized window re-shows every control spontaneously; that is no tab
    // becoming visible, and reloading then would drop what was typed into a field.
    return event.type() == QEvent::Show && !event.spontaneous();
}

bool EventHook::left(const QEvent& event) {
    if (event.type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

bool EventHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && wanted_(*event))
        platform::guard(handler_);
    return false;
}

} // namespace clienttools
