// The document editor window with the real web engine (offscreen) on a scratch database.
#include "editorfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/main/startup.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace campaigns;

// For each section button, New gives an empty document, the button inserts its block, and the HTML
// must contain exactly that block. The four table blocks add one table each, and the Text block
// adds none.
TEST_F(EditorWindowTest, EachSectionButtonInsertsItsBlockAtTheCaret) {
    ASSERT_TRUE(openEditor());
    const struct {
        const char* button;
        SectionBlock block;
    } cases[] = {{"SpeedButton35", SectionBlock::One},
                 {"SpeedButton36", SectionBlock::Half},
                 {"SpeedButton37", SectionBlock::Third},
                 {"SpeedButton38", SectionBlock::ThreeSevenths},
                 {"SpeedButton39", SectionBlock::Text}};
    // Each New after the first discards the block inserted before.
    answer(QStringList(std::size(cases) - 1, u"Discard"_qs));
    for (const auto& c : cases) {
        editorClick("SpeedButton1"); // New: an empty paragraph, the caret at its start
        ASSERT_TRUE(editorReady());
        // The button is clicked straight after the editor is ready, so the block goes in at the
        // caret that New left at the start.
        editorClick(c.button);
        const QString html = window->editor().html();
        EXPECT_TRUE(html.contains(sectionHtml(c.block))) << c.button << ": " << html.toStdString();
        EXPECT_EQ(html.count(u"<table"), c.block == SectionBlock::Text ? 0 : 1) << html.toStdString();
    }
    // Each New after the first meets unsaved changes, so the save question is asked once per case
    // after the first, each time for an untitled document.
    EXPECT_EQ(dialogLines(), QStringList(std::size(cases) - 1, u"Save changes to Untitled?"_qs));
}

// Each entry is the document's name with its language in brackets. Names with apostrophes and
// double quotes appear exactly as stored.
TEST_F(EditorWindowTest, LoadListShowsEmailDocumentsAndHonoursTheWizardsCategory) {
    ASSERT_TRUE(openEditor());
    editorClick("SpeedButton2");
    EXPECT_TRUE(editorFind<QWidget>("RectangleLoadDocument")->isVisible());
    EXPECT_EQ(loadList(), (QStringList{u"Broken (en)"_qs, u"O'Brien's \"Smile\" offer (cy)"_qs,
                                       u"Welcome letter (en)"_qs}));
    // Button1 closes the overlay, and reopening it after the condition is set rebuilds the list
    // from the query, which now holds only the recall document.
    editorFind<QToolButton>("Button1")->click();
    // The wizard leaves a condition on the shared query; the list honours it.
    program->data->PgQueryDocs->setCondition(QStringLiteral("a.doc_category = 'recall'"));
    editorClick("SpeedButton2");
    EXPECT_EQ(loadList(), QStringList{u"O'Brien's \"Smile\" offer (cy)"_qs});
}

TEST_F(EditorWindowTest, PreviewKeepsTheOpenDocumentAndLoadTakesItsFolder) {
    ASSERT_TRUE(openEditor());
    editorClick("SpeedButton2");
    auto* list = editorFind<QListWidget>("ListBoxLoadDoc");
    // A single click previews: the open document, its folder and caption stay.
    clickListItem(u"Welcome letter (en)"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->docPreview().isReady(); }, kWebTimeoutMs));
    EXPECT_EQ(window->docPreview().html(), u"<h1>Welcome ~patient_name~</h1>");
    // A preview does not load, so imagesFolder stays "none", loadedDocID stays empty and the title
    // keeps no document name.
    EXPECT_EQ(window->imagesFolder, u"none");
    EXPECT_TRUE(window->loadedDocID.isEmpty());
    EXPECT_EQ(window->windowTitle(), u"Document Editor");

    // A double click loads: the stored text's folder and HTML, the row's id and name.
    clickListItem(u"Welcome letter (en)"_qs, true);
    ASSERT_TRUE(editorReady());
    EXPECT_TRUE(list->isHidden() || !editorFind<QWidget>("RectangleLoadDocument")->isVisible());
    EXPECT_EQ(window->editor().html(), u"<h1>Welcome ~patient_name~</h1>");
    // The load takes the folder from the stored text, while the id and title come from the list
    // row.
    EXPECT_EQ(window->imagesFolder, u"img_welcome");
    EXPECT_EQ(window->loadedDocID, QString::number(kWelcomeId));
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Welcome letter");

    // Plain HTML loads as it is and keeps the folder of the document before.
    editorClick("SpeedButton2");
    clickListItem(u"O'Brien's \"Smile\" offer (cy)"_qs, true);
    ASSERT_TRUE(editorReady());
    EXPECT_EQ(window->editor().html(), u"<p>Plain <b>old</b> template</p>");
    // The plain HTML names no folder, so imagesFolder keeps img_welcome from the document loaded
    // before.
    EXPECT_EQ(window->imagesFolder, u"img_welcome");
    EXPECT_EQ(window->windowTitle(), u"Document Editor - O'Brien's \"Smile\" offer");

    // A damaged stored text opens as the text it is, with a message.
    editorClick("SpeedButton2");
    clickListItem(u"Broken (en)"_qs, true);
    ASSERT_TRUE(editorReady());
    // The damaged text is put in the editor as the raw stored string, and exactly one message says
    // that it is damaged.
    EXPECT_EQ(window->editor().html(), u"images:img_broken|b64:PHA+eDwv*cD4=");
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).contains(u"damaged"_qs)) << dialogLines().at(0).toStdString();
}

