// The document editor keeps what the user made and writes it only where it belongs: a row a
// colleague changed or deleted meanwhile, a file opened over a template, a page whose answers
// cannot be read or whose renderer stopped, a document that shadows the DOM's names, short cuts
// typed in a panel, and a document that points the page elsewhere.
#include "editorfixture.h"

#include "campaigns/editor/documentrules.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>

using namespace campaigns;

namespace {

QWebEnginePage* webPageOf(QWidget* view) {
    auto* web = qobject_cast<QWebEngineView*>(view);
    return web ? web->page() : nullptr;
}

} // namespace

class EditorIntegrityTest : public EditorWindowTest {
protected:
    // Runs a script in the editor's own world, where its control script lives.
    void runInControl(const QString& code) {
        webPageOf(window->editorWidget())->runJavaScript(code, QWebEngineScript::ApplicationWorld);
        window->editor().html(); // the page answers in order: the script has run
    }
    bool visible(const char* overlay) { return editorFind<QWidget>(overlay)->isVisible(); }
};

// A row changed from a second connection since it was loaded is not written over unasked; a
// row deleted meanwhile is not counted as saved. Each answer does what it says.
TEST_F(EditorIntegrityTest, ASaveOverAColleaguesChangeOrADeletedRowAsksFirst) {
    ASSERT_TRUE(openEditor());
    const QString theirs = encodeStoredDocument(u"<p>Their text</p>"_qs, u"none"_qs);
    enum class Result { Overwritten, NothingSaved, SavedAsNew };
    const struct {
        bool deleted;
        const char* answer;
        Result result;
    } cases[] = {
        {false, "Cancel", Result::NothingSaved},    {false, "Overwrite", Result::Overwritten},
        {false, "Save as new", Result::SavedAsNew}, {true, "Cancel", Result::NothingSaved},
        {true, "Save as new", Result::SavedAsNew},
    };
    int round = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("Shared %1").arg(++round);
        SCOPED_TRACE(name.toStdString() + ": " + c.answer);
        const int id = insertDocument(name, u"<p>Ours</p>"_qs);
        load(name + u" (en)");
        ASSERT_TRUE(editorReady());
        ASSERT_EQ(window->loadedDocID, QString::number(id));
        clickInDocument(u"p"_qs, 0);
        key(Qt::Key_End);
        ASSERT_TRUE(type(u" edited"_qs));

        if (c.deleted)
            db->exec(QStringLiteral("delete from documents where doc_id = %1").arg(id));
        else
            db->exec(
                QStringLiteral("update documents set doc_text = '%1' where doc_id = %2").arg(theirs).arg(id));
        const QString rowBefore = documentText(id, "doc_text");
        const int countBefore = documentCount();
        const qsizetype asked = dialogLines().size();
        answer({QString::fromLatin1(c.answer)});
        editorClick("SpeedButton3");
        ASSERT_EQ(dialogLines().size(), asked + 1);
        EXPECT_EQ(dialogLines().last(),
                  c.deleted ? deletedBySomeoneElseQuestion(name) : changedBySomeoneElseQuestion(name));

        switch (c.result) {
        case Result::Overwritten: {
            EXPECT_TRUE(decodeStoredDocument(documentText(id, "doc_text")).html.contains(u"Ours edited"_qs));
            // Their change is now the one written over: the next save goes through unasked.
            ASSERT_TRUE(type(u" again"_qs));
            editorClick("SpeedButton3");
            EXPECT_EQ(dialogLines().size(), asked + 1);
            EXPECT_TRUE(
                decodeStoredDocument(documentText(id, "doc_text")).html.contains(u"Ours edited again"_qs));
            break;
        }
        case Result::NothingSaved:
            EXPECT_EQ(documentText(id, "doc_text"), rowBefore);
            EXPECT_EQ(documentCount(), countBefore);
            EXPECT_TRUE(window->editor().isModified());
            EXPECT_EQ(window->windowTitle(), u"Document Editor - " + name);
            EXPECT_FALSE(visible("RectangleSaveAs"));
            break;
        case Result::SavedAsNew: {
            ASSERT_TRUE(visible("RectangleSaveAs"));
            editorFind<QLineEdit>("Edit1")->clear();
            QTest::keyClicks(editorFind<QLineEdit>("Edit1"), u"Mine "_qs + name);
            editorClick("Button3");
            EXPECT_EQ(documentCount(), countBefore + 1);
            EXPECT_EQ(documentText(id, "doc_text"), rowBefore);
            const int copy = window->loadedDocID.toInt();
            EXPECT_NE(copy, id);
            EXPECT_EQ(documentText(copy, "doc_name"), u"Mine "_qs + name);
            EXPECT_TRUE(
                decodeStoredDocument(documentText(copy, "doc_text")).html.contains(u"Ours edited"_qs));
            break;
        }
        }
        // The next round's load discards what is left unsaved.
        answer({u"Discard"_qs});
    }
}

