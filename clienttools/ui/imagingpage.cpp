/*
 * Builds the Imaging page: an inner tab control with one tab per systemTabs() entry, each tab
 * built from its table entry. A tab holds an "Enabled" box, label and field rows with an optional
 * browse button, an optional extra check box or radio group, and optional notes. Each control is
 * bound to one of the window's shared handlers together with the value name it captured. A focus
 * watch reports leaving the inner tab control as a whole.
 */
#include "ui/mainform.h"

#include "app/check.h"
#include "ui/pagecontrol.h"
#include "ui/radiogroup.h"

#include "platform/guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace clienttools {

namespace {

// Table strings are plain C strings and are read as Latin-1.
QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

const QString kEnabledCaption = QStringLiteral("&Enabled");
const QString kBrowseCaption = QStringLiteral("Browse...");
const QString kNotesCaption = QStringLiteral("Notes");
const QString kMissingFrame = QStringLiteral("QLineEdit { border: 2px solid #c00000; }");
const QString kMissingTip = QStringLiteral("Not found: ");

// Dynamic property that keeps the tooltip the field had before any marking.
constexpr const char* kOwnToolTip = "orivexOwnToolTip";

// Shows what a path field's target lacks while the user types; nothing is refused or stored.
// A tooltip of the field's own comes back once the target exists.
void markMissingPath(QLineEdit* edit, const QString& missing) {
    // Saved only on the first call, so a "Not found" tip is never kept as the field's own.
    // Example: own tip "X", then missing "folder" gives "Not found: folder", and empty missing
    // gives "X" back.
    if (!edit->property(kOwnToolTip).isValid())
        edit->setProperty(kOwnToolTip, edit->toolTip());
    edit->setStyleSheet(missing.isEmpty() ? QString() : kMissingFrame);
    edit->setToolTip(missing.isEmpty() ? edit->property(kOwnToolTip).toString() : kMissingTip + missing);
}

// Example: prefix "sirona" gives the box name "CheckBox_sirona_enabled" and the stored value name
// "sirona_enabled".
QString enabledBoxName(const SystemTab& tab) {
    return u"CheckBox_" + latin1(tab.prefix) + u"_enabled";
}
QString enabledValue(const SystemTab& tab) {
    return latin1(tab.prefix) + u"_enabled";
}

} // namespace

void TForm1::buildImagingPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    PageControl2 = new WrappingTabWidget(page);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // Stays 0 when no tab's prefix matches kFirstShownSystemPrefix.
    int firstShown = 0;
    for (const SystemTab& tab : systemTabs()) {
        const int index = PageControl2->addTab(buildSystemTab(tab), latin1(tab.caption));
        if (qstrcmp(tab.prefix, kFirstShownSystemPrefix) == 0)
            firstShown = index;
    }
    PageControl2->setCurrentIndex(firstShown);
    layout->addWidget(PageControl2, 1);
    // Looked up by object name after the tabs exist; it stays nullptr when no table field carries
    // that name.
    Edit_romexis_program = PageControl2->findChild<QLineEdit*>(QStringLiteral("Edit_romexis_program"));

    // The inner page control is left when focus moves from anything inside it to another
    // control of this window; focus going to a dialog or another program does not count.
    focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inside = [this](QWidget* w) {
            // A widget counts as inside when it is the inner tab control or any descendant of it.
            return w && (w == PageControl2 || PageControl2->isAncestorOf(w));
        };
        // Example: focus going from a field of one system tab to a field of another stays inside
        // and reports nothing. Focus going to DONE reports the exit. A null now, or a widget of
        // another window, reports nothing.
        if (inside(old) && now && now->window() == window() && !inside(now))
            platform::guard([this] { PageControl2Exit(); });
    });
}

