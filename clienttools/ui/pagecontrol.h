#pragma once

#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace clienttools {

// A tab bar that wraps its tabs into as many rows as its width needs. QTabBar only scrolls,
// which hides most of the 25 imaging tabs in a 570-pixel window. It draws and hit-tests its
// own rows; selection, keys and signals stay QTabBar's.
class WrappingTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit WrappingTabBar(QWidget* parent = nullptr);

    // Where each tab is drawn for a given width.
    std::vector<QRect> layoutFor(int width) const;
    // The tab's rectangle as drawn now, in this bar's coordinates.
    QRect wrappedTabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::vector<int>> wrap(int limit) const;
    QSize naturalTabSize(int index) const;
    int rowHeight() const;
    // The width the tab widget gives the bar: its sizeHint's, so that rows and height agree.
    int availableWidth() const;
};

// A QTabWidget whose tabs wrap into rows (see WrappingTabBar).
class WrappingTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit WrappingTabWidget(QWidget* parent = nullptr);
    // Where a page's tab is drawn, in this widget's coordinates (for clicks in tests).
    QRect tabRect(int index) const;
};

} // namespace clienttools
