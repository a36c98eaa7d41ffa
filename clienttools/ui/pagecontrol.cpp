#include "ui/pagecontrol.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

namespace clienttools {

namespace {
// Room the tab widget's frame may take beside the bar.
constexpr int kFrameAllowance = 4;
} // namespace

WrappingTabBar::WrappingTabBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setDrawBase(false);
}

QSize WrappingTabBar::naturalTabSize(int index) const {
    // Measured the way QTabBar measures its own tabs.
    QStyleOptionTab option;
    initStyleOption(&option, index);
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QSize contents(fontMetrics().horizontalAdvance(tabText(index)) + hframe,
                         fontMetrics().height() + vframe);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

int WrappingTabBar::rowHeight() const {
    return count() > 0 ? naturalTabSize(0).height() : fontMetrics().height() + 8;
}

std::vector<std::vector<int>> WrappingTabBar::wrap(int limit) const {
    std::vector<std::vector<int>> rows(1);
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = naturalTabSize(i).width();
        if (x > 0 && x + w > limit) {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += w;
    }
    return rows;
}

std::vector<QRect> WrappingTabBar::layoutFor(int width) const {
    std::vector<QRect> rects;
    if (count() == 0 || width <= 0)
        return rects;
    const int height = rowHeight();
    // As few rows as the width allows, with the tabs spread evenly over them rather than a
    // last row of one or two.
    const std::size_t needed = wrap(width).size();
    int low = 1;
    int high = width;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (wrap(mid).size() <= needed)
            high = mid;
        else
            low = mid + 1;
    }
    std::vector<std::vector<int>> rows = wrap(low);
    // The row of the selected tab goes next to the page, as a multi-row tab control does: a
    // selected tab in an upper row would open onto the tab below it, which then looks selected.
    const auto selectedRow = std::find_if(rows.begin(), rows.end(), [this](const std::vector<int>& row) {
        return std::find(row.begin(), row.end(), currentIndex()) != row.end();
    });
    if (selectedRow != rows.end())
        std::rotate(rows.begin(), selectedRow + 1, rows.end());
    rects.resize(count());
    const bool stretch = rows.size() > 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int natural = 0;
        for (int i : rows[r])
            natural += naturalTabSize(i).width();
        const int extra = stretch ? std::max(0, width - natural) : 0;
        const int n = static_cast<int>(rows[r].size());
        int left = 0;
        for (int k = 0; k < n; ++k) {
            const int i = rows[r][k];
            int w = naturalTabSize(i).width() + extra / n;
            if (stretch && k == n - 1)
                w = width - left;
            rects[i] = QRect(left, static_cast<int>(r) * height, w, height);
            left += w;
        }
    }
    return rects;
}

QRect WrappingTabBar::wrappedTabRect(int index) const {
    const std::vector<QRect> rects = layoutFor(width());
    return index >= 0 && index < static_cast<int>(rects.size()) ? rects[index] : QRect();
}

int WrappingTabBar::availableWidth() const {
    const QWidget* owner = parentWidget();
    return std::max(0, (owner ? owner->width() : width()) - kFrameAllowance);
}

QSize WrappingTabBar::sizeHint() const {
    const int width = availableWidth();
    int bottom = rowHeight();
    for (const QRect& rect : layoutFor(width))
        bottom = std::max(bottom, rect.bottom() + 1);
    return {width, bottom};
}

QSize WrappingTabBar::minimumSizeHint() const {
    return {0, rowHeight()};
}

void WrappingTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    // The owner lays the bar out from sizeHint, which depends on the owner's width.
    if (sizeHint().height() != height())
        updateGeometry();
}

void WrappingTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const std::vector<QRect> rects = layoutFor(width());
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.rect = rects[i];
        option.position = QStyleOptionTab::Middle;
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
        option.state &= ~QStyle::State_MouseOver;
        if (i != currentIndex())
            option.state &= ~QStyle::State_HasFocus;
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

void WrappingTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const std::vector<QRect> rects = layoutFor(width());
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            setCurrentIndex(i);
            break;
        }
    }
    event->accept();
}

// QTabBar's own handling assumes one row of tabs (hover, dragging); none of it applies.
void WrappingTabBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

WrappingTabWidget::WrappingTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new WrappingTabBar(this));
}

QRect WrappingTabWidget::tabRect(int index) const {
    const auto* bar = static_cast<const WrappingTabBar*>(tabBar());
    const QRect rect = bar->wrappedTabRect(index);
    return rect.isNull() ? rect : rect.translated(bar->pos());
}

} // namespace clienttools