QWidget* TForm1::buildSystemTab(const SystemTab& tab) {
    // Made without a parent; addTab reparents it into PageControl2.
    auto* sheet = new QWidget;
    sheet->setObjectName(latin1(tab.sheet));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    auto* enabled = new QCheckBox(kEnabledCaption, sheet);
    enabled->setObjectName(enabledBoxName(tab));
    layout->addWidget(enabled);
    connect(enabled, &QCheckBox::toggled, this,
            platform::guarded([this, enabled, value = enabledValue(tab)] { CheckBoxClick(enabled, value); }));
    layout->addSpacing(6);

    for (const TabField& field : tab.fields) {
        // An entry without a label adds no row at all.
        if (!field.label)
            continue;
        auto* label = new QLabel(latin1(field.label), sheet);
        label->setObjectName(u"Label_" + latin1(field.edit));
        auto* edit = new QLineEdit(sheet);
        edit->setObjectName(latin1(field.edit));
        // The label's mnemonic moves focus to the field.
        label->setBuddy(edit);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        const QString value = latin1(field.value);
        // FieldExit gets the field, the value name it writes and the field's kind, all captured by
        // copy.
        onExit(edit, [this, edit, value, kind = field.kind] { FieldExit(edit, value, kind); });
        if (field.browse.name) {
            // FolderForm fields must name a folder. Other browse-folder fields may also name a new
            // file, and browse-file fields must name something that exists.
            const PathTarget target = field.kind == FieldKind::FolderForm       ? PathTarget::Folder
                                      : field.browse.mode == BrowseMode::Folder ? PathTarget::FolderOrNewFile
                                                                                : PathTarget::Existing;
            // textChanged also fires when the text is set from code, so a loaded path is marked at
            // once.
            connect(edit, &QLineEdit::textChanged, edit, [edit, target](const QString& text) {
                markMissingPath(edit, missingForPath(text, target));
            });
        }
        QPushButton* browse = nullptr;
        if (field.browse.name) {
            browse = new QPushButton(kBrowseCaption, sheet);
            browse->setObjectName(latin1(field.browse.name));
            // Two tabs have two of them: the description says which field each one fills.
            browse->setAccessibleDescription(u"Picks the " + QString(label->text()).remove(u':'));
            row->addWidget(browse);
            connect(browse, &QPushButton::clicked, this,
                    platform::guarded([this, edit, value, mode = field.browse.mode] {
                        BrowseButtonClick(edit, value, mode);
                    }));
        }
        layout->addWidget(label);
        layout->addLayout(row);
        // Hidden rows are still built and bound, so their controls stay reachable by object name.
        if (tab.detailsHidden) {
            label->hide();
            edit->hide();
            if (browse)
                browse->hide();
        }
    }

    const TabExtra& other = tab.other;
    if (other.kind == OtherKind::CheckBox) {
        auto* box = new QCheckBox(latin1(other.caption), sheet);
        box->setObjectName(latin1(other.name));
        layout->addSpacing(6);
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this,
                platform::guarded([this, box, value = latin1(other.value)] { CheckBoxClick(box, value); }));
    } else if (other.kind == OtherKind::RadioGroup) {
        QStringList items;
        for (const char* item : other.items)
            items.append(latin1(item));
        auto* group = new RadioGroup(latin1(other.caption), items, sheet);
        group->setObjectName(latin1(other.name));
        const auto buttons = group->findChildren<QRadioButton*>();
        // Buttons are named name_0, name_1 and so on, in the order findChildren returns them.
        for (int i = 0; i < buttons.size(); ++i)
            buttons.at(i)->setObjectName(latin1(other.name) + u'_' + QString::number(i));
        layout->addWidget(group);
        // The member keeps the group built last; each group is connected to the same click
        // handler.
        RadioGroupDigoraNameFormat = group;
        connect(group, &RadioGroup::itemClicked, this,
                platform::guarded(this, &TForm1::RadioGroupDigoraNameFormatClick));
    }

    // A notes box is made only when the first notes line is set; later null lines are skipped.
    if (tab.notes[0]) {
        auto* notes = new QGroupBox(kNotesCaption, sheet);
        notes->setObjectName(u"GroupBox_" + latin1(tab.prefix) + u"_notes");
        auto* memo = new QPlainTextEdit(notes);
        memo->setObjectName(u"Memo_" + latin1(tab.prefix) + u"_notes");
        QStringList lines;
        for (const char* line : tab.notes)
            if (line)
                lines.append(latin1(line));
        memo->setPlainText(lines.join(u'\n'));
        memo->setReadOnly(true);
        // Kept out of the Tab chain, since it only shows text.
        memo->setFocusPolicy(Qt::NoFocus);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Three lines tall plus 8 pixels; with a line spacing of 13 that is 47 pixels.
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 8);
        QPalette palette = memo->palette();
        // Painting the text area in the window colour makes the notes look like part of the page.
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        memo->setPalette(palette);
        auto* notesLayout = new QVBoxLayout(notes);
        notesLayout->addWidget(memo);
        layout->addSpacing(6);
        layout->addWidget(notes);
        if (tab.detailsHidden)
            notes->hide();
    }
    // Pushes every row to the top of the sheet.
    layout->addStretch(1);

    // The handler keeps a reference to the table entry, so that entry must outlive the sheet.
    onShow(sheet, [this, &tab] { SystemTabShow(tab); });
    return sheet;
}

} // namespace clienttools