// Save on a loaded document rewrites only that row's text. Save As adds a row under the typed
// name, and the editor then works on that new row.
TEST_F(EditorWindowTest, SaveUpdatesTheRowAndSaveAsStoresACopyWhoseIdTheEditorKeeps) {
    ASSERT_TRUE(openEditor());
    editorClick("SpeedButton2");
    clickListItem(u"Welcome letter (en)"_qs, true);
    ASSERT_TRUE(editorReady());
    // Name and language are read before the save so the test can show that Save changes only the
    // text.
    const QString before = documentText(kWelcomeId, "doc_name") + u'|' + documentText(kWelcomeId, "doc_lang");

    window->editor().setHtml(QStringLiteral("<p>Changed</p>"));
    ASSERT_TRUE(editorReady());
    editorClick("SpeedButton3"); // a named document is saved at once
    // The saved text is in the stored form, holds the editor's HTML as a whole document with a
    // body, and keeps the folder that came with the load.
    const StoredDocument saved = decodeStoredDocument(documentText(kWelcomeId, "doc_text"));
    EXPECT_TRUE(saved.html.contains(u"<body><p>Changed</p></body>"_qs)) << saved.html.toStdString();
    EXPECT_EQ(saved.imagesFolder, std::optional<QString>(u"img_welcome"_qs));
    EXPECT_EQ(documentText(kWelcomeId, "doc_name") + u'|' + documentText(kWelcomeId, "doc_lang"), before);
    // Saving a loaded document updates its row, so the count stays at the seeded number.
    EXPECT_EQ(documentCount(), kSeededDocuments);

    // Save As: a new row under the name typed, quotes and all; the first row stays as it was.
    const QString first = documentText(kWelcomeId, "doc_text");
    editorClick("SpeedButton4");
    auto* name = editorFind<QLineEdit>("Edit1");
    auto* save = editorFind<QPushButton>("Button3");
    // Button3 stays disabled until a name is typed.
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Tom's \"new\" copy"));
    EXPECT_TRUE(save->isEnabled());
    window->editor().setHtml(QStringLiteral("<p>Copy</p>"));
    ASSERT_TRUE(editorReady());
    save->click();
    EXPECT_TRUE(editorFind<QWidget>("RectangleSaveAs")->isHidden());
    EXPECT_EQ(documentCount(), kSeededDocuments + 1);
    // loadedDocID now holds the new row's id, and later Saves use it.
    const QString copyId = window->loadedDocID;
    ASSERT_FALSE(copyId.isEmpty());
    EXPECT_NE(copyId, QString::number(kWelcomeId));
    EXPECT_EQ(documentText(copyId.toInt(), "doc_name"), u"Tom's \"new\" copy");
    // The copy is stored with doc_type 2 and category marketing, joined here into one string.
    EXPECT_EQ(documentText(copyId.toInt(), "doc_type") + documentText(copyId.toInt(), "doc_category"),
              u"2marketing");
    EXPECT_EQ(documentText(kWelcomeId, "doc_text"), first);
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Tom's \"new\" copy");

    // The next Save updates the copy, not a third row.
    window->editor().setHtml(QStringLiteral("<p>Copy, again</p>"));
    ASSERT_TRUE(editorReady());
    editorClick("SpeedButton3");
    EXPECT_EQ(documentCount(), kSeededDocuments + 1);
    EXPECT_TRUE(
        decodeStoredDocument(documentText(copyId.toInt(), "doc_text")).html.contains(u"Copy, again"_qs));
    EXPECT_EQ(documentText(kWelcomeId, "doc_text"), first);

    // New after a load starts without the loaded document's images folder: a Save As stores none.
    editorClick("SpeedButton2");
    clickListItem(u"Welcome letter (en)"_qs, true);
    ASSERT_TRUE(editorReady());
    ASSERT_EQ(window->imagesFolder, u"img_welcome");
    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    // New resets imagesFolder to "none" and clears loadedDocID, so the Save As below stores none
    // rather than img_welcome.
    EXPECT_EQ(window->imagesFolder, u"none");
    EXPECT_TRUE(window->loadedDocID.isEmpty());
    editorClick("SpeedButton4");
    QTest::keyClicks(editorFind<QLineEdit>("Edit1"), QStringLiteral("Blank"));
    editorClick("Button3");
    EXPECT_EQ(decodeStoredDocument(documentText(window->loadedDocID.toInt(), "doc_text")).imagesFolder,
              std::optional<QString>(u"none"_qs));
    // No dialog opens anywhere in this test.
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

TEST_F(EditorWindowTest, ANewDocumentAsksForANameAndALostConnectionKeepsTheText) {
    ASSERT_TRUE(openEditor());
    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    window->editor().setHtml(QStringLiteral("<p>Unsaved work</p>"));
    ASSERT_TRUE(editorReady());
    editorClick("SpeedButton3");
    // Save on a document that has no row opens the Save As panel instead of writing.
    EXPECT_TRUE(editorFind<QWidget>("RectangleSaveAs")->isVisible());

    // The server drops the program's connection while the user saves.
    db->exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' "
                            "and pid <> pg_backend_pid()")
                 .arg(db->name()));
    // The server ended the program's connection before the name is typed, so the click on Button3
    // is the first database call that meets it.
    QTest::keyClicks(editorFind<QLineEdit>("Edit1"), QStringLiteral("Spring"));
    editorFind<QPushButton>("Button3")->click();
    // Exactly one message names the connection. No row is added, and the editor's text and title
    // stay as they were, so the typed work is kept.
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).contains(u"connection"_qs)) << dialogLines().at(0).toStdString();
    EXPECT_EQ(documentCount(), kSeededDocuments);
    EXPECT_EQ(window->editor().html(), u"<p>Unsaved work</p>");
    EXPECT_EQ(window->windowTitle(), u"Document Editor");

    // Once the database is back the same save goes through.
    editorFind<QPushButton>("Button3")->click();
    // The second click reuses the name still in Edit1 and adds the row, and the title then takes
    // that name.
    EXPECT_EQ(documentCount(), kSeededDocuments + 1);
    EXPECT_EQ(window->windowTitle(), u"Document Editor - Spring");
}

