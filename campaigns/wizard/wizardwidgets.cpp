/*
 * Builds the new-campaign wizard's controls so that every page makes them alike. Buttons and
 * labels get their object name from a Latin-1 name, and a page's layout starts with a two-button
 * bar that the caller's widgets follow. Tick boxes and drop-down lists can be changed with their
 * signals blocked, so a page's change handlers run only for the user's own changes.
 */
#include "campaigns/wizard/wizardwidgets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace campaigns {

QPushButton* newButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, the button does not become the dialog's default button that Enter
    // presses.
    button->setAutoDefault(false);
    return button;
}

QLabel* newLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QVBoxLayout* pageWithButtonBar(QWidget* page, QPushButton* left, QPushButton* right) {
    auto* layout = new QVBoxLayout(page);
    // The layout has no side or bottom margin and only a small top one. The bar is added first, so
    // whatever the caller adds goes below it.
    layout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(left);
    bar->addStretch(1);
    bar->addWidget(right);
    layout->addLayout(bar);
    return layout;
}

void setQuietly(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void clearQuietly(QComboBox* list) {
    const QSignalBlocker blocker(list);
    list->clear();
}

void unselectQuietly(QComboBox* list) {
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(-1);
}

void widenToEntries(QComboBox* list, int minimum) {
    QAbstractItemView* view = list->view();
    // An empty list has no column to measure, so only the minimum and the frame and scroll bar
    // widths count.
    const int widest = list->count() > 0 ? view->sizeHintForColumn(0) : 0;
    // The view's frame on both sides plus a scroll bar's width. For example, entries 240 wide with
    // a frame of 1 and a scroll bar of 16 give 258, which beats a minimum of 250.
    const int chrome = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    view->setMinimumWidth(std::max(minimum, widest + chrome));
}

} // namespace campaigns
