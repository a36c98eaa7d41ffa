// The audit that every program's keyboard test relies on must see the faults it is there for.
#include "keyboardaudit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

struct Form {
    std::unique_ptr<QDialog> window = std::make_unique<QDialog>();
    QLineEdit* name = nullptr;
    QPushButton* ok = nullptr;
};

// A name box with its label and an OK button: nothing to find.
Form soundForm() {
    Form form;
    form.window->setObjectName(QStringLiteral("form"));
    auto* layout = new QVBoxLayout(form.window.get());
    auto* label = new QLabel(QStringLiteral("&Name:"));
    form.name = new QLineEdit;
    form.name->setObjectName(QStringLiteral("name"));
    label->setBuddy(form.name);
    form.ok = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(label);
    layout->addWidget(form.name);
    layout->addWidget(form.ok);
    return form;
}

// Sends Tab from the control it watches back to one target, as an overlay's own cycle does.
class TabBackTo : public QObject {
public:
    TabBackTo(QWidget* target, QObject* parent) : QObject(parent), target_(target) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab)
            return false;
        target_->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QWidget* target_;
};

struct Case {
    const char* name;
    std::function<void(Form&)> spoil; // puts one fault in the sound form
    const char* expected;             // a part of the problem the audit must report
};

class KeyboardAudit : public ::testing::TestWithParam<Case> {};

TEST_P(KeyboardAudit, FindsTheFault) {
    Form form = soundForm();
    const Case& c = GetParam();
    if (c.spoil)
        c.spoil(form);
    ASSERT_TRUE(keyboardaudit::activate(form.window.get()));
    form.name->setFocus(Qt::OtherFocusReason);
    const QStringList found = keyboardaudit::problems({form.window.get(), {}});
    if (!*c.expected) {
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        return;
    }
    EXPECT_TRUE(found.join(u'\n').contains(QString::fromUtf8(c.expected))) << found.join(u'\n').toStdString();
}

const Case kCases[] = {
    {"Sound", {}, ""},
    {"IconButtonWithoutName",
     [](Form& f) {
         auto* icon = new QPushButton;
         icon->setIcon(f.window->style()->standardIcon(QStyle::SP_DialogSaveButton));
         f.window->layout()->addWidget(icon);
     },
     "QPushButton in form: no accessible name"},
    {"TextBoxThatKeepsTab",
     [](Form& f) {
         auto* notes = new QPlainTextEdit;
         notes->setObjectName(QStringLiteral("notes"));
         notes->setAccessibleName(QStringLiteral("Notes"));
         f.window->layout()->addWidget(notes);
     },
     "Tab stays in QPlainTextEdit notes"},
    {"GridWhoseTabWalksItsCells",
     [](Form& f) {
         auto* model = new QStandardItemModel(40, 3, f.window.get());
         auto* grid = new QTableView;
         grid->setObjectName(QStringLiteral("grid"));
         grid->setAccessibleName(QStringLiteral("Figures"));
         grid->setModel(model);
         f.window->layout()->addWidget(grid);
     },
     "Tab stays in QTableView grid"},
    {"InputTheOverlaysOwnCycleMisses",
     [](Form& f) {
         auto* extra = new QLineEdit;
         extra->setObjectName(QStringLiteral("extra"));
         extra->setAccessibleName(QStringLiteral("Extra"));
         f.window->layout()->addWidget(extra);
         // A hand-made Tab cycle that forgets the last field.
         auto* cycle = new TabBackTo(f.name, f.window.get());
         f.ok->installEventFilter(cycle);
     },
     "Tab never reaches QLineEdit extra"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardAudit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An overlay is a dialog inside the window: a plain panel without a name is not one to a
// screen reader, an embedded dialog with its title is.
TEST(KeyboardAuditScope, AnOverlayMustReadAsANamedDialog) {
    for (const bool dialog : {false, true}) {
        Form form = soundForm();
        QWidget* overlay =
            dialog ? new QDialog(form.window.get(), Qt::Widget) : new QWidget(form.window.get());
        overlay->setObjectName(QStringLiteral("overlay"));
        if (dialog)
            overlay->setAccessibleName(QStringLiteral("Choose"));
        auto* layout = new QVBoxLayout(overlay);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        layout->addWidget(ok);
        form.window->layout()->addWidget(overlay);
        ASSERT_TRUE(keyboardaudit::activate(form.window.get()));
        ok->setFocus(Qt::OtherFocusReason);
        const QString found = keyboardaudit::problems({overlay, {}}).join(u'\n');
        EXPECT_EQ(found.contains(QStringLiteral("overlay: not a dialog to a screen reader")), !dialog)
            << found.toStdString();
        EXPECT_EQ(found.contains(QStringLiteral("overlay: no accessible name")), !dialog)
            << found.toStdString();
    }
}

// Tab must stay in an overlay: leaving it for the window behind is a fault.
TEST(KeyboardAuditScope, TabLeavingTheOverlayIsReported) {
    Form form = soundForm();
    auto* overlay = new QWidget(form.window.get());
    overlay->setObjectName(QStringLiteral("overlay"));
    auto* field = new QLineEdit(overlay);
    field->setAccessibleName(QStringLiteral("Field"));
    form.window->layout()->addWidget(overlay);
    ASSERT_TRUE(keyboardaudit::activate(form.window.get()));
    field->setFocus(Qt::OtherFocusReason);
    const QStringList found = keyboardaudit::problems({overlay, {}});
    EXPECT_TRUE(found.join(u'\n').contains(QStringLiteral("Tab leaves QWidget overlay")))
        << found.join(u'\n').toStdString();
}

} // namespace
