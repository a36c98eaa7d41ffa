#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace clienttools {

// Lays its items out from top to bottom, starting a new column to the right when the next
// one would pass the bottom edge. Items marked with followWidth() get the panel's width less
// 5 pixels, so buttons made before the window has its size still fill the panel.
class ColumnFlowLayout : public QLayout {
public:
    explicit ColumnFlowLayout(QWidget* parent);
    ~ColumnFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    static void followWidth(QWidget* widget);

private:
    QList<QLayoutItem*> items_;
};

// A panel whose children flow top to bottom, then left to right; children join the flow
// through layout()->addWidget().
class FlowPanel : public QWidget {
public:
    explicit FlowPanel(QWidget* parent = nullptr);
};

} // namespace clienttools