// A template comes back from load, a typed word and Save with its doctype, nested tables,
// style in the body, old attributes and comments; a new document keeps the doctype it starts
// with, and one loaded without a doctype gets none.
TEST_F(EditorIntegrityTest, ATemplateKeepsItsDoctypeThroughLoadEditAndSave) {
    ASSERT_TRUE(openEditor());
    const QString strict = QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    const QString responsive =
        strict +
        u"\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
        u"content=\"text/html; charset=UTF-8\" /><title>Spring</title></head><body bgcolor=\"#f4f4f4\">"
        u"<style type=\"text/css\">@media only screen and (max-width: 600px) { .wrap { width: 100% "
        u"!important; } }</style><!-- outer wrapper --><table class=\"wrap\" width=\"600\" align=\"center\" "
        u"bgcolor=\"#ffffff\" cellpadding=\"0\" cellspacing=\"0\"><tbody><tr><td align=\"left\"><table "
        u"width=\"100%\"><tbody><tr><td><p>Dear ~patient_name~,</p></td></tr></tbody></table></td></tr>"
        u"</tbody></table><!-- end --></body></html>"_qs;
    const struct {
        const char* name;
        QString text;
        QString starts;
        QStringList kept;
    } cases[] = {
        {"Responsive",
         responsive,
         strict + u"\n<html xmlns=\"http://www.w3.org/1999/xhtml\">",
         {u"<body bgcolor=\"#f4f4f4\"><style type=\"text/css\">@media only screen"_qs,
          u"<!-- outer wrapper -->"_qs, u"align=\"center\" bgcolor=\"#ffffff\""_qs,
          u"<td align=\"left\"><table width=\"100%\">"_qs, u"<p>Dear ~patient_name~, again</p>"_qs,
          u"<!-- end -->"_qs}},
        {"Modern",
         u"<!DOCTYPE html><html lang=\"en\"><head></head><body><p>Hello</p><p><a "
         u"href=\"https://example.invalid/a%2Fb%1\">x</a></p></body></html>"_qs,
         u"<!DOCTYPE html>\n<html lang=\"en\">"_qs,
         {u"<p>Hello again</p>"_qs, u"href=\"https://example.invalid/a%2Fb%1\""_qs}},
        {"Bare", u"<p>Plain</p>"_qs, u"<html><head></head><body><p>Plain again</p>"_qs, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = insertDocument(QString::fromLatin1(c.name), encodeStoredDocument(c.text, u"none"_qs));
        load(QString::fromLatin1(c.name) + u" (en)");
        ASSERT_TRUE(editorReady());
        clickInDocument(u"p"_qs, 0);
        key(Qt::Key_End);
        ASSERT_TRUE(type(u" again"_qs));
        editorClick("SpeedButton3");
        const QString saved = decodeStoredDocument(documentText(id, "doc_text")).html;
        EXPECT_TRUE(saved.startsWith(c.starts)) << saved.toStdString();
        for (const QString& part : c.kept)
            EXPECT_TRUE(saved.contains(part)) << part.toStdString() << " in " << saved.toStdString();
        EXPECT_EQ(saved.count(u"<table"), c.text.count(u"<table"));
    }

    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    clickInDocument(u"p"_qs, 0);
    ASSERT_TRUE(type(u"Fresh"_qs));
    editorClick("SpeedButton4");
    QTest::keyClicks(editorFind<QLineEdit>("Edit1"), u"Fresh"_qs);
    editorClick("Button3");
    const QString fresh = decodeStoredDocument(documentText(window->loadedDocID.toInt(), "doc_text")).html;
    EXPECT_TRUE(fresh.startsWith(u"<!DOCTYPE html>\n<html><head></head><body><p>"_qs)) << fresh.toStdString();
    EXPECT_TRUE(fresh.contains(u"Fresh</p>"_qs)) << fresh.toStdString();
}

// Ctrl+O asks before it discards, and the file opens as a new, unnamed document: Save then asks
// for a name instead of writing the file over the loaded template.
TEST_F(EditorIntegrityTest, CtrlOAsksFirstAndOpensTheFileAsAnUnnamedDocument) {
    ASSERT_TRUE(openEditor());
    const QString path = QDir::homePath() + u"/offer.html";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html><html><body><p>From a file</p></body></html>");
    file.close();
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorReady());
    const QString stored = documentText(kWelcomeId, "doc_text");
    clickInDocument(u"h1"_qs, 0);
    key(Qt::Key_End);
    ASSERT_TRUE(type(u" edited"_qs));

    answer({u"Cancel"_qs});
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogLines(), QStringList{u"Save changes to Welcome letter?"_qs});
    EXPECT_EQ(window->editor().html(), u"<h1>Welcome ~patient_name~ edited</h1>");

    answer({u"Discard"_qs, path});
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->editor().html() == u"<p>From a file</p>"; }, kWebTimeoutMs))
        << window->editor().html().toStdString();
    EXPECT_EQ(dialogLines().size(), 2);
    EXPECT_TRUE(window->loadedDocID.isEmpty());
    EXPECT_TRUE(window->loadedDocName.isEmpty());
    EXPECT_EQ(window->imagesFolder, u"none");
    EXPECT_EQ(window->windowTitle(), u"Document Editor");

    editorClick("SpeedButton3");
    EXPECT_TRUE(visible("RectangleSaveAs"));
    EXPECT_EQ(documentText(kWelcomeId, "doc_text"), stored);
}