TEST_F(EditorWindowTest, MergeFieldsAreListedByCategoryAndInsertTheirCode) {
    ASSERT_TRUE(openEditor());
    auto* tree = editorFind<QTreeWidget>("TreeView1");
    // There is one branch per category in category order, each holding its own fields.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const auto children = [](QTreeWidgetItem* branch) -> QString {
        QStringList texts;
        for (int i = 0; i < branch->childCount(); ++i)
            texts.append(branch->child(i)->text(0));
        return branch->text(0) + u": " + texts.join(u", ");
    };
    EXPECT_EQ(children(tree->topLevelItem(0)), u"Patient Details: patient_name, patient_title");
    EXPECT_EQ(children(tree->topLevelItem(1)), u"Appointments: appt_date");
    EXPECT_EQ(children(tree->topLevelItem(2)), u"Practice & Staff: practice_name");

    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    auto* tabs = editorFind<QTabWidget>("TabControl1");
    // After New the Sections tab is current, and the merge fields sit on tab 0, which is clicked
    // next. The & is removed because it marks the shortcut key in tab text.
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()).remove(u'&'), u"Sections");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    ASSERT_TRUE(tree->isVisible());
    tree->expandAll();
    QTreeWidgetItem* field = tree->topLevelItem(0)->child(0);
    // Posted events are sent so the expanded tree's layout is current before the rectangle is
    // read. The single click selects the field and the double click inserts its code.
    QCoreApplication::sendPostedEvents();
    tree->scrollToItem(field);
    const QPoint at = tree->visualItemRect(field).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->editor().html().contains(u"~patient_name~"_qs); },
                                kWebTimeoutMs))
        << window->editor().html().toStdString();
}

