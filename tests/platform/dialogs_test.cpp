/*
 * Checks the scripted dialogs and the exception guard. makeScriptedDialogs writes each message or
 * question shown to a log file, one line per dialog. It answers input requests from an answers
 * file, taking one line per request in call order. guarded and guard catch what a handler throws
 * and show it through the dialogs set with setDialogs.
 */
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/guard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A log that cannot be opened reads as no lines, and blank lines are dropped, so a test compares
// only what was written.
QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(DialogsTest, AutomationLogsMessagesAndAnswersInOrder) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("dialogs.log"));
    const QString answers = dir.filePath(QStringLiteral("answers.txt"));
    QFile file(answers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixes CRLF and LF endings. "first answer" must come back without the CR. The five lines are
    // used in order by inputText, chooseFolder, chooseItem and the first two choose calls.
    file.write("first answer\r\n/tmp/folder\nSecond practice\nDiscard\nYes\n");
    file.close();

    auto dialogs = platform::makeScriptedDialogs(log, answers);
    dialogs->showMessage(QStringLiteral("No imaging system set"));
    dialogs->showError(QStringLiteral("two\nlines"));
    // ask, like showMessage and showError, uses no answer line: inputText still gets the first
    // one.
    EXPECT_EQ(dialogs->ask(QStringLiteral("Delete?"), platform::Dialogs::Button::No),
              platform::Dialogs::Button::No);
    EXPECT_EQ(dialogs->inputText({}, {}, {}), QStringLiteral("first answer"));
    EXPECT_EQ(dialogs->chooseFolder({}, {}), QStringLiteral("/tmp/folder"));
    // The line "Second practice" is matched against the items, so the answer is its index 1 rather
    // than the default 0.
    EXPECT_EQ(
        dialogs->chooseItem({}, {QStringLiteral("First practice"), QStringLiteral("Second practice")}, 0), 1);
    // A question with buttons of its own takes the line naming one, else its default.
    using Button = platform::Dialogs::Button;
    const QString question = QStringLiteral("Save changes to Recall?");
    const QList<Button> buttons = {Button::Save, Button::Discard, Button::Cancel};
    EXPECT_EQ(dialogs->choose(question, buttons, Button::Cancel), Button::Discard);
    // The line "Yes" is still used up here, so nothing is left for openFile.
    EXPECT_EQ(dialogs->choose(question, buttons, Button::Cancel), Button::Cancel); // "Yes": not one of them
    EXPECT_EQ(dialogs->openFile({}, {}, {}), std::nullopt);                        // no line left: cancelled
    EXPECT_EQ(dialogs->choose(question, buttons, Button::Save), Button::Save); // no line left: the default
    // Only messages and questions are logged, never answers. The newline inside the error becomes
    // a space. The question appears once for each of the three choose calls.
    EXPECT_EQ(lines(log), (QStringList{QStringLiteral("No imaging system set"), QStringLiteral("two lines"),
                                       QStringLiteral("Delete?"), question, question, question}));
}

TEST(DialogsTest, GuardShowsWhatAHandlerRaises) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("dialogs.log"));
    // An empty answers path leaves the dialogs with no answers.
    platform::setDialogs(platform::makeScriptedDialogs(log, {}));
    int calls = 0;
    auto handler = platform::guarded([&calls](int value) {
        calls += value;
        throw platform::ConversionError(QStringLiteral("'maybe' is not a valid boolean value"));
    });
    // The lambda runs, and its exception is caught and shown instead of leaving handler.
    handler(2);
    // A thrown value that is not an exception object is still caught and shown as "Unknown error".
    platform::guard([] { throw 42; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lines(log), (QStringList{QStringLiteral("'maybe' is not a valid boolean value"),
                                       QStringLiteral("Unknown error")}));
    // Undoes the process-wide setting so that later tests do not use these dialogs.
    platform::setDialogs(nullptr);
}

} // namespace
