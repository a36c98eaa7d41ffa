/*
 * Keeps the editor's fixed action table and the grouping of the first tool bar's buttons. Each is
 * built once as a function-local static and returned by reference, so a reference stays valid for
 * the rest of the program. Each row ties an object name, button text, hint and shortcut to a
 * SpeedButton number, and to an editing command or a program step. buildActions turns each row
 * into a QAction, indexes it by that number, and then walks toolBar1Groups to make one button per
 * number. Numbers with no row (1 to 4, 27 and 28) take their look from the window's own button
 * table instead.
 */
#include "campaigns/editor/editoractions.h"

namespace campaigns {

const QList<EditorAction>& editorActions() {
    using E = EditCommand;
    using P = ProgramStep;
    // Rows are added to the page in this order. The two rows with button 0, Open and Save, become
    // shortcut-only actions with no tool bar button. A hint written with "&" loses it when it
    // becomes a button's accessible name.
    static const QList<EditorAction> rows = {
        {"ActionFileOpen", "Open", u"", QKeySequence(Qt::CTRL | Qt::Key_O), 0, P::OpenFile},
        {"ActionFileSave", "Save", u"Save", QKeySequence(Qt::CTRL | Qt::Key_S), 0, P::SaveFile},
        {"ActionCut", "\u2702", u"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), 5, E::Cut},
        {"ActionPaste", "Paste", u"&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), 6, E::Paste},
        {"ActionCopy", "Copy", u"&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), 7, E::Copy},
        {"ActionPasteImage", "Img", u"Paste Image", {}, 8, E::Paste},
        {"ActionUndo", "\u21b6", u"Undo last action", {}, 9, E::Undo},
        {"ActionRedo", "\u21b7", u"Redo last action", {}, 10, E::Redo},
        {"ActionBold", "B", u"Bold", QKeySequence(Qt::CTRL | Qt::Key_B), 11, E::Bold},
        {"ActionItalic", "I", u"Italic", QKeySequence(Qt::CTRL | Qt::Key_I), 12, E::Italic},
        {"ActionUnderline", "U", u"Underline", QKeySequence(Qt::CTRL | Qt::Key_U), 13, E::Underline},
        {"ActionStrikeout", "S", u"Strikeout", {}, 14, E::Strikeout},
        {"ActionSubscript", "x\u2082", u"Subscript", {}, 15, E::Subscript},
        {"ActionSuperscript", "x\u00b2", u"Superscript", {}, 16, E::Superscript},
        {"ActionAlignLeft", "\u2190", u"Left alignment", QKeySequence(Qt::CTRL | Qt::Key_L), 17,
         E::AlignLeft},
        {"ActionAlignCenter", "\u2194", u"Center alignment", QKeySequence(Qt::CTRL | Qt::Key_E), 18,
         E::AlignCenter},
        {"ActionAlignRight", "\u2192", u"Right alignment", QKeySequence(Qt::CTRL | Qt::Key_R), 19,
         E::AlignRight},
        {"ActionJustify", "\u2261", u"", {}, 20, E::Justify},
        {"ActionOrderedList", "1.", u"Ordered list", {}, 21, E::OrderedList},
        {"ActionUnorderedList", "\u2022", u"Unordered list", {}, 22, E::UnorderedList},
        {"ActionIndent", "\u21e5", u"Increase Indent", QKeySequence(Qt::CTRL | Qt::Key_M), 23, E::Indent},
        {"ActionOutdent", "\u21e4", u"Decrease Indent", {}, 24, E::Outdent},
        {"ActionAddChar", "\u03a9", u"Add Char", {}, 25, P::AddCharacter},
        {"ActionAddLink", "Link", u"Add URL", QKeySequence(Qt::CTRL | Qt::Key_K), 26, P::AddLink},
        {"ActionInsertRow", "R+", u"Insert row", {}, 29, E::InsertRow},
        {"ActionDeleteRow", "R\u2212", u"Delete row", {}, 30, E::DeleteRow},
        {"ActionInsertColumn", "C+", u"Insert column", {}, 31, E::InsertColumn},
        {"ActionDeleteColumn", "C\u2212", u"Delete column", {}, 32, E::DeleteColumn},
    };
    return rows;
}

const QList<QList<int>>& toolBar1Groups() {
    // The numbers run from 1 to 32 without gaps and hold each of the window's first-bar buttons
    // once. buildActions skips the separator before the group that starts with 1. It also expects
    // buttons 11 to 20, which it makes checkable, to have rows, and its font loop relies on 11 to
    // 14 coming first.
    static const QList<QList<int>> groups = {{1, 2, 3, 4},
                                             {5, 6},
                                             {7, 8},
                                             {9, 10},
                                             {11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                                             {21, 22},
                                             {23, 24},
                                             {25, 26, 27},
                                             {28, 29, 30, 31, 32}};
    return groups;
}

} // namespace campaigns
