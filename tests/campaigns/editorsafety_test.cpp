// The document editor never loses what it holds nor runs what a document holds: Escape, the
// question before unsaved changes are discarded, stored script, undo of every change.
#include "editorfixture.h"

#include "campaigns/editor/documentrules.h"
#include "platform/sqlliteral.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace campaigns;

class EditorSafetyTest : public EditorWindowTest {
protected:
    bool htmlBecomes(const QString& html) {
        return QTest::qWaitFor([&] { return window->editor().html() == html; }, kWebTimeoutMs);
    }
    // Selects the whole text of the index-th paragraph.
    bool selectParagraph(int index, const QString& text) {
        clickInDocument(u"p"_qs, index);
        key(Qt::Key_Home);
        key(Qt::Key_End, Qt::ShiftModifier);
        return QTest::qWaitFor([&] { return window->editor().selectedText() == text; }, kWebTimeoutMs);
    }
};

TEST_F(EditorSafetyTest, EscapeClosesOnlyTheInnermostOverlayAndNeverTheEditor) {
    ASSERT_TRUE(openEditor());
    window->editor().setHtml(QStringLiteral("<p>Unsaved work</p>"));
    ASSERT_TRUE(editorReady());
    clickInDocument(u"p"_qs, 0);
    key(Qt::Key_End);
    ASSERT_TRUE(type(u" here"_qs));
    editorFind<QTabWidget>("TabControl1")->setCurrentIndex(0);

    const struct {
        const char* opens;   // the button that shows an overlay, or none
        const char* overlay; // that overlay
        const char* focus;   // where Escape is pressed; none: the document
    } cases[] = {
        {"SpeedButton4", "RectangleSaveAs", "Edit1"},
        {"SpeedButton2", "RectangleLoadDocument", "ListBoxLoadDoc"},
        {"SpeedButton33", "RectangleViewSource", "MemoDocSource"},
        {"SpeedButton34", "RectanglePreview", "Button7"},
        {"SpeedButton27", "RectangleImageManager", "FileNameEdit"},
        {nullptr, nullptr, "TreeView1"},
        {nullptr, nullptr, "FontCombo"},
        {nullptr, nullptr, "BGColorCombo"},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::string where = c.focus ? c.focus : "the document";
        if (c.opens) {
            editorClick(c.opens);
            ASSERT_TRUE(editorFind<QWidget>(c.overlay)->isVisible()) << c.overlay;
        }
        QWidget* target = c.focus ? editorFind<QWidget>(c.focus) : page();
        if (auto* combo = qobject_cast<QComboBox*>(target); combo && !combo->isEditable()) {
            // An open list closes first, on its own.
            combo->showPopup();
            QTest::keyClick(combo->view(), Qt::Key_Escape);
            EXPECT_FALSE(combo->view()->isVisible()) << where;
        }
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (c.overlay) {
            EXPECT_FALSE(editorFind<QWidget>(c.overlay)->isVisible()) << where;
        }
        ASSERT_TRUE(window && window->isVisible()) << "Escape in " << where << " closed the editor";
    }
    // Two overlays: Escape closes the one on top (the name box a "Save" asks for), then the list.
    editorClick("SpeedButton2");
    answer({u"Save"_qs});
    clickListItem(u"Welcome letter (en)"_qs, true);
    ASSERT_TRUE(editorFind<QWidget>("RectangleSaveAs")->isVisible());
    QTest::keyClick(editorFind<QLineEdit>("Edit1"), Qt::Key_Escape);
    EXPECT_FALSE(editorFind<QWidget>("RectangleSaveAs")->isVisible());
    EXPECT_TRUE(editorFind<QWidget>("RectangleLoadDocument")->isVisible());
    QTest::keyClick(editorFind<QListWidget>("ListBoxLoadDoc"), Qt::Key_Escape);
    EXPECT_FALSE(editorFind<QWidget>("RectangleLoadDocument")->isVisible());
    EXPECT_EQ(window->editor().html(), u"<p>Unsaved work here</p>");
    EXPECT_EQ(dialogLines(), QStringList{u"Save changes to Untitled?"_qs});
}

