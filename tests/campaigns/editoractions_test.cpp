// The document editor's action list, read row by row without a window.
#include "campaigns/editor/editoractions.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace campaigns;

// Each row gives a button number, its hint and its key sequence in text form; an empty shortcut
// column means the action's sequence must print as empty. Button numbers the table leaves out are
// not checked here.
TEST(EditorActions, EachButtonRunsItsActionWithItsHintAndShortCut) {
    const struct {
        int button;
        const char16_t* hint;
        const char* shortcut;
    } rows[] = {
        {7, u"&Copy", "Ctrl+C"},
        {5, u"Cut", "Ctrl+X"},
        {6, u"&Paste", "Ctrl+V"},
        {8, u"Paste Image", ""},
        {9, u"Undo last action", ""},
        {10, u"Redo last action", ""},
        {11, u"Bold", "Ctrl+B"},
        {12, u"Italic", "Ctrl+I"},
        {13, u"Underline", "Ctrl+U"},
        // Strikeout's Ctrl+S stays with the file save listed before it.
        {14, u"Strikeout", ""},
        {15, u"Subscript", ""},
        {16, u"Superscript", ""},
        {17, u"Left alignment", "Ctrl+L"},
        {18, u"Center alignment", "Ctrl+E"},
        {19, u"Right alignment", "Ctrl+R"},
        {20, u"", ""},
        {21, u"Ordered list", ""},
        {22, u"Unordered list", ""},
        {23, u"Increase Indent", "Ctrl+M"},
        {24, u"Decrease Indent", ""},
        {25, u"Add Char", ""},
        {26, u"Add URL", "Ctrl+K"},
        {29, u"Insert row", ""},
        {30, u"Delete row", ""},
        {31, u"Insert column", ""},
        {32, u"Delete column", ""},
    };
    for (const auto& row : rows) {
        // Counting every match, instead of stopping at the first, lets the check below fail both
        // when a button has no action (0) and when two actions share it (2).
        int found = 0;
        for (const EditorAction& action : editorActions()) {
            if (action.button != row.button)
                continue;
            ++found;
            // The streamed button number names the failing row, since several rows can fail in one
            // run.
            EXPECT_EQ(QString::fromUtf16(action.hint), QString::fromUtf16(row.hint)) << row.button;
            EXPECT_EQ(action.shortcut.toString(), QString::fromLatin1(row.shortcut)) << row.button;
        }
        EXPECT_EQ(found, 1) << "button " << row.button;
    }
    // The two without a button open and save an HTML file on disk.
    const auto step = [](const char* name) -> std::optional<ProgramStep> {
        for (const EditorAction& action : editorActions())
            if (qstrcmp(action.name, name) == 0 && action.button == 0)
                if (const auto* s = std::get_if<ProgramStep>(&action.does))
                    return *s;
        return std::nullopt;
    };
    EXPECT_EQ(step("ActionFileOpen"), ProgramStep::OpenFile);
    EXPECT_EQ(step("ActionFileSave"), ProgramStep::SaveFile);
    // Two actions on one short cut would leave both deaf to it.
    QSet<QString> shortcuts;
    // Actions without a key sequence are skipped, because many share the empty one. The first
    // repeat of any sequence fails and names the later action.
    for (const EditorAction& action : editorActions()) {
        if (action.shortcut.isEmpty())
            continue;
        EXPECT_FALSE(shortcuts.contains(action.shortcut.toString())) << action.name;
        shortcuts.insert(action.shortcut.toString());
    }
}

// Only the listed buttons are checked. Every action on such a button must hold an EditCommand
// equal to the listed one.
TEST(EditorActions, CommandsGoToTheirButtonsAndTheToolBarHoldsEveryButtonOnce) {
    const struct {
        int button;
        EditCommand command;
    } commands[] = {
        {5, EditCommand::Cut},           {6, EditCommand::Paste},        {7, EditCommand::Copy},
        {9, EditCommand::Undo},          {10, EditCommand::Redo},        {11, EditCommand::Bold},
        {14, EditCommand::Strikeout},    {20, EditCommand::Justify},     {21, EditCommand::OrderedList},
        {24, EditCommand::Outdent},      {29, EditCommand::InsertRow},   {30, EditCommand::DeleteRow},
        {31, EditCommand::InsertColumn}, {32, EditCommand::DeleteColumn}};
    for (const auto& c : commands) {
        for (const EditorAction& action : editorActions()) {
            if (action.button == c.button) {
                const auto* command = std::get_if<EditCommand>(&action.does);
                // The assertion ends the test before the dereference below when the variant holds
                // something else, such as a ProgramStep.
                ASSERT_TRUE(command) << c.button;
                EXPECT_EQ(*command, c.command) << c.button;
            }
        }
    }
    // The groups are joined in their order and must equal 1..32 exactly. This fails on a missing
    // number, a repeated one, or numbers out of order across group borders: groups {1,2},{4,3},…
    // flatten to 1,2,4,3 and fail.
    QList<int> buttons;
    for (const QList<int>& group : toolBar1Groups())
        buttons += group;
    QList<int> expected;
    for (int number = 1; number <= 32; ++number)
        expected.append(number);
    EXPECT_EQ(buttons, expected);
}
