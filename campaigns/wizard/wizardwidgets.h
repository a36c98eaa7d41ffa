#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace campaigns {

// Controls of the new-campaign wizard's pages, made alike.

inline const QString kStartRevenue = QStringLiteral("£00.00");
inline const QString kZero = QStringLiteral("0");
// Help contexts of the controls that change the hint.
inline constexpr int kNameHint = 1, kMethodHint = 2, kDocumentHint = 3, kMailingListHint = 4,
                     kRevenueHint = 5;
inline constexpr int kDocumentListWidth = 250;

QPushButton* newButton(const char* name, const QString& text, QWidget* parent);
QLabel* newLabel(const char* name, const QString& text, QWidget* parent);
QLabel* boldLabel(const QString& text, QWidget* parent);
// A wizard page's layout, starting with its button bar: one button at the left, one at the right.
QVBoxLayout* pageWithButtonBar(QWidget* page, QPushButton* left, QPushButton* right);

template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sets a tick box without running its change handler.
void setQuietly(QCheckBox* box, bool checked);
// Removes a drop-down list's entries, or only its selection, without running its change handler.
void clearQuietly(QComboBox* list);
void unselectQuietly(QComboBox* list);
// The open list is as wide as its longest entry (never narrower than minimum), so that no
// name is cut off however narrow the closed box is.
void widenToEntries(QComboBox* list, int minimum);

} // namespace campaigns