// Moving the caret only shows the size under it, in points. Picking a size writes a span in pixels
// around the selection.
TEST_F(EditorWindowTest, FontSizePickerSetsPixelsAndFollowsTheCaretWithoutWritingBack) {
    ASSERT_TRUE(openEditor());
    window->editor().setHtml(QStringLiteral("<p id=\"a\">Hello</p><p style=\"font-size: 16px\">sixteen</p>"
                                            "<p style=\"font-size: 24px\">twentyfour</p>"
                                            "<p style=\"font-size: 10px\">ten</p>"));
    ASSERT_TRUE(editorReady());
    auto* size = editorFind<QComboBox>("FontSizeCombo");
    // The caret in text of each size shows its points.
    const struct {
        int paragraph;
        const char* points;
    } carets[] = {{1, "12"}, {2, "18"}, {3, "8"}};
    // Paragraph 1 is 16 px = 12 pt and paragraph 2 is 24 px = 18 pt. Paragraph 3 is 10 px = 7.5
    // pt, shown as 8 after half-to-even rounding.
    for (const auto& c : carets) {
        clickInDocument(u"p"_qs, c.paragraph);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return size->currentText() == QLatin1String(c.points); }, kWebTimeoutMs))
            << c.points << " shown as " << size->currentText().toStdString();
    }
    // Following the caret must leave the HTML as it was, so no span may appear.
    const QString untouched = window->editor().html();
    EXPECT_FALSE(untouched.contains(u"<span"_qs)) << "following the caret changed the text";

    // 12 points picked for the selected word sets 16 pixels.
    clickInDocument(u"p"_qs, 0);
    QTest::keyClick(window->editorWidget()->focusProxy(), Qt::Key_Home);
    QTest::keyClick(window->editorWidget()->focusProxy(), Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->editor().selectedText() == u"Hello"; }, kWebTimeoutMs));
    // Typing 12 and Return in the picker wraps the selected word in a span of 12 × 4/3 = 16 px.
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), QStringLiteral("12"));
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->editor().html().contains(u"<span style=\"font-size: 16px;\">Hello</span>"_qs); },
        kWebTimeoutMs))
        << window->editor().html().toStdString();
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

// Four answers in all: "x" for the first click, then 3s for the second. By the third click none is
// left, so its prompt counts as cancelled.
TEST_F(EditorWindowTest, AddTablePlacesTheTableAtTheNextClickAndRefusesANonNumberOrACancel) {
    answer({u"x"_qs, u"3"_qs, u"3"_qs, u"3"_qs});
    ASSERT_TRUE(openEditor());
    window->editor().setHtml(QStringLiteral("<p>Before</p><p>After</p>"));
    ASSERT_TRUE(editorReady());

    editorClick("SpeedButton28");
    ASSERT_EQ(dialogLines().size(), 1);
    // A non-number gives one error message and leaves the editor not waiting for a click.
    EXPECT_EQ(dialogLines().at(0), u"'x' is not a valid integer value");
    EXPECT_FALSE(window->editor().isInsertingTable());

    editorClick("SpeedButton28");
    EXPECT_TRUE(window->editor().isInsertingTable());
    // Between the prompt and the click the table is only pending, and isInsertingTable stays true.
    EXPECT_FALSE(window->editor().html().contains(u"<table"_qs)) << "the table waits for the click";
    clickInDocument(u"p"_qs, 1);
    // Three rows of three &nbsp; cells inside a bordered table with collapsed borders.
    const QString row = u"<tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>"_qs;
    const QString table = u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: "
                          u"collapse; resize: horizontal\"><tbody>"_qs +
                          row + row + row + u"</tbody></table>";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->editor().html().contains(table); }, kWebTimeoutMs))
        << window->editor().html().toStdString();
    EXPECT_FALSE(window->editor().isInsertingTable());
    EXPECT_GT(window->editor().html().indexOf(table), window->editor().html().indexOf(u"Before"))
        << "the table went where the click was";
    // Placing the table opens no dialog, so the only line is still the earlier error.
    EXPECT_EQ(dialogLines().size(), 1);

    // Cancelled (no answer left): nothing waits for a click, and a click places nothing.
    const QString placed = window->editor().html();
    editorClick("SpeedButton28");
    EXPECT_FALSE(window->editor().isInsertingTable());
    clickInDocument(u"p"_qs, 0);
    EXPECT_EQ(window->editor().html(), placed);
    EXPECT_EQ(dialogLines().size(), 1);
}

