#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace platform {

// The window a dialog belongs to, so that it opens over it: the modal dialog or active window,
// else the program's visible window. nullptr when the program shows none.
QWidget* dialogParent();

// Message boxes, input boxes and pickers. Under automation (ORIVEX_DIALOG_LOG set) every
// message and error box appends its text as one line to that file and takes its default
// button; input boxes and pickers take their answers, one per line in order, from
// ORIVEX_DIALOG_ANSWERS (no line left: cancelled).
class Dialogs {
public:
    // Overwrite and SaveAsNew read "Overwrite" and "Save as new".
    enum class Button { Ok, Cancel, Yes, No, Save, Discard, Overwrite, SaveAsNew };

    virtual ~Dialogs() = default;
    // A plain modal message with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The standard error box every event handler's guard uses.
    virtual void showError(const QString& text) = 0;
    // A question with Yes and No; the default button is the answer under automation.
    virtual Button ask(const QString& text, Button defaultButton) = 0;
    // A question answered by one of the buttons given, in that order; Escape answers Cancel.
    // Under automation the next answer line names the button ("Save", "Discard", "Cancel",
    // "Save as new");
    // without one the default is the answer. Fakes that do not script it take the default.
    virtual Button choose(const QString& /*text*/, const QList<Button>& /*buttons*/, Button defaultButton) {
        return defaultButton;
    }
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial) = 0;
    // File and folder pickers; nullopt when cancelled.
    virtual std::optional<QString> openFile(const QString& caption, const QString& startDir,
                                            const QString& filter) = 0;
    virtual std::optional<QString> chooseFolder(const QString& caption, const QString& startDir) = 0;
    // A file-open dialog that takes several files, in the order it returns them; nullopt when
    // cancelled. Under automation the answer line holds the paths separated by "|".
    virtual std::optional<QStringList> openFiles(const QString& caption, const QString& startDir,
                                                 const QString& filter) {
        const auto one = openFile(caption, startDir, filter);
        return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
    }
    // Where to save a file the user asked for; nullopt when cancelled. Fakes that do not
    // script it cancel.
    virtual std::optional<QString> saveFile(const QString& /*caption*/, const QString& /*startPath*/,
                                            const QString& /*filter*/) {
        return std::nullopt;
    }
    // One box asking for several values, each with its prompt and initial text; nullopt when
    // cancelled. The default asks for them one input box at a time.
    virtual std::optional<QStringList> inputValues(const QString& caption, const QStringList& prompts,
                                                   const QStringList& initials);
    // Chooses one item of a list (a source, a practice); nullopt when cancelled.
    virtual std::optional<int> chooseItem(const QString& caption, const QStringList& items, int current) = 0;
};

// The process-wide dialogs: automation when ORIVEX_DIALOG_LOG is set, else real Qt dialogs.
Dialogs& dialogs();
void setDialogs(std::unique_ptr<Dialogs> replacement);
std::unique_ptr<Dialogs> makeQtDialogs();
std::unique_ptr<Dialogs> makeScriptedDialogs(const QString& logPath, const QString& answersPath);

} // namespace platform
