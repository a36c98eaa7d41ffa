/*
 * Provides the process-wide Dialogs in two forms: QtDialogs opens Qt message boxes, input boxes
 * and pickers over dialogParent(), and ScriptedDialogs appends messages to a log file and takes
 * answers line by line from an answers file. dialogs() creates the instance on first use from the
 * environment, choosing the scripted form when the log variable is non-empty. setDialogs replaces
 * it at any time; after a nullptr the next dialogs() call chooses again. kChoices links each
 * Button to its Qt standard button and to the text shown on screen or matched in an answer line.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace platform {

// The modal dialog comes first so that a new dialog opens over one already open, then the active
// window, then any visible top-level window.
QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Under Wayland a window learns that it is active only when the compositor says so, which
    // may come later than the first dialog (or never, for a window opened without a click).
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // Only plain windows and dialogs qualify, so visible popups, tooltips and similar
        // top-level widgets are passed over.
        if (window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            return window;
    }
    return nullptr;
}

namespace {

QWidget* parentWindow() {
    return dialogParent();
}

// The buttons of choose() with the texts they show (and that automation answers with).
const struct {
    Dialogs::Button button;
    QMessageBox::StandardButton standard;
    const char* text;
} kChoices[] = {
    {Dialogs::Button::Ok, QMessageBox::Ok, "OK"},
    {Dialogs::Button::Cancel, QMessageBox::Cancel, "Cancel"},
    {Dialogs::Button::Yes, QMessageBox::Yes, "Yes"},
    {Dialogs::Button::No, QMessageBox::No, "No"},
    {Dialogs::Button::Save, QMessageBox::Save, "Save"},
    {Dialogs::Button::Discard, QMessageBox::Discard, "Discard"},
    // No standard button says these: they are made with their text.
    {Dialogs::Button::Overwrite, QMessageBox::NoButton, "Overwrite"},
    {Dialogs::Button::SaveAsNew, QMessageBox::NoButton, "Save as new"},
};

// A button missing from kChoices gives an empty text.
const char* textOf(Dialogs::Button button) {
    for (const auto& c : kChoices)
        if (c.button == button)
            return c.text;
    return "";
}

// NoButton tells choose() to make the button from its text instead.
QMessageBox::StandardButton standardOf(Dialogs::Button button) {
    for (const auto& c : kChoices)
        if (c.button == button)
            return c.standard;
    return QMessageBox::NoButton;
}

class QtDialogs final : public Dialogs {
public:
    void showMessage(const QString& text) override {
        QMessageBox::information(parentWindow(), QApplication::applicationDisplayName(), text);
    }
    void showError(const QString& text) override {
        QMessageBox::critical(parentWindow(), QApplication::applicationDisplayName(), text);
    }
    Button ask(const QString& text, Button defaultButton) override {
        // Only a No default makes No the default button; any other default makes it Yes.
        const auto answer = QMessageBox::question(
            parentWindow(), QApplication::applicationDisplayName(), text, QMessageBox::Yes | QMessageBox::No,
            defaultButton == Button::No ? QMessageBox::No : QMessageBox::Yes);
        // Any answer other than Yes, including closing the box, counts as No.
        return answer == QMessageBox::Yes ? Button::Yes : Button::No;
    }
    Button choose(const QString& text, const QList<Button>& buttons, Button defaultButton) override {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        QMessageBox::NoButton, parentWindow());
        // Maps each button added to the box back to the Button it stands for, since the box
        // reports only the widget clicked.
        QHash<QAbstractButton*, Button> made;
        for (Button b : buttons) {
            // Buttons without a standard button get a push button with their own text in the
            // accept role.
            QPushButton* added = standardOf(b) != QMessageBox::NoButton
                                     ? box.addButton(standardOf(b))
                                     : box.addButton(QString::fromLatin1(textOf(b)), QMessageBox::AcceptRole);
            made.insert(added, b);
            if (b == defaultButton)
                box.setDefaultButton(added);
            // Escape answers Cancel only when Cancel is among the buttons offered.
            if (b == Button::Cancel)
                box.setEscapeButton(added);
        }
        box.exec();
        // When the box returns no button found in the map, the answer is Cancel.
        return made.value(box.clickedButton(), Button::Cancel);
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override {
        bool ok = false;
        const QString text =
            QInputDialog::getText(parentWindow(), caption, prompt, QLineEdit::Normal, initial, &ok);
        // An accepted empty text is returned as an empty string; only a cancel gives nullopt.
        return ok ? std::optional<QString>(text) : std::nullopt;
    }
    std::optional<QString> openFile(const QString& caption, const QString& startDir,
                                    const QString& filter) override {
        const QString path = QFileDialog::getOpenFileName(parentWindow(), caption, startDir, filter);
        // The picker returns an empty path when cancelled, so an empty path means nullopt.
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    std::optional<QStringList> openFiles(const QString& caption, const QString& startDir,
                                         const QString& filter) override {
        const QStringList paths = QFileDialog::getOpenFileNames(parentWindow(), caption, startDir, filter);
        return paths.isEmpty() ? std::nullopt : std::optional<QStringList>(paths);
    }
    std::optional<QString> chooseFolder(const QString& caption, const QString& startDir) override {
        const QString path = QFileDialog::getExistingDirectory(parentWindow(), caption, startDir);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    std::optional<QString> saveFile(const QString& caption, const QString& startPath,
                                    const QString& filter) override {
        const QString path = QFileDialog::getSaveFileName(parentWindow(), caption, startPath, filter);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    std::optional<QStringList> inputValues(const QString& caption, const QStringList& prompts,
                                           const QStringList& initials) override {
        // Overrides the base version so that every value is asked in one form; initials.value(i)
        // gives empty text when there are fewer initials than prompts.
        QDialog box(parentWindow());
        box.setWindowTitle(caption);
        auto* form = new QFormLayout(&box);
        QList<QLineEdit*> edits;
        for (qsizetype i = 0; i < prompts.size(); ++i) {
            edits.append(new QLineEdit(initials.value(i), &box));
            form->addRow(prompts.at(i), edits.last());
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        form->addRow(buttons);
        // Cancel or closing the dialog discards every edit.
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        QStringList values;
        for (const QLineEdit* edit : edits)
            values.append(edit->text());
        return values;
    }
    std::optional<int> chooseItem(const QString& caption, const QStringList& items, int current) override {
        bool ok = false;
        // The list is not editable, so the returned text is one of the items and indexOf finds its
        // position, the first one when items repeat.
        const QString item =
            QInputDialog::getItem(parentWindow(), caption, caption, items, current, false, &ok);
        return ok ? std::optional<int>(static_cast<int>(items.indexOf(item))) : std::nullopt;
    }
};

class ScriptedDialogs final : public Dialogs {
public:
    ScriptedDialogs(QString logPath, QString answersPath)
        : logPath_(std::move(logPath)), answersPath_(std::move(answersPath)) {}

    void showMessage(const QString& text) override { log(text); }
    void showError(const QString& text) override { log(text); }
    // Consumes no answer line: a question always takes its default under automation.
    Button ask(const QString& text, Button defaultButton) override {
        log(text);
        return defaultButton;
    }
    // Consumes one answer line and compares it, case ignored, with the kChoices texts of the
    // buttons offered: "save as new" gives SaveAsNew when it is offered, while "Yes" with only
    // Save and Cancel offered gives the default.
    Button choose(const QString& text, const QList<Button>& buttons, Button defaultButton) override {
        log(text);
        const auto answer = next();
        if (!answer)
            return defaultButton;
        for (const auto& c : kChoices)
            if (buttons.contains(c.button) &&
                answer->compare(QLatin1String(c.text), Qt::CaseInsensitive) == 0)
                return c.button;
        return defaultButton;
    }
    // An empty answer line gives empty text, not a cancel.
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<QStringList> openFiles(const QString&, const QString&, const QString&) override {
        const auto answer = next();
        if (!answer)
            return std::nullopt;
        // Empty parts are dropped: "a.txt||b.txt" gives two paths, and an empty line gives an
        // empty list, not nullopt.
        return answer->split(u'|', Qt::SkipEmptyParts);
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return next(); }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<int> chooseItem(const QString&, const QStringList& items, int) override {
        const auto answer = next();
        if (!answer)
            return std::nullopt;
        // An answer names the item, or gives its position.
        const qsizetype byName = items.indexOf(*answer);
        if (byName >= 0)
            return static_cast<int>(byName);
        bool isNumber = false;
        const int index = answer->toInt(&isNumber);
        // A position outside the list, or text that is neither an item nor a number, counts as
        // cancelled.
        return isNumber && index >= 0 && index < items.size() ? std::optional<int>(index) : std::nullopt;
    }

private:
    void log(const QString& text) {
        // Opens the log anew for every message and appends; when it cannot be opened the message
        // is silently dropped.
        QFile file(logPath_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QString line = text;
        // Line breaks become spaces so each message stays one log line: "a\r\nb" is logged as "a
        // b".
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        file.write(line.toUtf8() + '\n');
    }
    std::optional<QString> next() {
        // Reads the whole answers file again on every call and takes the line at used_, so lines
        // appended while the program runs are still picked up.
        QFile file(answersPath_);
        if (answersPath_.isEmpty() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // A final newline does not make one more answer.
        const qsizetype count = lines.size() - (lines.last().isEmpty() ? 1 : 0);
        if (used_ >= count)
            return std::nullopt;
        QString answer = lines.at(used_++);
        // Drops the carriage return left by files written with CRLF line ends.
        if (answer.endsWith(u'\r'))
            answer.chop(1);
        return answer;
    }

    QString logPath_;
    QString answersPath_;
    qsizetype used_ = 0;
};

std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> instance;
    return instance;
}

} // namespace

// Asks one input box per prompt and stops at the first cancel with nullopt; under ScriptedDialogs
// each prompt takes one answer line.
std::optional<QStringList> Dialogs::inputValues(const QString& caption, const QStringList& prompts,
                                                const QStringList& initials) {
    QStringList values;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const auto value = inputText(caption, prompts.at(i), initials.value(i));
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

std::unique_ptr<Dialogs> makeQtDialogs() {
    return std::make_unique<QtDialogs>();
}

std::unique_ptr<Dialogs> makeScriptedDialogs(const QString& logPath, const QString& answersPath) {
    return std::make_unique<ScriptedDialogs>(logPath, answersPath);
}

Dialogs& dialogs() {
    // The environment is read only when no instance exists, so changing it later has no effect
    // until setDialogs clears the instance.
    auto& instance = current();
    if (!instance) {
        const QString logPath = qEnvironmentVariable("ORIVEX_DIALOG_LOG");
        instance = logPath.isEmpty()
                       ? makeQtDialogs()
                       : makeScriptedDialogs(logPath, qEnvironmentVariable("ORIVEX_DIALOG_ANSWERS"));
    }
    return *instance;
}

void setDialogs(std::unique_ptr<Dialogs> replacement) {
    // The previous instance is destroyed here, so references obtained from dialogs() before must
    // not be used after.
    current() = std::move(replacement);
}

} // namespace platform