// Under a panel only the panel's keys work: Ctrl+S, Ctrl+O and Ctrl+B typed in the name box or
// the source neither save to a file, open one, nor bold the document behind.
TEST_F(EditorIntegrityTest, ShortCutsTypedInAPanelNeverReachTheDocumentBehind) {
    ASSERT_TRUE(openEditor());
    const QString saveTo = QDir::homePath() + u"/leaked.html";
    answer({saveTo, saveTo, saveTo, saveTo});
    window->editor().setHtml(u"<p>Keep me plain</p>"_qs);
    ASSERT_TRUE(editorReady());
    clickInDocument(u"p"_qs, 0);
    key(Qt::Key_Home);
    key(Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->editor().selectedText() == u"Keep me plain"; }, kWebTimeoutMs));

    const struct {
        const char* opens;
        const char* focus;
    } panels[] = {{"SpeedButton4", "Edit1"}, {"SpeedButton33", "MemoDocSource"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.focus);
        editorClick(p.opens);
        QWidget* target = editorFind<QWidget>(p.focus);
        target->setFocus();
        for (const Qt::Key k : {Qt::Key_S, Qt::Key_O, Qt::Key_B})
            QTest::keyClick(target, k, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    EXPECT_FALSE(QFile::exists(saveTo));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
    EXPECT_EQ(window->editor().html(), u"<p>Keep me plain</p>");

    // In the document the same keys act.
    page()->setFocus();
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->editor().html() != u"<p>Keep me plain</p>"; }, kWebTimeoutMs));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(saveTo));
}

// A renderer that stops is told and the page comes back with the last text saved; answers the
// page cannot give count as changes, and Save refuses a text that is not a whole document.
TEST_F(EditorIntegrityTest, AStoppedRendererOrAnUnreadableAnswerNeverDiscardsText) {
    ASSERT_TRUE(openEditor());
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorReady());
    clickInDocument(u"h1"_qs, 0);
    key(Qt::Key_End);
    ASSERT_TRUE(type(u" saved"_qs));
    editorClick("SpeedButton3");
    ASSERT_TRUE(type(u" typed since"_qs));

    const qint64 renderer = webPageOf(window->editorWidget())->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogLines().contains(kEditorStopped); }, kWebTimeoutMs))
        << dialogLines().join(u'\n').toStdString();
    ASSERT_TRUE(editorReady());
    EXPECT_EQ(window->editor().html(), u"<h1>Welcome ~patient_name~ saved</h1>");
    EXPECT_EQ(window->loadedDocID, QString::number(kWelcomeId));
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Welcome letter");
    EXPECT_FALSE(window->editor().isModified());

    // The page's answers broken: "changed?" fails closed and Save stores nothing.
    const QString stored = documentText(kWelcomeId, "doc_text");
    runInControl(u"orivexHtml.isModified = () => { throw new Error('broken'); };"
                 u"orivexHtml.completeHtml = () => undefined;"_qs);
    answer({u"Cancel"_qs});
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogLines().last(), u"Save changes to Welcome letter?");
    editorClick("SpeedButton3");
    EXPECT_EQ(dialogLines().last(), kUnreadableDocument);
    EXPECT_EQ(documentText(kWelcomeId, "doc_text"), stored);
}