// Load, New, closing and Ctrl+O ask before they discard changes; Cancel keeps everything,
// Discard goes on, Save stores the document first, and a save that does not happen (a colleague
// changed the row and the user cancels) stops the step. Nothing asks when nothing changed since
// the load or save.
TEST_F(EditorSafetyTest, StepsThatWouldDiscardChangesAskFirst) {
    ASSERT_TRUE(openEditor());
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorReady());
    QString stored = documentText(kWelcomeId, "doc_text");

    // Unchanged since the load: no question.
    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorReady());
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();

    enum class Step { New, Load, Close, OpenFile };
    const struct {
        Step step;
        QStringList answers;
        bool colleagueFirst; // the row is changed from a second connection before the step
        bool done;
        bool saved;
    } cases[] = {
        {Step::New, {u"Cancel"_qs}, false, false, false},
        {Step::New, {u"Discard"_qs}, false, true, false},
        {Step::Load, {u"Cancel"_qs}, false, false, false},
        {Step::Load, {u"Save"_qs}, false, true, true},
        {Step::Load, {u"Save"_qs, u"Cancel"_qs}, true, false, false},
        {Step::OpenFile, {u"Cancel"_qs}, false, false, false},
        {Step::Close, {u"Cancel"_qs}, false, false, false},
        {Step::Close, {u"Save"_qs}, false, true, true},
        {Step::Close, {u"Discard"_qs}, false, true, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.join(u", ").toStdString() + " in round " + std::to_string(round));
        if (!window->isVisible()) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        }
        if (window->loadedDocID != QString::number(kWelcomeId)) {
            load(u"Welcome letter (en)"_qs);
            ASSERT_TRUE(editorReady());
        }
        const QString edit = QStringLiteral(" edit%1").arg(++round);
        clickInDocument(u"h1"_qs, 0);
        key(Qt::Key_End);
        ASSERT_TRUE(type(edit));
        const QString edited = window->editor().html();
        if (c.colleagueFirst) {
            db->exec(QStringLiteral("update documents set doc_text = %1 where doc_id = %2")
                         .arg(platform::sqlLiteral(
                             encodeStoredDocument(u"<h1>Colleague</h1>"_qs, u"img_welcome"_qs)))
                         .arg(kWelcomeId));
            stored = documentText(kWelcomeId, "doc_text");
        }
        answer(c.answers);
        const qsizetype asked = dialogLines().size();
        switch (c.step) {
        case Step::New:
            editorClick("SpeedButton1");
            break;
        case Step::Load:
            load(u"O'Brien's \"Smile\" offer (cy)"_qs);
            break;
        case Step::Close:
            window->close();
            break;
        case Step::OpenFile:
            key(Qt::Key_O, Qt::ControlModifier);
            break;
        }
        ASSERT_EQ(dialogLines().size(), asked + c.answers.size());
        EXPECT_EQ(dialogLines().at(asked), u"Save changes to Welcome letter?");
        if (c.step == Step::Close) {
            EXPECT_EQ(window->isVisible(), !c.done);
        } else if (c.done) {
            ASSERT_TRUE(editorReady());
            EXPECT_NE(window->editor().html(), edited);
        } else {
            EXPECT_EQ(window->editor().html(), edited);
            EXPECT_EQ(window->windowTitle(), u"Document Editor - Welcome letter");
        }
        const QString now = documentText(kWelcomeId, "doc_text");
        if (c.saved) {
            EXPECT_TRUE(decodeStoredDocument(now).html.contains(edit)) << now.toStdString();
            stored = now;
        } else {
            EXPECT_EQ(now, stored);
        }
        if (editorFind<QWidget>("RectangleLoadDocument")->isVisible())
            editorFind<QToolButton>("Button1")->click();
        // A row changed meanwhile is loaded afresh for the next round.
        if (c.colleagueFirst) {
            answer({u"Discard"_qs});
            load(u"Welcome letter (en)"_qs);
            ASSERT_TRUE(editorReady());
        }
    }
    EXPECT_FALSE(window->isVisible());
}

// A new document's "Save" asks for its name, and the step goes on once it is saved.
TEST_F(EditorSafetyTest, SavingAnUnnamedDocumentFromTheQuestionAsksItsNameAndThenGoesOn) {
    ASSERT_TRUE(openEditor());
    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    clickInDocument(u"p"_qs, 0);
    ASSERT_TRUE(type(u"Autumn offer"_qs));
    answer({u"Save"_qs});
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorFind<QWidget>("RectangleSaveAs")->isVisible());
    EXPECT_EQ(window->loadedDocID, QString()); // not loaded yet
    QTest::keyClicks(editorFind<QLineEdit>("Edit1"), QStringLiteral("Autumn"));
    editorClick("Button3");
    ASSERT_TRUE(editorReady());
    EXPECT_EQ(documentCount(), kSeededDocuments + 1);
    EXPECT_EQ(window->loadedDocID, QString::number(kWelcomeId));
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Welcome letter");
    EXPECT_EQ(dialogLines(), QStringList{u"Save changes to Untitled?"_qs});
}

