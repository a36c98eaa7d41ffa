#pragma once

#include "windowfixture.h"

#include "campaigns/editor/doceditor.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>

#include <ostream>

// Picks an item of a drop-down as a user does: the open list, the item, Return.
void pickFromList(QComboBox* combo, const QString& text);

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The document editor opened as the main window opens it, on a database with merge fields and
// a few documents, with the real HTML editor module.
class EditorWindowTest : public CampaignWindowTest {
protected:
    static constexpr int kWebTimeoutMs = 60000;
    // The seeded documents, in the order they were inserted (and so their ids).
    static constexpr int kWelcomeId = 1;
    static constexpr int kSeededDocuments = 4;

    void SetUp() override;
    void TearDown() override;

    // Answers for the input boxes, in order; before openEditor().
    void answer(const QStringList& lines);
    // Starts the program with one practice and opens an editor window, its page ready.
    bool openEditor();
    // Waits until the last document set in the editor is in place.
    bool editorReady();

    template <class T> T* editorFind(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(widget) << "no control " << name;
        return widget;
    }
    void editorClick(const char* button);
    QStringList loadList() const;
    void clickListItem(const QString& item, bool twice = false);
    // Clicks the middle of the index-th element with that tag in the editor, as a user would.
    void clickInDocument(const QString& tag, int index);

    QString documentText(int docId, const char* column);
    int documentCount();

    // The page of the editor, where keys go.
    QWidget* page() { return window->editorWidget()->focusProxy(); }
    // Types into the document at the caret and waits until the text is in.
    bool type(const QString& text);
    void key(int key, Qt::KeyboardModifiers modifiers = {});
    // Opens the load overlay and loads the item with a double click.
    void load(const QString& item);
    // A document of type 2 in English, as another program would write it; returns its id.
    int insertDocument(const QString& name, const QString& text);

    QPointer<campaigns::TDocEditor> window;
};
