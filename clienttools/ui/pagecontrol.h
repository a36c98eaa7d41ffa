#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace clienttools {

// A page control whose tabs wrap into as many rows as the width needs. QTabWidget only
// scrolls its tabs, which hides most of the 25 imaging tabs in a 570-pixel window.
// Pages are shown and hidden like QTabWidget's, so a page gets its Show event each time it
// becomes the visible one.
class WrappingTabWidget : public QWidget {
    Q_OBJECT

public:
    explicit WrappingTabWidget(QWidget* parent = nullptr);

    int addTab(QWidget* page, const QString& text);
    int count() const;
    int currentIndex() const;
    QWidget* currentWidget() const;
    QWidget* widget(int index) const;
    int indexOf(const QWidget* page) const;
    QString tabText(int index) const;
    // Where the tab of a page is drawn, in this widget's coordinates (for clicks in tests).
    QRect tabRect(int index) const;

    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentChanged(int index);

private:
    friend class TabRows;
    QWidget* rows_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QString> texts_;
};

} // namespace clienttools
