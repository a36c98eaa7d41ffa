#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace campaigns {

// A confirmation or dialog inside the main window: a translucent grey layer over the whole
// window that takes every click meant for the controls beneath, with a white box in its
// centre holding a bold title, a drop shadow and, unless told otherwise, a close button.
// Showing it is making it visible; closing it is hiding it.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToWindow();

    QFrame* box_;
    QVBoxLayout* content_;
    QToolButton* close_ = nullptr;
};

} // namespace campaigns
