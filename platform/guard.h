#pragma once

#include "platform/dialogs.h"

#include <exception>
#include <utility>

namespace platform {

// Runs one event handler: whatever it raises is shown in the standard error box and the
// program goes back to its event loop. The only place that catches broadly.
template <class Handler> void guard(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        dialogs().showError(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs().showError(QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for connect(): guarded(this, &TForm1::Button1Click) or guarded(lambda).
template <class Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... args) mutable {
        guard([&] { handler(std::forward<decltype(args)>(args)...); });
    };
}

template <class Object, class Method> auto guarded(Object* object, Method method) {
    return [object, method](auto&&... args) {
        guard([&] { (object->*method)(std::forward<decltype(args)>(args)...); });
    };
}

} // namespace platform
