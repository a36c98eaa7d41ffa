/*
 * Audits how a keyboard and screen-reader user meets a shown Qt window or an overlay in it, by
 * sending real Tab and Shift+Tab presses and reading names through QAccessible. Each press goes
 * through press, and waitForFocusChange polls focused() until the focus moves or a bound runs out;
 * walkTab repeats that into a list of stops. problems first checks accessible names in the scope,
 * then walks forward, compares the stops with every tab-reachable input, and walks backward only
 * when the focus is back where it started. The window must be active with the focus inside the
 * scope before problems runs, because every check starts from the focused widget.
 */
#include "keyboardaudit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace keyboardaudit {
namespace {

// Chromium moves the focus between a page's own elements before it hands it back to Qt, and
// answers each key a little later than a widget would.
constexpr int kPagePresses = 30;
// Upper bound per press for waitForFocusChange, polled in 25 ms steps, so at most 12 polls before
// a press counts as not moving the focus.
constexpr int kFocusSettleMs = 300;

// Follows the proxy chain to the widget that really takes the focus; null in gives null out.
QWidget* resolved(QWidget* widget) {
    while (widget && widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

// Walks QObject parents, not only widgets, and matches the class by name, so no web engine header
// is needed here.
bool inWebView(const QWidget* widget) {
    for (const QObject* o = widget; o; o = o->parent())
        if (o->inherits("QWebEngineView"))
            return true;
    return false;
}

// The scope itself counts as inside the scope.
bool within(const QWidget* widget, const QWidget* scope) {
    return widget == scope || scope->isAncestorOf(widget);
}

// A control a person operates: Tab should reach it and it needs a name.
bool isInput(QWidget* widget) {
    // A widget with a focus proxy is excluded, because Tab stops on the proxy, not on it; a widget
    // that only takes click or wheel focus is excluded too.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
           resolved(widget) == widget;
}

// A tab bar is read by its tabs' captions, so it needs no name of its own when all have one.
bool tabsNamed(const QTabBar* bar) {
    // A bar with no tabs counts as named.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).isEmpty() && bar->accessibleTabName(i).isEmpty())
            return false;
    return true;
}

// The order decides the rule: hidden widgets never need a name, and a tab bar is judged only by
// its captions. Any button needs one even if Tab skips it. A label needs one only when it shows an
// image and no text. Anything else needs one only when it is a Tab input outside a web view.
bool needsName(QWidget* widget) {
    if (!widget->isVisible())
        return false;
    if (const auto* bar = qobject_cast<QTabBar*>(widget))
        return !tabsNamed(bar);
    if (qobject_cast<QAbstractButton*>(widget))
        return true;
    if (const auto* label = qobject_cast<QLabel*>(widget))
        return label->text().isEmpty() && !label->pixmap().isNull();
    return isInput(widget) && !inWebView(widget);
}

// Returns the last focused widget even when the bound ran out, so the caller sees either the same
// widget or null and treats it as stuck.
QWidget* waitForFocusChange(QWidget* from) {
    QWidget* now = focused();
    for (int waited = 0; now == from && waited < kFocusSettleMs; waited += 25) {
        QTest::qWait(25);
        now = focused();
    }
    return now;
}

} // namespace

// Trimmed, so a name of only spaces reads as empty; no accessible interface also gives empty.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

QString accessibleDescription(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Description).trimmed() : QString();
}

// Picks the first of object name, button caption, or nearest named ancestor. An unnamed QLineEdit
// under a widget named editPanel gives "QLineEdit in editPanel".
QString describe(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(nothing)");
    const QString type = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        return type + u' ' + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty())
        return type + QStringLiteral(" \"") + button->text() + u'"';
    const QWidget* named = widget->parentWidget();
    while (named && named->objectName().isEmpty())
        named = named->parentWidget();
    return named ? type + QStringLiteral(" in ") + named->objectName() : type;
}

// Processes pending events first, so focus changes queued by a key press are applied before the
// focus widget is read.
QWidget* focused() {
    QCoreApplication::processEvents();
    return QApplication::focusWidget();
}

bool activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    // Waits at most 3000 ms for the platform to report the window active.
    return QTest::qWaitForWindowActive(window, 3000);
}

