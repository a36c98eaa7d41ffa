// The settings window and the imaging choice worked from the keyboard alone and read by name.
#include "ui/mainform.h"

#include "settings/settings.h"
#include "ui/pagecontrol.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"
#include "platform/shellopen.h"
#include "platform/userstore.h"

#include "frontdeskprinters.h"
#include "keyboardaudit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

struct Row {
    const char* name;
    QStringList arguments;                // after the program's path; "ACTION" is the action file
    std::function<void(TForm1&)> open;    // brings up the page; null: the window as it starts
    const char* firstFocus;               // the control that has the keyboard once it is there
    std::function<void(TForm1&)> key;     // a key the row is about, pressed there
    std::function<void(TForm1&)> outcome; // what it did
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class ClientToolsKeyboard : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        platform::setPrinters(std::make_unique<FrontDeskPrinters>());
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
        platform::setShellOpen(std::make_unique<platform::RecordingShellOpen>());
        platform::setUserStore(
            platform::makeMemoryStore({{kSettingsKey, QJsonObject{{u"dentaleye_enabled"_s, u"True"_s},
                                                                  {u"dicom_enabled"_s, u"True"_s}}}}));
        QFile action(dir.filePath(u"action.ini"_s));
        ASSERT_TRUE(action.open(QIODevice::WriteOnly));
        action.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n"
                     "dob=19800617\r\ngender=M\r\ntitle=Mr\r\n");
    }
    void TearDown() override {
        form.reset();
        platform::setPrinters(nullptr);
        platform::setDialogs(nullptr);
        platform::setShellOpen(nullptr);
        platform::setUserStore(nullptr);
    }
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
};

// Shows a page as a keyboard user does: its tab chosen on the focused tab bar.
std::function<void(TForm1&)> page(int index) {
    return [index](TForm1& w) {
        w.PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
        w.PageControl1->setCurrentIndex(index);
    };
}
std::function<void(TForm1&)> systemTab(const char* sheet) {
    return [sheet](TForm1& w) {
        page(2)(w);
        w.PageControl2->tabBar()->setFocus(Qt::TabFocusReason);
        w.PageControl2->setCurrentWidget(w.PageControl2->findChild<QWidget*>(QString::fromLatin1(sheet)));
    };
}

TEST_P(ClientToolsKeyboard, EveryControlIsReachedAndNamed) {
    const Row& row = GetParam();
    QStringList args{u"/opt/OVClientTools"_s};
    for (const QString& a : row.arguments)
        args << (a == u"ACTION"_s ? dir.filePath(u"action.ini"_s) : a);
    form = std::make_unique<TForm1>(args);
    ASSERT_TRUE(keyboardaudit::activate(form.get()));
    if (row.arguments.isEmpty()) { // the printers are listed in the background
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->ListBoxPrinters->count() > 0; }, 5000));
    }
    if (row.open)
        row.open(*form);
    // The named control has the keyboard, itself or through its part (a tab widget's tab bar).
    QWidget* focus = keyboardaudit::focused();
    auto* first = form->findChild<QWidget*>(QString::fromLatin1(row.firstFocus));
    ASSERT_TRUE(first) << row.firstFocus;
    EXPECT_TRUE(focus == first || first->isAncestorOf(focus)) << keyboardaudit::describe(focus).toStdString();

    const QStringList problems = keyboardaudit::problems({form.get(), {}});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    if (row.key) {
        row.key(*form);
        row.outcome(*form);
    }
}

const Row kRows[] = {
    // Escape does not close the window: only DONE ends the run (and restores the printer).
    {"Printers",
     {},
     {},
     "ListBoxPrinters",
     [](TForm1&) { keyboardaudit::press(Qt::Key_Escape); },
     [](TForm1& w) {
         EXPECT_TRUE(w.isVisible());
         EXPECT_FALSE(platform::processEnd().ended());
     }},
    // Return on a focused button presses it, as Enter does on Windows.
    {"PrintersReturnOnAButton",
     {},
     [](TForm1& w) {
         w.ListBoxPrinters->setCurrentRow(1);
         w.Button3->setFocus(Qt::TabFocusReason);
     },
     "Button3",
     [](TForm1&) { keyboardaudit::press(Qt::Key_Return); },
     [](TForm1&) { EXPECT_EQ(ReadSetting(setting::receiptPrinter), u"Card Printer"_s); }},
    {"Config", {}, page(1), "PageControl1", {}, {}},
    {"ImagingTwoFieldsAndNotes", {}, systemTab("TabSheet4"), "PageControl2", {}, {}},
    {"ImagingNameFormat", {}, systemTab("TabSheet9"), "PageControl2", {}, {}},
    {"ImagingHiddenDetails", {}, systemTab("TabSheet29"), "PageControl2", {}, {}},
    {"ChooseImagingSystem", {}, page(3), "PageControl1", {}, {}},
    // Asked to open a patient: the first system is focused and Return hands the patient to it.
    {"ImagingChoice",
     {u"-x"_s, u"ACTION"_s},
     {},
     "ImagingButton_dentaleye",
     [](TForm1&) { keyboardaudit::press(Qt::Key_Return); },
     [](TForm1& w) {
         EXPECT_EQ(w.Label4->text(), u"dentaleye:77"_s);
         EXPECT_TRUE(platform::processEnd().ended());
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, ClientToolsKeyboard, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace clienttools
