#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Walks a shown window (or an overlay in it) as a keyboard and screen-reader user meets it:
// Tab and Shift+Tab pressed for real, names read through Qt's accessibility interfaces.
namespace keyboardaudit {

// What an assistive technology reads for the widget: its accessible name (Qt derives it from
// a buddy label, a group box title, the caption or the window title), or empty.
QString accessibleName(QWidget* widget);
QString accessibleDescription(QWidget* widget);

// "QLineEdit editName" / "QPushButton \"OK\"": how problems name a widget.
QString describe(const QWidget* widget);

struct TabWalk {
    // The widgets that held the focus, in order, starting with the one focused at the start.
    QList<QPointer<QWidget>> stops;
    // Where Tab stopped moving the focus (a text box that takes Tab as a character, a grid
    // whose Tab walks its cells); null when the walk came back to its start.
    QPointer<QWidget> stuckIn;
    // Tab went round without coming back to the start (a chain that loops inside part of
    // the window); the walk ends after this many steps.
    bool endless = false;
};

// Presses Tab (backwards: Shift+Tab) from the focused widget until the focus comes back to
// it. A web view may move its own focus inside the page for a few presses before handing it
// on; the walk allows that, and otherwise reports the widget that keeps the key.
TabWalk walkTab(bool backwards = false, int limit = 120);

struct Options {
    // Where the user is: the window, or the overlay in it that has the keyboard. Tab must
    // stay inside it and reach every enabled input in it that is visible.
    QWidget* scope = nullptr;
    // Inputs Tab need not reach (say, a control that is only reached by its own key).
    std::function<bool(QWidget*)> unreachableOk;
};

// Everything a keyboard or screen-reader user would trip over in the scope, one line each;
// empty when there is nothing. The focus must be inside the scope when called:
// - a scope inside a window (an overlay) that does not read as a dialog with a name;
// - a visible button, input, tab bar or view without an accessible name;
// - Tab or Shift+Tab stuck in a widget, or leaving the scope, or reaching a hidden or
//   disabled widget;
// - an enabled, visible input of the scope that Tab never reaches;
// - Shift+Tab not visiting the same controls as Tab in the reverse order.
QStringList problems(const Options& options);

// The focused widget now, after the event loop has settled.
QWidget* focused();

// Gives the window the keyboard, as a window manager would on showing it; false when the
// platform would not activate it within the bound.
bool activate(QWidget* window);

// One key press to whatever has the focus, as the keyboard would send it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace keyboardaudit
