#include "ui/pagecontrol.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace clienttools {

// The painted rows of tabs above the pages. Rows are filled left to right and, when there
// is more than one, stretched to the full width, as a multi-line tab control draws them.
class TabRows final : public QWidget {
public:
    explicit TabRows(WrappingTabWidget* owner) : QWidget(owner), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Tabs in rows no wider than limit, each row as full as it can be.
    std::vector<std::vector<int>> wrap(int limit) const {
        std::vector<std::vector<int>> rows(1);
        int x = 0;
        for (int i = 0; i < static_cast<int>(owner_->texts_.size()); ++i) {
            const int w = tabWidth(i);
            if (x > 0 && x + w > limit) {
                rows.emplace_back();
                x = 0;
            }
            rows.back().push_back(i);
            x += w;
        }
        return rows;
    }

    std::vector<QRect> layoutFor(int width) const {
        std::vector<QRect> rects;
        const int count = static_cast<int>(owner_->texts_.size());
        if (count == 0 || width <= 0)
            return rects;
        const int height = tabHeight();
        // As few rows as the width allows, with the tabs spread evenly over them rather than
        // a last row of one or two.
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
        const std::vector<std::vector<int>> rows = wrap(low);
        rects.resize(count);
        const bool stretch = rows.size() > 1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int natural = 0;
            for (int i : rows[r])
                natural += tabWidth(i);
            const int extra = stretch ? std::max(0, width - natural) : 0;
            const int n = static_cast<int>(rows[r].size());
            int left = 0;
            for (int k = 0; k < n; ++k) {
                const int i = rows[r][k];
                int w = tabWidth(i) + extra / n + (k < extra % n ? 1 : 0);
                if (stretch && k == n - 1)
                    w = width - left;
                rects[i] = QRect(left, static_cast<int>(r) * height, w, height);
                left += w;
            }
        }
        return rects;
    }

    int heightFor(int width) const {
        int bottom = 0;
        for (const QRect& rect : layoutFor(width))
            bottom = std::max(bottom, rect.bottom() + 1);
        return bottom;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override { return {width(), heightFor(width() > 0 ? width() : 400)}; }
    QSize minimumSizeHint() const override { return {0, tabHeight()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int wanted = heightFor(width());
        if (wanted != height())
            setFixedHeight(wanted);
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        const std::vector<QRect> rects = layoutFor(width());
        const int current = owner_->currentIndex();
        for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
            QStyleOptionTab option;
            option.initFrom(this);
            option.rect = rects[i];
            option.text = owner_->texts_[i];
            option.shape = QTabBar::RoundedNorth;
            option.position = QStyleOptionTab::Middle;
            option.state &= ~QStyle::State_HasFocus;
            if (i == current) {
                option.state |= QStyle::State_Selected;
                if (hasFocus())
                    option.state |= QStyle::State_HasFocus;
            }
            painter.drawControl(QStyle::CE_TabBarTab, option);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const std::vector<QRect> rects = layoutFor(width());
        for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
            if (rects[i].contains(event->position().toPoint())) {
                owner_->setCurrentIndex(i);
                return;
            }
        }
        QWidget::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
        const int target = owner_->currentIndex() + step;
        if (step != 0 && target >= 0 && target < owner_->count())
            owner_->setCurrentIndex(target);
        else
            QWidget::keyPressEvent(event);
    }

private:
    // The size the style wants for a tab, measured the way QTabBar measures its own.
    QSize tabSize(const QString& text) const {
        QStyleOptionTab option;
        option.initFrom(this);
        option.text = text;
        option.shape = QTabBar::RoundedNorth;
        const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const QSize contents(fontMetrics().horizontalAdvance(text) + hframe, fontMetrics().height() + vframe);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
    }
    int tabHeight() const { return tabSize(QStringLiteral("X")).height(); }
    int tabWidth(int index) const { return tabSize(owner_->texts_[index]).width(); }

    WrappingTabWidget* owner_;
};

WrappingTabWidget::WrappingTabWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rows_ = new TabRows(this);
    stack_ = new QStackedWidget(this);
    stack_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(rows_);
    layout->addWidget(stack_, 1);
    connect(stack_, &QStackedWidget::currentChanged, this, [this](int index) {
        rows_->update();
        Q_EMIT currentChanged(index);
    });
}

int WrappingTabWidget::addTab(QWidget* page, const QString& text) {
    texts_.push_back(text);
    const int index = stack_->addWidget(page);
    rows_->updateGeometry();
    rows_->update();
    return index;
}

int WrappingTabWidget::count() const { return stack_->count(); }
int WrappingTabWidget::currentIndex() const { return stack_->currentIndex(); }
QWidget* WrappingTabWidget::currentWidget() const { return stack_->currentWidget(); }
QWidget* WrappingTabWidget::widget(int index) const { return stack_->widget(index); }
int WrappingTabWidget::indexOf(const QWidget* page) const { return stack_->indexOf(page); }

QString WrappingTabWidget::tabText(int index) const {
    return index >= 0 && index < static_cast<int>(texts_.size()) ? texts_[index] : QString();
}

QRect WrappingTabWidget::tabRect(int index) const {
    const std::vector<QRect> rects = static_cast<const TabRows*>(rows_)->layoutFor(rows_->width());
    if (index < 0 || index >= static_cast<int>(rects.size()))
        return {};
    return rects[index].translated(rows_->pos());
}

void WrappingTabWidget::setCurrentIndex(int index) { stack_->setCurrentIndex(index); }

} // namespace clienttools