// The source view wraps the body in a full document, and the preview shows only the body's content
// at fixed sizes.
TEST_F(EditorWindowTest, SourceAndPreviewShowTheCompleteDocumentAtThreeWidths) {
    ASSERT_TRUE(openEditor());
    window->editor().setHtml(QStringLiteral("<p>Preview me</p>"));
    ASSERT_TRUE(editorReady());
    editorClick("SpeedButton33");
    EXPECT_TRUE(editorFind<QWidget>("RectangleViewSource")->isVisible());
    // The editor's content is shown inside html, head and body, as the complete document that is
    // stored.
    EXPECT_EQ(editorFind<QPlainTextEdit>("MemoDocSource")->toPlainText(),
              u"<html><head></head><body><p>Preview me</p></body></html>");
    editorFind<QToolButton>("Button4")->click();

    editorClick("SpeedButton34");
    EXPECT_TRUE(editorFind<QWidget>("RectanglePreview")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->preview().isReady(); }, kWebTimeoutMs));
    EXPECT_EQ(window->preview().html(), u"<p>Preview me</p>");
    auto* panel = editorFind<QWidget>("HtPanelPreview");
    // The panel starts at 798 px, the same as Button6. Button8 gives 600 and Button7 gives 300,
    // and the height stays 556 at every width.
    EXPECT_EQ(panel->width(), 798);
    for (const auto& [button, width] : {std::pair{"Button7", 300}, {"Button8", 600}, {"Button6", 798}}) {
        editorFind<QPushButton>(button)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() == width; }, 2000)) << button;
        EXPECT_EQ(panel->height(), 556);
    }
}

// The main window's button opens a new editor each time, modally; the one made hidden at
// start-up has read the merge fields without loading a page.
TEST_F(EditorWindowTest, DocumentEditorButtonOpensANewEditorEachTime) {
    ASSERT_TRUE(openEditor());
    // The editor made at start-up is hidden, has no HtmlEditor1 page and already lists the two
    // patient fields under the first branch.
    ASSERT_TRUE(program->docEditor);
    EXPECT_FALSE(program->docEditor->isVisible());
    EXPECT_FALSE(program->docEditor->findChild<QWidget*>(QStringLiteral("HtmlEditor1")))
        << "the hidden editor made its page";
    EXPECT_EQ(program->docEditor->findChild<QTreeWidget*>(QStringLiteral("TreeView1"))
                  ->topLevelItem(0)
                  ->childCount(),
              2);
    // The practice chosen on the main form must reach each editor that opens.
    program->form->SelectedPractice = QStringLiteral("1");
    QList<QPointer<TDocEditor>> opened;
    for (int round = 0; round < 2; ++round) {
        // Button16 opens the editor modally and the click does not return until it closes. So the
        // checks run from a zero-delay timer that fires inside the modal loop, and the editor is
        // closed there.
        QTimer::singleShot(0, program->form.get(), [&] {
            auto* editor = qobject_cast<TDocEditor*>(QApplication::activeModalWidget());
            // With no modal editor the lambda returns early, opened stays short, and the ASSERT_EQ
            // below fails.
            if (!editor)
                return;
            opened.append(editor);
            EXPECT_EQ(editor->windowTitle(), u"Document Editor");
            EXPECT_EQ(editor->SelectedPractice, u"1");
            EXPECT_EQ(editor->imagesFolder, u"none");
            EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->editor().isReady(); }, kWebTimeoutMs));
            EXPECT_TRUE(editor->editor().html().contains(u"It has a maximum width of 600px."_qs));
            editor->close();
        });
        QTest::mouseClick(program->form->findChild<QPushButton*>(QStringLiteral("Button16")), Qt::LeftButton);
    }
    ASSERT_EQ(opened.size(), 2);
    // A QPointer becomes null when its object is deleted, so both being null shows that each
    // editor was destroyed on close.
    EXPECT_TRUE(opened.at(0).isNull() && opened.at(1).isNull()) << "a closed editor is destroyed";
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}