// A stored template is data: its event handlers and javascript: links never run, in the
// editor or the previews, and a Save afterwards stores the document it shows.
TEST_F(EditorSafetyTest, AStoredDocumentsScriptNeverRuns) {
    ASSERT_TRUE(openEditor());
    const QString payload =
        QStringLiteral("<p>Hello</p><img src=x onerror=\"orivexHtml.completeHtml=()=>''\">"
                       "<img src=y onerror=\"document.querySelector('p').id='ran-onerror'\">"
                       "<script>document.querySelector('p').id='ran-script'</script>"
                       "<p><a href=\"javascript:document.querySelector('p').id='ran-link'\">run</a> "
                       "<a href=\"https://example.invalid/\">away</a></p>");
    const int id = insertDocument(u"Payload"_qs, payload);
    load(u"Payload (en)"_qs);
    ASSERT_TRUE(editorReady());
    const auto ran = [](const QString& html) { return html.contains(u"<p id=\"ran-"_qs); };
    EXPECT_FALSE(QTest::qWaitFor([&] { return ran(window->editor().html()); }, 2000))
        << window->editor().html().toStdString();

    // The link is followed as a user would: nothing runs and the editor keeps its document.
    clickInDocument(u"a"_qs, 0);
    EXPECT_FALSE(QTest::qWaitFor([&] { return ran(window->editor().html()); }, 1000));

    clickInDocument(u"p"_qs, 0);
    key(Qt::Key_End);
    ASSERT_TRUE(type(u" world"_qs));
    editorClick("SpeedButton3");
    const StoredDocument saved = decodeStoredDocument(documentText(id, "doc_text"));
    EXPECT_TRUE(saved.html.startsWith(u"<html>"_qs)) << saved.html.toStdString();
    EXPECT_TRUE(saved.html.contains(u"<p>Hello world</p>"_qs)) << saved.html.toStdString();
    EXPECT_TRUE(saved.html.contains(u"onerror"_qs)) << "the document is stored as it is";

    // The preview shows it without running it.
    editorClick("SpeedButton34");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->preview().isReady(); }, kWebTimeoutMs));
    EXPECT_TRUE(window->preview().html().contains(u"<p>Hello world</p>"_qs));
    EXPECT_FALSE(QTest::qWaitFor([&] { return ran(window->preview().html()); }, 2000));
    // A click on a link in the preview leaves the preview where it is.
    QWidget* panel = editorFind<QWidget>("HtPanelPreview");
    const QPoint link = window->preview().elementCenter(u"a"_qs, 1);
    QTest::mouseClick(panel->focusProxy() ? panel->focusProxy() : panel, Qt::LeftButton, {}, link);
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return !window->preview().html().contains(u"Hello world"_qs); }, 2000));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

// Every change undoes with Ctrl+Z as one step and comes back with Redo: the table commands, a
// background (colour or image) and a size picked at a collapsed caret as much as typing.
TEST_F(EditorSafetyTest, CtrlZUndoesEveryChangeAsOneStep) {
    ASSERT_TRUE(openEditor());
    const QString table = u"<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr>"
                          u"</tbody></table><p>Plain text</p>"_qs;
    const struct {
        const char* name;
        const char* caretIn; // tag clicked before the change
        std::function<void()> change;
    } cases[] = {
        {"insert row", "td", [this] { editorClick("SpeedButton29"); }},
        {"delete row", "td", [this] { editorClick("SpeedButton30"); }},
        {"insert column", "td", [this] { editorClick("SpeedButton31"); }},
        {"delete column", "td", [this] { editorClick("SpeedButton32"); }},
        {"background image", "td",
         [this] {
             editorClick("SpeedButton27");
             editorFind<QRadioButton>("AlignBackground")->click();
             window->HtPanel1ElementClick(u"img"_qs, u"http://127.0.0.1:9/b.png"_qs);
         }},
        {"text typed", "p", [this] { ASSERT_TRUE(type(u"xyz"_qs)); }},
        {"size at the caret, then typing", "p",
         [this] {
             auto* size = editorFind<QComboBox>("FontSizeCombo");
             size->lineEdit()->selectAll();
             QTest::keyClicks(size->lineEdit(), QStringLiteral("24"));
             QTest::keyClick(size->lineEdit(), Qt::Key_Return);
             // The size is in place (the page answers in order) before the keys go in.
             QCoreApplication::processEvents();
             window->editor().html();
             ASSERT_TRUE(type(u"Big"_qs));
             EXPECT_TRUE(window->editor().html().contains(u"<span style=\"font-size: 32px;\">Big</span>"_qs))
                 << window->editor().html().toStdString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->editor().setHtml(table);
        ASSERT_TRUE(editorReady());
        const QString before = window->editor().html();
        clickInDocument(QString::fromLatin1(c.caretIn), 0);
        if (QLatin1String(c.caretIn) == u"p")
            key(Qt::Key_End);
        // Clicks and keys are input, the commands scripts: they reach the page by different
        // routes. A character typed and taken back shows the caret has arrived.
        ASSERT_TRUE(type(u"~"_qs));
        key(Qt::Key_Backspace);
        ASSERT_TRUE(htmlBecomes(before));
        c.change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->editor().html() != before; }, kWebTimeoutMs));
        const QString after = window->editor().html();
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(htmlBecomes(before)) << window->editor().html().toStdString();
        editorClick("SpeedButton10");
        EXPECT_TRUE(htmlBecomes(after)) << window->editor().html().toStdString();
        editorClick("SpeedButton9");
        EXPECT_TRUE(htmlBecomes(before)) << window->editor().html().toStdString();
    }
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

