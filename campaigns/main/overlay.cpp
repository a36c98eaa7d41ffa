#include "campaigns/main/overlay.h"

#include "platform/guard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace campaigns {

namespace {
const QColor kLayerColour = QColor::fromRgba(0xAAE0E0E0);

// Qt gives a plain widget no dialog role of its own: overlays get theirs here.
QAccessibleInterface* overlayAccessible(const QString&, QObject* object) {
    if (auto* overlay = qobject_cast<Overlay*>(object))
        return new QAccessibleWidget(overlay, QAccessible::Dialog);
    return nullptr;
}

void announce(QWidget* widget, QAccessible::Event type) {
    QAccessibleEvent event(widget, type);
    QAccessible::updateAccessibility(&event);
}
} // namespace

Overlay::Overlay(const QString& objectName, const QString& title, const QSize& boxSize,
                 const QString& closeButtonName, QWidget* window)
    : QWidget(window) {
    // Before the name is set: setting it makes Qt create (and keep) the widget's interface.
    static const bool accessible = [] {
        QAccessible::installFactory(overlayAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(objectName);
    setAccessibleName(title);
    // Clicks on the layer stop here instead of reaching the controls beneath.
    setAttribute(Qt::WA_NoMousePropagation);

    box_ = new QFrame(this);
    box_->setObjectName(objectName + QStringLiteral("Box"));
    box_->setFixedSize(boxSize);
    box_->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 6px; }").arg(box_->objectName()));

    auto* outer = new QVBoxLayout(box_);
    outer->setContentsMargins(16, 12, 12, 14);
    auto* header = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, box_);
    titleLabel->setObjectName(objectName + QStringLiteral("Title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    titleLabel->setFont(bold);
    header->addWidget(titleLabel, 1, Qt::AlignLeft | Qt::AlignTop);
    if (!closeButtonName.isEmpty()) {
        close_ = new QToolButton(box_);
        close_->setObjectName(closeButtonName);
        close_->setText(QStringLiteral("\u2715"));
        close_->setToolTip(QStringLiteral("Close"));
        close_->setAccessibleName(close_->toolTip());
        close_->setAutoRaise(true);
        close_->setFixedSize(24, 24);
        header->addWidget(close_, 0, Qt::AlignRight | Qt::AlignTop);
    }
    outer->addLayout(header);
    content_ = new QVBoxLayout;
    outer->addLayout(content_, 1);

    window->installEventFilter(this);
    hide();
    fitToWindow();
}

// The shadow is painted here rather than by a graphics effect on the box: an effect renders
// the whole box again off screen on every repaint, which makes a long results list slow to scroll.
void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kLayerColour);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = QRectF(box_->geometry()).translated(0, 4);
    for (int spread = 14; spread > 0; spread -= 2) {
        painter.setBrush(QColor(0, 0, 0, 9));
        painter.drawRoundedRect(box.adjusted(-spread, -spread, spread, spread), 6 + spread, 6 + spread);
    }
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToWindow();
    return QWidget::eventFilter(watched, event);
}

void Overlay::setVisible(bool visible) {
    // Taken before showing: the window disables what lies beneath once it sees the overlay
    // shown, and the focus then leaves the control it was on.
    if (visible && isHidden()) {
        QWidget* focus = window()->focusWidget();
        focusBefore_ = focus && !isAncestorOf(focus) ? focus : nullptr;
    }
    QWidget::setVisible(visible);
}

void Overlay::showEvent(QShowEvent* event) {
    fitToWindow();
    raise();
    // A dialog has one default button: the overlay on top takes it back from another's.
    if (default_)
        default_->setDefault(true);
    QWidget::showEvent(event);
    // As a dialog and a message box are announced: the dialog, a question as an alert, then the
    // focused control.
    announce(this, QAccessible::DialogStart);
    if (!accessibleDescription().isEmpty())
        announce(this, QAccessible::Alert);
    focusFirstControl();
}

void Overlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    announce(this, QAccessible::DialogEnd);
    const auto usable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    if (usable(focusBefore_))
        focusBefore_->setFocus(Qt::OtherFocusReason);
    else if (usable(focusAfter_))
        focusAfter_->setFocus(Qt::OtherFocusReason);
    focusBefore_.clear();
}

void Overlay::setQuestion(const QString& text) {
    setAccessibleDescription(text);
    for (QAbstractButton* button : box_->findChildren<QAbstractButton*>())
        button->setAccessibleDescription(text);
}

void Overlay::setDefaultButton(QPushButton* button) {
    if (default_)
        default_->setDefault(false);
    default_ = button;
    if (default_)
        default_->setDefault(true);
}

QList<QWidget*> Overlay::tabControls() const {
    QList<QWidget*> controls;
    // The focus chain runs through the whole window; this overlay's part keeps its order. A
    // widget that hands its focus on (a tab control to its hidden tab bar) is not a stop.
    for (QWidget* w = box_->nextInFocusChain(); w && w != box_; w = w->nextInFocusChain()) {
        if (box_->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !controls.contains(w))
            controls.append(w);
    }
    return controls;
}

QWidget* Overlay::firstControl() const {
    if (first_ && first_->isVisible() && first_->isEnabled())
        return first_;
    for (QWidget* control : tabControls())
        if (control != close_)
            return control;
    return close_;
}

void Overlay::focusFirstControl() {
    if (QWidget* first = firstControl(); first && first->isVisible() && first->isEnabled())
        first->setFocus(Qt::TabFocusReason);
}

bool Overlay::focusNextPrevChild(bool next) {
    if (isHidden())
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> controls = tabControls();
    if (controls.isEmpty())
        return true;
    QWidget* focus = window()->focusWidget();
    // A control's inner widget (a line edit's clear button, a view's viewport) counts as the control.
    qsizetype at = -1;
    for (qsizetype i = 0; i < controls.size() && at < 0; ++i)
        if (focus && (controls.at(i) == focus || controls.at(i)->isAncestorOf(focus)))
            at = i;
    const qsizetype n = controls.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    controls.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        QPushButton* pressed = focused && box_->isAncestorOf(focused) ? focused : default_;
        // A button marked default by its owner counts too.
        for (QPushButton* button : box_->findChildren<QPushButton*>())
            if (!pressed && button->isDefault())
                pressed = button;
        if (!pressed) {
            // Nothing here to press: the window around may have a use for it.
            event->ignore();
            return;
        }
        if (pressed->isVisible() && pressed->isEnabled())
            pressed->click();
        event->accept();
    } else if (plain && event->key() == Qt::Key_Escape) {
        platform::guard([this] { cancel(); });
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void Overlay::cancel() {
    if (close_)
        close_->click();
    else
        hide();
}

void Overlay::fitToWindow() {
    setGeometry(parentWidget()->rect());
    box_->move((width() - box_->width()) / 2, (height() - box_->height()) / 2);
}

} // namespace campaigns