// Falls back to the active window when no widget has the focus; with neither, the key is dropped
// without a report.
void press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = focused();
    if (!target)
        target = QApplication::activeWindow();
    if (target)
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// stops[0] is the start widget. Each step presses once, or up to 30 times inside a web view, until
// the focus moves. Coming back to the start ends the walk normally, and a focus that does not move
// marks stuckIn. With the default limit of 120 steps and no return, the walk ends endless holding
// 121 stops.
TabWalk walkTab(bool backwards, int limit) {
    TabWalk walk;
    QWidget* start = focused();
    if (!start)
        return walk;
    walk.stops.append(start);
    QWidget* current = start;
    for (int step = 0; step < limit; ++step) {
        QWidget* next = current;
        const int tries = inWebView(current) ? kPagePresses : 1;
        for (int t = 0; t < tries && next == current; ++t) {
            if (backwards)
                press(Qt::Key_Backtab, Qt::ShiftModifier);
            else
                press(Qt::Key_Tab);
            next = waitForFocusChange(current);
        }
        // A null focus means the key took the focus off every widget; that is reported as stuck in
        // the last holder.
        if (!next || next == current) {
            walk.stuckIn = current;
            return walk;
        }
        if (next == start)
            return walk;
        walk.stops.append(next);
        current = next;
    }
    walk.endless = true;
    return walk;
}

QStringList problems(const Options& options) {
    QStringList found;
    QWidget* scope = options.scope;
    QWidget* start = focused();
    if (!scope)
        return {QStringLiteral("no scope given")};
    // Every later check starts from this widget, so a focus outside the scope would report the
    // wrong chain.
    if (!start || !within(start, scope))
        return {QStringLiteral("the focus is not in %1 but on %2").arg(describe(scope), describe(start))};

    // A dialog inside the window (an overlay) must read as one, by its name.
    if (!scope->isWindow()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(scope);
        if (!iface || iface->role() != QAccessible::Dialog)
            found << describe(scope) + QStringLiteral(": not a dialog to a screen reader");
        if (accessibleName(scope).isEmpty())
            found << describe(scope) + QStringLiteral(": no accessible name");
    }
    // isVisibleTo(scope) drops widgets hidden inside the scope, and isVisible drops them when the
    // scope itself is not shown.
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (w->isVisibleTo(scope) && w->isVisible() && needsName(w) && accessibleName(w).isEmpty())
            found << describe(w) + QStringLiteral(": no accessible name");
    }

    const TabWalk forward = walkTab(false);
    const auto check = [&](const TabWalk& walk, const QString& key) {
        if (walk.stuckIn)
            found << key + QStringLiteral(" stays in ") + describe(walk.stuckIn);
        if (walk.endless)
            found << key + QStringLiteral(" goes round without coming back to ") + describe(start);
        // A stop destroyed during the walk reads as null through QPointer and is skipped.
        for (const QPointer<QWidget>& stop : walk.stops) {
            if (!stop)
                continue;
            if (!within(stop, scope))
                found << key + QStringLiteral(" leaves ") + describe(scope) + QStringLiteral(" to ") +
                             describe(stop);
            else if (!stop->isVisible() || stop->width() == 0 || stop->height() == 0)
                found << key + QStringLiteral(" reaches hidden ") + describe(stop);
            else if (!stop->isEnabled())
                found << key + QStringLiteral(" reaches disabled ") + describe(stop);
        }
    };
    check(forward, QStringLiteral("Tab"));

    QSet<QWidget*> reached;
    for (const QPointer<QWidget>& stop : forward.stops)
        if (stop)
            reached.insert(stop);
    // Only a walk that came back to the start has a complete set of reached widgets; otherwise
    // every widget after the break would be listed as unreachable.
    if (!forward.stuckIn && !forward.endless) {
        for (QWidget* w : scope->findChildren<QWidget*>()) {
            if (!isInput(w) || reached.contains(w) || inWebView(w))
                continue;
            if (options.unreachableOk && options.unreachableOk(w))
                continue;
            found << QStringLiteral("Tab never reaches ") + describe(w);
        }
    }

    // The backward walk must begin on the same widget as the forward one for the orders to
    // compare.
    if (focused() == start && !forward.stuckIn && !forward.endless) {
        const TabWalk backward = walkTab(true);
        check(backward, QStringLiteral("Shift+Tab"));
        QList<QWidget*> there;
        QList<QWidget*> back;
        // Both lists drop index 0, the shared start. Forward A,B,C,D gives B,C,D; backward A,D,C,B
        // gives D,C,B, reversed B,C,D, so the orders match.
        for (qsizetype i = 1; i < forward.stops.size(); ++i)
            there.append(forward.stops[i]);
        for (qsizetype i = 1; i < backward.stops.size(); ++i)
            back.append(backward.stops[i]);
        std::reverse(back.begin(), back.end());
        if (!backward.stuckIn && !backward.endless && there != back)
            found << QStringLiteral("Shift+Tab does not retrace Tab's order");
    }
    return found;
}

} // namespace keyboardaudit
