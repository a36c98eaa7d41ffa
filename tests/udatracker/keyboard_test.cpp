// The UDA Tracker worked from the keyboard alone and read by name: the report, the statement
// text, and the claims of a day opened and closed by keys.
#include "trackerfixture.h"

#include "keyboardaudit.h"
#include "platform/dataset.h"
#include "udatracker/report/chart.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

struct Row {
    const char* name;
    std::function<void(udatracker::TForm1&)> open; // from the window as it starts; null: as it starts
    const char* firstFocus;
    std::function<void(udatracker::TForm1&)> key; // a key pressed there and what it did
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class TrackerKeyboard : public TrackerWindowTest, public ::testing::WithParamInterface<Row> {};

QTableView* grid(udatracker::TForm1& t, const char* name) {
    return t.findChild<QTableView*>(QString::fromLatin1(name));
}

// January 2024-2025 of A1234, the figures grid focused on its first day (07) as arrows leave it.
void monthOnTheGrid(udatracker::TForm1& t) {
    auto* combo = t.findChild<QComboBox*>(QStringLiteral("ComboBoxContract"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("A1234")));
    auto* month = t.findChild<QComboBox*>(QStringLiteral("ComboBoxMonth"));
    month->setCurrentIndex(month->findText(QStringLiteral("January")));
    QTableView* figures = grid(t, "StringGrid1");
    figures->setFocus(Qt::TabFocusReason);
    figures->setCurrentIndex(figures->model()->index(0, 0));
}

bool overlayShown(udatracker::TForm1& t) {
    return t.findChild<QFrame*>(QStringLiteral("Rectangle5"))->isVisible();
}

TEST_P(TrackerKeyboard, EveryControlIsReachedAndNamed) {
    ASSERT_TRUE(start());
    const Row& row = GetParam();
    ASSERT_TRUE(keyboardaudit::activate(form.get()));
    if (row.open)
        row.open(*form);
    QWidget* focus = keyboardaudit::focused();
    EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(row.firstFocus));
    const QStringList problems = keyboardaudit::problems({form.get(), {}});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    if (row.key)
        row.key(*form);
}

const Row kRows[] = {
    // Escape leaves the window open; the chart's text tells the year's figures.
    {"YearView",
     {},
     "ComboBoxContract",
     [](udatracker::TForm1& t) {
         keyboardaudit::press(Qt::Key_Escape);
         EXPECT_TRUE(t.isVisible());
         EXPECT_TRUE(t.chart()->accessibleDescription().startsWith(
             QStringLiteral("UDAs completed in 2024-2025, by Month")))
             << t.chart()->accessibleDescription().toStdString();
     }},
    {"StatementShown",
     [](udatracker::TForm1& t) {
         auto* button = t.findChild<QToolButton*>(QStringLiteral("Button1"));
         button->setFocus(Qt::TabFocusReason);
         keyboardaudit::press(Qt::Key_Space);
         ASSERT_TRUE(t.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->isVisible());
     },
     "Button1",
     {}},
    // Return on a day lists its claims, as a double-click does; Escape goes back to the grid.
    {"ClaimsOfADay",
     [](udatracker::TForm1& t) {
         monthOnTheGrid(t);
         keyboardaudit::press(Qt::Key_Return);
         ASSERT_TRUE(overlayShown(t));
     },
     "StringGrid2",
     [](udatracker::TForm1& t) {
         EXPECT_EQ(t.PgQueryDetail->rowCount(), 2); // the contract's claims of 7 January 2025
         keyboardaudit::press(Qt::Key_Escape);
         EXPECT_FALSE(overlayShown(t));
         EXPECT_EQ(keyboardaudit::focused(), grid(t, "StringGrid1"));
     }},
    // The month's figures: the chart tells its last day and the grid is walked by arrows.
    {"MonthView", monthOnTheGrid, "StringGrid1",
     [](udatracker::TForm1& t) {
         EXPECT_TRUE(t.chart()->accessibleDescription().contains(QStringLiteral("by January 2025, 07 to 08")))
             << t.chart()->accessibleDescription().toStdString();
         keyboardaudit::press(Qt::Key_Down);
         EXPECT_EQ(grid(t, "StringGrid1")->currentIndex().row(), 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, TrackerKeyboard, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