// Names a document gives its elements do not shadow what the editor reads: the document is
// edited, asked about and saved whole.
TEST_F(EditorIntegrityTest, ADocumentShadowingDomNamesIsEditedAndSavedWhole) {
    ASSERT_TRUE(openEditor());
    const int id = insertDocument(
        u"Shadows"_qs, u"<img name=\"documentElement\"><img name=\"execCommand\"><img name=\"activeElement\">"
                       u"<img name=\"querySelectorAll\"><form name=\"body\"><input name=\"parentNode\">"
                       u"<input name=\"tagName\"><p>In the form</p></form><p>Text</p>"_qs);
    load(u"Shadows (en)"_qs);
    ASSERT_TRUE(editorReady());
    for (const auto& [paragraph, word] : {std::pair{0, " here"}, {1, " typed"}}) {
        clickInDocument(u"p"_qs, paragraph);
        key(Qt::Key_End);
        ASSERT_TRUE(type(QString::fromLatin1(word)));
    }
    answer({u"Cancel"_qs});
    window->close();
    EXPECT_EQ(dialogLines(), QStringList{u"Save changes to Shadows?"_qs});

    editorClick("SpeedButton33");
    const QString source = editorFind<QPlainTextEdit>("MemoDocSource")->toPlainText();
    EXPECT_TRUE(source.startsWith(u"<html><head></head><body><img name=\"documentElement\">"_qs))
        << source.toStdString();
    editorFind<QToolButton>("Button4")->click();
    editorClick("SpeedButton3");
    const QString saved = decodeStoredDocument(documentText(id, "doc_text")).html;
    EXPECT_EQ(saved, source);
    for (const char* part : {"<p>In the form here</p>", "<p>Text typed</p>", "<input name=\"tagName\">"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(part))) << part << " in " << saved.toStdString();
}

// A refresh, a form or an image map's link in a document takes neither the editor nor its
// preview anywhere: the server it names hears nothing and the page keeps the document.
TEST_F(EditorIntegrityTest, NeitherTheEditorNorItsPreviewGoesWhereADocumentPoints) {
    ASSERT_TRUE(openEditor());
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));
    const QString there = QStringLiteral("http://127.0.0.1:%1/").arg(elsewhere.serverPort());
    const struct {
        const char* name;
        QString html;
        const char* click; // the element clicked; none: nothing is
    } cases[] = {
        {"meta refresh",
         u"<meta http-equiv=\"refresh\" content=\"0; url="_qs + there + u"refresh\"><p>Stay</p>", nullptr},
        {"form submit",
         u"<form action=\""_qs + there + u"form\"><input type=\"submit\" value=\"Go\"></form><p>Stay</p>",
         "input"},
        {"area link",
         u"<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\" "
         u"usemap=\"#m\" width=\"80\" height=\"80\"><map name=\"m\"><area shape=\"rect\" "
         u"coords=\"0,0,80,80\" "
         u"href=\""_qs +
             there + u"area\"></map><p>Stay</p>",
         "img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->editor().setHtml(c.html);
        ASSERT_TRUE(editorReady());
        if (c.click)
            clickInDocument(QString::fromLatin1(c.click), 0);
        EXPECT_FALSE(QTest::qWaitFor(
            [&] {
                return elsewhere.hasPendingConnections() || !window->editor().html().contains(u"Stay"_qs);
            },
            2000));

        editorClick("SpeedButton34");
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->preview().isReady(); }, kWebTimeoutMs));
        if (c.click) {
            QWidget* panel = editorFind<QWidget>("HtPanelPreview");
            QTest::mouseClick(panel->focusProxy() ? panel->focusProxy() : panel, Qt::LeftButton, {},
                              window->preview().elementCenter(QString::fromLatin1(c.click), 0));
        }
        EXPECT_FALSE(QTest::qWaitFor(
            [&] {
                return elsewhere.hasPendingConnections() || !window->preview().html().contains(u"Stay"_qs);
            },
            2000));
        editorFind<QToolButton>("Button5")->click();
    }
}

// A load the page does not take changes nothing the editor says of its document, and Save
// writes nothing until the page has a document: the text on screen is never stored under the
// row that was being loaded.
TEST_F(EditorIntegrityTest, ALoadThePageDoesNotTakeRenamesNothing) {
    ASSERT_TRUE(openEditor());
    load(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(editorReady());
    const int other = insertDocument(u"Other"_qs, u"<p>Other text</p>"_qs);
    const QString welcome = documentText(kWelcomeId, "doc_text");
    runInControl(u"orivexHtml.setDocument = () => { throw new Error('refused'); };"_qs);
    load(u"Other (en)"_qs);
    ASSERT_FALSE(dialogLines().isEmpty());
    EXPECT_EQ(dialogLines().last(), kDocumentNotShown);
    EXPECT_EQ(window->loadedDocID, QString::number(kWelcomeId));
    EXPECT_EQ(window->loadedDocName, u"Welcome letter");
    EXPECT_EQ(window->imagesFolder, u"img_welcome");
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Welcome letter");
    EXPECT_EQ(window->editor().html(), u"<h1>Welcome ~patient_name~</h1>");

    editorFind<QToolButton>("Button1")->click();
    editorClick("SpeedButton3");
    EXPECT_EQ(dialogLines().last(), kPageNotReady);
    EXPECT_EQ(documentText(kWelcomeId, "doc_text"), welcome);
    EXPECT_EQ(documentText(other, "doc_text"), u"<p>Other text</p>");
}
