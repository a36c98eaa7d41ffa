#pragma once

#include "campaigns/editor/htmlcontrols.h"

#include <QKeySequence>
#include <QList>

#include <variant>

namespace campaigns {

// The program's own steps among the editor's actions.
enum class ProgramStep { OpenFile, SaveFile, AddCharacter, AddLink };

// One action of the editor's action list: its hint, short cut and button, and what it does
// (an editing command of the control, or a step of the program's).
struct EditorAction {
    const char* name; // the action's object name
    const char* text; // what its button shows
    const char16_t* hint;
    QKeySequence shortcut;
    int button; // the SpeedButton it runs; 0 for none
    std::variant<EditCommand, ProgramStep> does;
};

// The action list in order. Ctrl+S is listed for file save and strikeout alike; the first
// action in the list keeps it, so strikeout has none.
const QList<EditorAction>& editorActions();

// The first tool bar's buttons in groups, separators between them.
const QList<QList<int>>& toolBar1Groups();

} // namespace campaigns
