#pragma once

#include "platform/dialogs.h"

#include <exception>
#include <functional>
#include <type_traits>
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
// Like connect() itself, a handler may take fewer arguments than the signal sends; the
// extra ones are dropped.
template <class Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... args) mutable {
        guard([&] {
            if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

template <class Object, class Method> auto guarded(Object* object, Method method) {
    return guarded([object, method](auto&&... args) {
        if constexpr (std::is_invocable_v<Method, Object*, decltype(args)...>)
            std::invoke(method, object, std::forward<decltype(args)>(args)...);
        else
            std::invoke(method, object);
    });
}

} // namespace platform
