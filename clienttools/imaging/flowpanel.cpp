/*
 * Places a widget's children in columns. setGeometry walks the items in their list order and
 * stacks each one below the last. When the next item would cross the bottom, it starts a new
 * column to the right, offset by the widest item of the column before. Widgets tagged through
 * followWidth() get the layout's width less a margin instead of their hinted width. FlowPanel
 * installs such a layout on itself when it is built.
 */
#include "imaging/flowpanel.h"

#include <QVariant>

namespace clienttools {

namespace {
constexpr char kFollowWidth[] = "orivexFollowWidth";
constexpr int kWidthLess = 5;
} // namespace

ColumnFlowLayout::ColumnFlowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// takeAt(0) returns nullptr once the list is empty, which ends the loop; the layout owns and
// deletes every item.
ColumnFlowLayout::~ColumnFlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ColumnFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}
int ColumnFlowLayout::count() const {
    return int(items_.size());
}
QLayoutItem* ColumnFlowLayout::itemAt(int index) const {
    return items_.value(index);
}
QLayoutItem* ColumnFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
QSize ColumnFlowLayout::sizeHint() const {
    return minimumSize();
}
// A zero minimum and hint mean the items never make the panel grow; items that do not fit run on
// to the right.
QSize ColumnFlowLayout::minimumSize() const {
    return {0, 0};
}

void ColumnFlowLayout::followWidth(QWidget* widget) {
    widget->setProperty(kFollowWidth, true);
}

void ColumnFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    int x = rect.x();
    int y = rect.y();
    int columnWidth = 0;
    for (QLayoutItem* item : std::as_const(items_)) {
        QSize size = item->sizeHint();
        if (QWidget* widget = item->widget(); widget && widget->property(kFollowWidth).toBool())
            size.setWidth(std::max(0, rect.width() - kWidthLess));
        // A new column when this item would pass the bottom, unless it is the column's first.
        if (y + size.height() > rect.bottom() + 1 && y > rect.y()) {
            // Example: with a rect at y 0 and height 200, and items 60 high, the items start at y
            // 0, 60 and 120; the fourth would end at 240, past 200, so it starts a new column at x
            // plus the first column's width.
            x += columnWidth;
            y = rect.y();
            columnWidth = 0;
        }
        item->setGeometry(QRect(QPoint(x, y), size));
        y += size.height();
        columnWidth = std::max(columnWidth, size.width());
    }
}

FlowPanel::FlowPanel(QWidget* parent) : QWidget(parent) {
    // Giving the layout the panel as its parent makes it the panel's layout, owned by the panel.
    new ColumnFlowLayout(this);
}

} // namespace clienttools
