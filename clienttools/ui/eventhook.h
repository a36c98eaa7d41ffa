#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace clienttools {

// Runs a handler, inside the error guard, whenever its widget receives a chosen event: the
// window's way to the tab-shown and field-left handlers, which Qt has no signals for.
class EventHook : public QObject {
    Q_OBJECT

public:
    using Filter = std::function<bool(const QEvent&)>;
    EventHook(QObject* target, Filter wanted, std::function<void()> handler);

    // A tab sheet becomes visible.
    static bool shown(const QEvent& event);
    // Focus moves from the widget to another control of the program; not when the whole
    // window loses activation or a popup opens.
    static bool left(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* target_;
    Filter wanted_;
    std::function<void()> handler_;
};

} // namespace clienttools
