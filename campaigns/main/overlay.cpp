#include "campaigns/main/overlay.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace campaigns {

namespace {
const QColor kLayerColour = QColor::fromRgba(0xAAE0E0E0);
} // namespace

Overlay::Overlay(const QString& objectName, const QString& title, const QSize& boxSize,
                 const QString& closeButtonName, QWidget* window)
    : QWidget(window) {
    setObjectName(objectName);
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

void Overlay::showEvent(QShowEvent* event) {
    fitToWindow();
    raise();
    QWidget::showEvent(event);
}

void Overlay::fitToWindow() {
    setGeometry(parentWidget()->rect());
    box_->move((width() - box_->width()) / 2, (height() - box_->height()) / 2);
}

} // namespace campaigns