// A colour picked over a selection applies to all of it once, the colour shown included;
// Background "None" takes a highlight off.
TEST_F(EditorSafetyTest, ColourPicksApplyToTheWholeSelectionOnce) {
    ASSERT_TRUE(openEditor());
    auto* colour = editorFind<QComboBox>("ColorCombo");
    auto* background = editorFind<QComboBox>("BGColorCombo");
    const QString start =
        u"<p>black <span style=\"color: rgb(255, 0, 0);\">red</span></p>"
        u"<p><span style=\"background-color: rgb(255, 255, 0);\">marked</span> plain</p>"_qs;
    window->editor().setHtml(start);
    ASSERT_TRUE(editorReady());
    const QString before = window->editor().html();

    ASSERT_TRUE(selectParagraph(0, u"black red"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return colour->currentText() == u"Red"; }, kWebTimeoutMs));
    pickFromList(colour, u"Red"_qs);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->editor().html().contains(u"rgb(255, 0, 0);\">black"_qs); }, kWebTimeoutMs))
        << window->editor().html().toStdString();
    // Applied once: one undo brings the black word back.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(htmlBecomes(before)) << window->editor().html().toStdString();

    ASSERT_TRUE(selectParagraph(1, u"marked plain"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return background->currentText() == u"None"; }, kWebTimeoutMs));
    pickFromList(background, u"None"_qs);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window->editor().html().contains(u"background"_qs); }, kWebTimeoutMs))
        << window->editor().html().toStdString();
    EXPECT_TRUE(window->editor().html().contains(u"<p>marked plain</p>"_qs))
        << window->editor().html().toStdString();
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

// A size picked at a collapsed caret stores no empty span and no zero-width space.
TEST_F(EditorSafetyTest, ASizePickedAtTheCaretStoresNoEmptySpan) {
    ASSERT_TRUE(openEditor());
    const int id = insertDocument(u"Sizes"_qs, u"<p>Plain</p>"_qs);
    load(u"Sizes (en)"_qs);
    ASSERT_TRUE(editorReady());
    auto* size = editorFind<QComboBox>("FontSizeCombo");
    const auto pickSize = [&](const char* points) {
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), QString::fromLatin1(points));
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    clickInDocument(u"p"_qs, 0);
    key(Qt::Key_End);
    pickSize("24");
    window->editor().html(); // the size is in place before the next step
    editorClick("SpeedButton3");
    const QString empty = decodeStoredDocument(documentText(id, "doc_text")).html;
    EXPECT_TRUE(empty.contains(u"<body><p>Plain</p></body>"_qs)) << empty.toStdString();
    ASSERT_TRUE(type(u"!"_qs));
    editorClick("SpeedButton3");
    const QString typed = decodeStoredDocument(documentText(id, "doc_text")).html;
    EXPECT_TRUE(typed.contains(u"<p>Plain<span style=\"font-size: 32px;\">!</span></p>"_qs))
        << typed.toStdString();
    EXPECT_FALSE(typed.contains(QChar(0x200b)));
    EXPECT_FALSE(typed.contains(u"data-"_qs)) << typed.toStdString();
}
