// The scanner's window and dialogs worked from the keyboard alone and read by name: the name
// prompt, the source list and the scanner's own dialog (SANE's test device) included.
#include "keptpages.h"
#include "tform1.h"

#include "platform/dialogs.h"
#include "platform/sane.h"
#include "platform/scandialog.h"

#include "keyboardaudit.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// What a row checks while its window or dialog is shown: the focus, the audit and a key.
struct Check {
    const char* firstFocus; // null: a standard dialog's own control, not checked
    int key = 0;            // pressed once the audit is done; 0: none
};

void audit(QWidget* scope, const Check& check) {
    ASSERT_TRUE(keyboardaudit::activate(scope->window()));
    QWidget* focus = keyboardaudit::focused();
    if (check.firstFocus) {
        EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(check.firstFocus))
            << keyboardaudit::describe(focus).toStdString();
    }
    const QStringList problems = keyboardaudit::problems({scope, {}});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    if (check.key)
        keyboardaudit::press(check.key);
}

// Audits the modal dialog that run() opens, from inside its event loop, then presses the key.
void whileModal(const Check& check, const std::function<void()>& run) {
    bool audited = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        audit(QApplication::activeModalWidget(), check);
        audited = true;
    });
    run();
    EXPECT_TRUE(audited);
}

class ScannerKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDialogs(platform::makeQtDialogs());
        form = std::make_unique<scanner::TForm1>(
            QStringList{QStringLiteral("ovScanner"), QStringLiteral("127.0.0.1:9"), QStringLiteral("kbd-1"),
                        QStringLiteral("http")});
    }
    void TearDown() override {
        form.reset();
        platform::setDialogs(nullptr);
        QDir(scanner::KeptPages(QStringLiteral("kbd-1")).folder()).removeRecursively();
    }
    std::unique_ptr<scanner::TForm1> form;
};

// The window starts in the name box; Escape leaves it open (only the close button ends it).
TEST_F(ScannerKeyboard, Window) {
    audit(form.get(), {"Edit1", Qt::Key_Escape});
    EXPECT_TRUE(form->isVisible());
}

// With pages waiting, "Send Again" is the next stop after Scan and says how many wait.
TEST_F(ScannerKeyboard, WindowWithPagesKept) {
    const QString page = QDir::temp().filePath(QStringLiteral("kbd-page.jpg"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    scanner::KeptPages(QStringLiteral("kbd-1"))
        .keep(page, scanner::pageKey(1, 1), QStringLiteral("a_1.png"), QStringLiteral("tmpimg_1.png"));
    form = std::make_unique<scanner::TForm1>(QStringList{QStringLiteral("ovScanner"),
                                                         QStringLiteral("127.0.0.1:9"),
                                                         QStringLiteral("kbd-1"), QStringLiteral("http")});
    audit(form.get(), {"Edit1"});
    auto* again = form->findChild<QPushButton*>(QStringLiteral("ButtonSendAgain"));
    EXPECT_TRUE(keyboardaudit::accessibleDescription(again).contains(QStringLiteral("1 page")))
        << keyboardaudit::accessibleDescription(again).toStdString();
}

// The name prompt: Return gives the typed name, Escape cancels.
TEST_F(ScannerKeyboard, NamePrompt) {
    ASSERT_TRUE(keyboardaudit::activate(form.get()));
    std::optional<QString> answer;
    whileModal({nullptr, Qt::Key_Escape}, [&] {
        answer = platform::dialogs().inputText(QStringLiteral("Orivex Scanner"),
                                               QStringLiteral("Enter a file name"), {});
    });
    EXPECT_FALSE(answer);
    whileModal({nullptr, Qt::Key_Return}, [&] {
        answer = platform::dialogs().inputText(QStringLiteral("Orivex Scanner"),
                                               QStringLiteral("Enter a file name"), QStringLiteral("letter"));
    });
    EXPECT_EQ(answer, QStringLiteral("letter"));
}

// The source list: Escape ends the scan before it starts.
TEST_F(ScannerKeyboard, SourceList) {
    ASSERT_TRUE(keyboardaudit::activate(form.get()));
    std::optional<int> chosen = 0;
    whileModal({nullptr, Qt::Key_Escape}, [&] {
        chosen = platform::dialogs().chooseItem(QStringLiteral("Select Source"),
                                                {QStringLiteral("test:0"), QStringLiteral("test:1")}, 0);
    });
    EXPECT_FALSE(chosen);
}

// The scanner's own dialog: every setting reached and named, Return scans, Escape closes.
TEST_F(ScannerKeyboard, ScannerDialog) {
    ORIVEX_REQUIRE_SERVICE(config, "SANE_CONFIG_DIR", "SANE's test backend (tools/services/50-sane.sh)");
    const auto sane = platform::SaneLibrary::load();
    ASSERT_TRUE(sane);
    platform::SaneDevice device(QStringLiteral("test:0"));
    int pages = 0;
    platform::ScanDialog dialog(device, 0, QStringLiteral("test:0"),
                                [&](int, const QImage&, bool&) { ++pages; });
    dialog.show();
    auto* sources = dialog.findChild<QComboBox*>(QStringLiteral("sourceBox"));
    sources->setCurrentText(QStringLiteral("Flatbed"));
    auto* resolutions = dialog.findChild<QComboBox*>(QStringLiteral("resolutionBox"));
    resolutions->setCurrentIndex(0);
    audit(&dialog, {"sourceBox", Qt::Key_Return});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages == 1; }, 20'000));
    EXPECT_FALSE(dialog.isVisible()); // a scan that delivered a page closes it

    platform::ScanDialog again(device, 0, QStringLiteral("test:0"), [](int, const QImage&, bool&) {});
    again.show();
    audit(&again, {"sourceBox", Qt::Key_Escape});
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_FALSE(again.isVisible());
}

} // namespace
