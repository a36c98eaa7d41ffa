// Every window and overlay of the Campaign Manager worked as a keyboard and screen-reader user
// meets it: where the focus starts, what Tab and Shift+Tab visit, the names read out, and what
// Return and Escape do.
#include "editorfixture.h"
#include "keyboardaudit.h"

#include "campaigns/wizard/newcampaign.h"
#include "campaigns/wizard/previewview.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace campaigns;

namespace {

// The wizard's preview without the web engine: a page that loads at once.
class InstantPreview : public QWidget, public PreviewView {
    Q_OBJECT
    Q_INTERFACES(campaigns::PreviewView)
public:
    using QWidget::QWidget;
    void navigate(const QUrl&) override {
        if (handler_)
            handler_();
    }
    void setLoadFinishedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    std::function<void()> handler_;
};

class KeyboardTest;

// What Escape must do where the focus starts.
enum class OnEscape {
    Closes, // the scope hides and the focus goes back to `focusAfter`
    Asks,   // a question is shown first (the automation answers No) and the scope stays
    Stays,  // nothing closes: the window holds work
};

struct Row {
    const char* name;
    // Starts the program (and the editor) with the window active; false on failure.
    std::function<bool(KeyboardTest&)> start;
    // Opens the window or overlay from there by keys; returns the scope, or null when it did
    // not open. It may be called again once the scope has closed.
    std::function<QWidget*(KeyboardTest&)> open;
    const char* firstFocus;
    // The button Return presses from the first control; null: Return presses no button here.
    const char* returnPresses;
    OnEscape escape;
    // Where the focus goes when Escape closes the scope.
    const char* focusAfter = nullptr;
    // What Return did where it presses no button; null: nothing to check.
    std::function<bool(KeyboardTest&)> returnDid = nullptr;
    // A question's text, which the focused button must read as its description, followed by
    // the name the question is about.
    const char* question = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class KeyboardTest : public EditorWindowTest, public ::testing::WithParamInterface<Row> {
public:
    void SetUp() override {
        EditorWindowTest::SetUp();
        setPreviewViewFactory([](QWidget* parent) { return new InstantPreview(parent); });
    }
    void TearDown() override {
        setPreviewViewFactory({});
        EditorWindowTest::TearDown();
    }
    QWidget* shown(const char* name) const {
        QWidget* widget = windowFind(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }
    // A control of the main window or, once open, of the editor.
    QWidget* windowFind(const char* name) const {
        const QString objectName = QString::fromUtf8(name);
        if (program->form->objectName() == objectName)
            return program->form.get();
        if (window && window->objectName() == objectName)
            return window;
        QWidget* widget = window ? window->findChild<QWidget*>(objectName) : nullptr;
        return widget ? widget : program->form->findChild<QWidget*>(objectName);
    }
    QString editorTitle() const { return window->windowTitle(); }
    bool mainWindow(int practices) {
        return start(practices) && keyboardaudit::activate(program->form.get());
    }
    bool editorWindow() { return openEditor() && keyboardaudit::activate(window); }
    // With an SMS document, so that a recall to all patients by SMS can go on to Next.
    bool wizardWindow() {
        if (!mainWindow(1))
            return false;
        db->exec(QStringLiteral("insert into documents (doc_id, doc_type, doc_name, doc_lang, doc_category) "
                                "overriding system value values (1, 3, 'Recall SMS', 'en', 'recall');"
                                "insert into documents_media_link (doc_id, doc_media) values (1, 3)"));
        return true;
    }
    // The wizard's first page with that recall entered, the focus on its type.
    QWidget* filledWizard() {
        pressOn("Button1", Qt::Key_Space);
        pressOn("RadioButtonRecall", Qt::Key_Space);
        QTest::keyClicks(find<QLineEdit>("EditCampaignName"), QStringLiteral("Recall"));
        find<QCheckBox>("CheckBoxAllPatients")->setChecked(true);
        find<QComboBox>("ComboBoxDocSMS")->setCurrentIndex(0);
        find<QWidget>("RadioButtonRecall")->setFocus();
        return shown("RectangleNewCampaign");
    }
    QWidget* wizardPage(const char* page) {
        QWidget* wizard = shown("RectangleNewCampaign");
        return wizard && shown(page) ? wizard : nullptr;
    }
    // Gives the control the focus and presses the key there.
    void pressOn(const char* control, Qt::Key key) {
        QWidget* widget = windowFind(control);
        EXPECT_TRUE(widget) << control;
        if (!widget)
            return;
        widget->setFocus(Qt::TabFocusReason);
        keyboardaudit::press(key);
    }
    // Opens what the button opens, as the keyboard does: focus and Space.
    QWidget* opened(const char* button, const char* scope) {
        pressOn(button, Qt::Key_Space);
        return shown(scope);
    }
};

using T = KeyboardTest;
const auto kMain = [](T& t) { return t.mainWindow(1); };
const auto kEditor = [](T& t) { return t.editorWindow(); };
const auto kWizard = [](T& t) { return t.wizardWindow(); };

const Row kRows[] = {
    {"MainWindow", kMain, [](T& t) { return t.shown("Form1"); }, "Button1", "Button1", OnEscape::Stays},
    {"PracticeChoice", [](T& t) { return t.mainWindow(2); },
     [](T& t) {
         QWidget* shown = t.shown("RectangleChoosePractice");
         return shown ? shown : t.opened("ButtonChoosePractice", "RectangleChoosePractice");
     },
     "ComboBoxSelectedPractice", "Button17", OnEscape::Closes, "ButtonChoosePractice"},
    {"DeleteQuestion", kMain,
     [](T& t) {
         t.pressOn("Grid1", Qt::Key_Down);
         return t.opened("ButtonDeleteCampaign", "RectangleDeleteCampaign");
     },
     "Button7", "Button7", OnEscape::Closes, "ButtonDeleteCampaign", nullptr,
     "Are you sure you want to delete this campaign?"},
    {"CampaignResults", kMain,
     [](T& t) {
         t.pressOn("Grid1", Qt::Key_Down);
         keyboardaudit::press(Qt::Key_Return);
         return t.shown("RectangleCampaignResults");
     },
     "TMSFMXLiveGrid1", nullptr, OnEscape::Closes, "Grid1"},
    {"CampaignList", kMain,
     [](T& t) {
         if (QWidget* results = t.shown("RectangleCampaignResults"))
             results->hide();
         t.pressOn("Grid1", Qt::Key_Down);
         return t.shown("Form1");
     },
     "Grid1", nullptr, OnEscape::Stays, nullptr,
     [](T& t) { return t.shown("RectangleCampaignResults") != nullptr; }},
    {"WizardSettings", kWizard, [](T& t) { return t.filledWizard(); }, "RadioButtonRecall", "ButtonNext1",
     OnEscape::Asks},
    {"WizardRecipients", kWizard,
     [](T& t) {
         t.filledWizard();
         t.pressOn("ButtonNext1", Qt::Key_Space);
         return t.wizardPage("TabItemRecipients");
     },
     "Grid2", "Button5", OnEscape::Asks},
    {"WizardDocuments", kWizard,
     [](T& t) {
         t.filledWizard();
         t.pressOn("ButtonNext1", Qt::Key_Space);
         t.pressOn("Button5", Qt::Key_Space);
         return t.wizardPage("TabItemDocuments");
     },
     "ButtonPreviewSMS", "ButtonPreviewSMS", OnEscape::Asks},
    {"Editor", kEditor, [](T& t) { return t.shown("DocEditor"); }, "HtmlEditor1", nullptr, OnEscape::Stays},
    {"EditorLoad", kEditor, [](T& t) { return t.opened("SpeedButton2", "RectangleLoadDocument"); },
     "ListBoxLoadDoc", nullptr, OnEscape::Closes, "SpeedButton2",
     [](T& t) { return t.editorTitle().startsWith(u"Document Editor - "); }},
    {"EditorSaveAs", kEditor,
     [](T& t) {
         QWidget* overlay = t.opened("SpeedButton4", "RectangleSaveAs");
         QTest::keyClicks(t.windowFind("Edit1"), QStringLiteral("Keys"));
         return overlay;
     },
     "Edit1", "Button3", OnEscape::Closes, "SpeedButton4"},
    {"EditorSource", kEditor, [](T& t) { return t.opened("SpeedButton33", "RectangleViewSource"); },
     "MemoDocSource", nullptr, OnEscape::Closes, "SpeedButton33"},
    {"EditorPreview", kEditor, [](T& t) { return t.opened("SpeedButton34", "RectanglePreview"); }, "Button6",
     "Button6", OnEscape::Closes, "SpeedButton34"},
    {"ImageManager", kEditor, [](T& t) { return t.opened("SpeedButton27", "RectangleImageManager"); },
     "FileNameEdit", "Button10", OnEscape::Closes, "SpeedButton27"},
};

TEST_P(KeyboardTest, FocusTabNamesReturnAndEscape) {
    const Row& row = GetParam();
    ASSERT_TRUE(row.start(*this)) << "the program did not start";
    QWidget* scope = row.open(*this);
    ASSERT_TRUE(scope) << "could not open " << row.name;
    QWidget* first = keyboardaudit::focused();
    QWidget* expected = windowFind(row.firstFocus);
    ASSERT_TRUE(first && expected);
    EXPECT_TRUE(first == expected || expected->focusProxy() == first)
        << "the focus starts on " << keyboardaudit::describe(first).toStdString();

    const QStringList problems = keyboardaudit::problems({scope, {}});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    // An overlay reads as a dialog named by its title.
    if (!scope->isWindow()) {
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(scope);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        auto* title = scope->findChild<QLabel*>(scope->objectName() + QStringLiteral("Title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(dialog->text(QAccessible::Name), title->text());
    }
    if (row.question) {
        auto* about = scope->findChild<QLabel*>(QStringLiteral("LabelDeleteCampaignName"));
        ASSERT_TRUE(about && !about->text().isEmpty());
        EXPECT_EQ(keyboardaudit::accessibleDescription(first),
                  QString::fromUtf8(row.question) + u' ' + about->text());
    }

    // Return from the first control.
    first->setFocus(Qt::TabFocusReason);
    if (row.returnPresses) {
        QSignalSpy pressed(qobject_cast<QAbstractButton*>(windowFind(row.returnPresses)),
                           &QAbstractButton::clicked);
        keyboardaudit::press(Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << "Return did not press " << row.returnPresses;
    } else {
        keyboardaudit::press(Qt::Key_Return);
        if (row.returnDid) {
            EXPECT_TRUE(row.returnDid(*this)) << "Return did not do its work";
        }
    }
    if (!scope->isVisible() || row.returnDid)
        scope = row.open(*this);
    ASSERT_TRUE(scope && scope->isVisible());

    const QStringList before = dialogLines();
    keyboardaudit::focused()->setFocus(Qt::TabFocusReason);
    keyboardaudit::press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    switch (row.escape) {
    case OnEscape::Closes:
        EXPECT_FALSE(scope->isVisible()) << "Escape left it open";
        EXPECT_EQ(keyboardaudit::focused(), windowFind(row.focusAfter))
            << keyboardaudit::describe(keyboardaudit::focused()).toStdString();
        break;
    case OnEscape::Asks:
        EXPECT_EQ(dialogLines().size(), before.size() + 1) << "Escape asked nothing";
        EXPECT_TRUE(scope->isVisible());
        break;
    case OnEscape::Stays:
        EXPECT_TRUE(scope->isVisible());
        EXPECT_EQ(dialogLines(), before);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyboardTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#include "keyboard_test.moc"
