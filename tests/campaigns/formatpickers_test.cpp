// The editor's four format pickers without the web engine: what each pick reports.
#include "campaigns/editor/formatpickers.h"

#include "editorfixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace campaigns;

namespace {

class FormatPickersTest : public ::testing::Test {
protected:
    void SetUp() override {
        pickers.onFontName = [this](const QString& name) { picks.append(u"font " + name); };
        pickers.onFontSize = [this](const QString& points) { picks.append(u"size " + points); };
        pickers.onColor = [this] { picks.append(u"color " + pickers.color().name()); };
        pickers.onBackground = [this] {
            picks.append(u"background " +
                         (pickers.background().isValid() ? pickers.background().name() : u"none"_qs));
        };
        host.show();
        QApplication::setActiveWindow(&host);
    }

    QWidget host;
    FormatPickers pickers{&host};
    QStringList picks;
};

} // namespace

TEST_F(FormatPickersTest, FollowingTheCaretShowsItsStyleAndReportsNoPick) {
    pickers.follow({u"Liberation Serif"_qs, 16, QColor(0xFF0000), QColor()});
    EXPECT_EQ(pickers.FontCombo->currentText(), u"Liberation Serif");
    EXPECT_EQ(pickers.FontSizeCombo->currentText(), u"12");
    EXPECT_EQ(pickers.ColorCombo->currentText(), u"Red");
    EXPECT_EQ(pickers.BGColorCombo->currentText(), u"None");
    // A colour not in the list is added and shown.
    pickers.follow({u"Arial"_qs, 24, QColor(0x123456), QColor(0xFFFF00)});
    EXPECT_EQ(pickers.FontSizeCombo->currentText(), u"18");
    EXPECT_EQ(pickers.ColorCombo->currentText(), u"#123456");
    EXPECT_EQ(pickers.BGColorCombo->currentText(), u"Yellow");
    EXPECT_TRUE(picks.isEmpty()) << picks.join(u", ").toStdString();
}

// Each pick is applied once, the colour shown included (a selection that ends in red text takes
// red throughout), and "None" clears a background even while it is shown.
TEST_F(FormatPickersTest, EveryColourPickIsReportedOnce) {
    pickers.follow({u"Arial"_qs, 16, QColor(0xFF0000), QColor()});
    const struct {
        QComboBox* combo;
        const char* item;
        const char* reported;
    } steps[] = {
        {pickers.ColorCombo, "Red", "color #ff0000"},
        {pickers.ColorCombo, "Blue", "color #0000ff"},
        {pickers.ColorCombo, "Blue", "color #0000ff"},
        {pickers.BGColorCombo, "None", "background none"},
        {pickers.BGColorCombo, "Yellow", "background #ffff00"},
        {pickers.BGColorCombo, "None", "background none"},
    };
    for (const auto& s : steps) {
        picks.clear();
        pickFromList(s.combo, QString::fromLatin1(s.item));
        EXPECT_EQ(picks, QStringList{QString::fromLatin1(s.reported)}) << s.item;
    }
    // The arrow keys on a closed drop-down pick the next colour, once.
    picks.clear();
    pickers.ColorCombo->setFocus();
    QTest::keyClick(pickers.ColorCombo, Qt::Key_Down);
    EXPECT_EQ(picks, QStringList{u"color #000080"_qs});
}

// A typed pick is reported after the key press (the handler may ask the page and wait).
TEST_F(FormatPickersTest, ATypedSizeOrFontIsReportedOnceOnReturn) {
    pickers.fillFonts();
    ASSERT_GT(pickers.FontCombo->count(), 0) << "no fonts installed";
    // The editor shows the caret's style before anything can be typed.
    pickers.follow({u"Arial"_qs, 16, QColor(Qt::black), QColor()});
    const QString font = pickers.FontCombo->itemText(0);
    const struct {
        QComboBox* combo;
        QString typed;
        QString reported;
    } steps[] = {
        {pickers.FontSizeCombo, u"12"_qs, u"size 12"_qs},
        {pickers.FontSizeCombo, u"12"_qs, u"size 12"_qs},
        {pickers.FontCombo, font, u"font "_qs + font},
    };
    for (const auto& s : steps) {
        picks.clear();
        s.combo->setFocus();
        s.combo->lineEdit()->selectAll();
        QTest::keyClicks(s.combo->lineEdit(), s.typed);
        QTest::keyClick(s.combo->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picks.isEmpty(); }, 2000)) << s.typed.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(picks, QStringList{s.reported}) << s.typed.toStdString();
    }
    picks.clear();
    pickFromList(pickers.FontSizeCombo, u"18"_qs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picks.isEmpty(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QStringList{u"size 18"_qs});
}
