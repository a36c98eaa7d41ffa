#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace campaigns {

// A confirmation or dialog inside the main window: a translucent grey layer over the whole
// window that takes every click meant for the controls beneath, with a white box in its
// centre holding a bold title, a drop shadow and, unless told otherwise, a close button.
// Showing it is making it visible; closing it is hiding it.
//
// It works as a dialog does from the keyboard: showing it puts the focus on its first control,
// Tab and Shift+Tab go round its own visible controls only, Return presses the button that has
// the focus or else the default button, and Escape cancels it; hiding it gives the focus back
// to where it was.
//
// To a screen reader it is a dialog named by its title, announced when shown; a question's
// text is the description of its buttons, as a message box has it.
class Overlay : public QWidget {
    Q_OBJECT
public:
    // closeButtonName: the object name of the close button; empty for none.
    Overlay(const QString& objectName, const QString& title, const QSize& boxSize,
            const QString& closeButtonName, QWidget* window);

    // Where the box's own controls go, below the title.
    QVBoxLayout* content() const { return content_; }
    QFrame* box() const { return box_; }
    QToolButton* closeButton() const { return close_; }

    // The button Return presses; none by default. It is drawn as the default button.
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const { return default_; }
    // The control that takes the focus when the overlay is shown; by default the first in tab
    // order other than the close button.
    void setFirstControl(QWidget* control) { first_ = control; }
    // The control that takes the focus when the overlay hides and nothing had it before (an
    // overlay shown as the window opens).
    void setFocusAfter(QWidget* control) { focusAfter_ = control; }
    // The question the overlay asks, read with each of its buttons; empty for none.
    void setQuestion(const QString& text);
    // Puts the focus on the first control.
    void focusFirstControl();
    // The controls Tab goes round, in tab order: visible, enabled and taking focus by Tab.
    QList<QWidget*> tabControls() const;

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    virtual QWidget* firstControl() const;
    // Escape: the close button's click when there is one, else hiding.
    virtual void cancel();

private:
    void fitToWindow();

    QFrame* box_;
    QVBoxLayout* content_;
    QToolButton* close_ = nullptr;
    QPushButton* default_ = nullptr;
    QPointer<QWidget> first_;
    // The focus before the overlay was shown, given back when it hides.
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> focusAfter_;
};

} // namespace campaigns
