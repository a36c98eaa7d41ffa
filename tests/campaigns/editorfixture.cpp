/*
 * Drives the document editor window the way a user would, for tests built on this fixture. SetUp
 * points an environment variable at the HTML editor module. openEditor seeds merge fields and four
 * documents, starts the program, builds the editor window and waits until its page is ready. The
 * other helpers find controls by object name, click list items or elements in the page, send keys
 * to the page's focus proxy, and read rows back from the database. answer must run before the
 * dialogs it answers appear, and every helper that touches the window needs openEditor to have
 * succeeded first.
 */
#include "editorfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "platform/dialogs.h"
#include "platform/sqlliteral.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <cstdlib>

void pickFromList(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    // A missing item gives index -1; the assertion then returns from this function before the
    // popup opens.
    ASSERT_GE(index, 0) << text.toStdString();
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    // Lets the events raised by the Return key be handled before the caller checks the result.
    QCoreApplication::processEvents();
}

void EditorWindowTest::SetUp() {
    CampaignWindowTest::SetUp();
    // The final argument 1 replaces any value the environment already holds.
    setenv("ORIVEX_HTML_EDITOR_MODULE", ORIVEX_HTML_EDITOR_MODULE_PATH, 1);
}

void EditorWindowTest::TearDown() {
    // The QPointer is null once the window is gone, and deleting null does nothing. So this also
    // holds when a test destroyed the window itself, and the window goes before the base class
    // tears down the rest.
    delete window.data();
    CampaignWindowTest::TearDown();
}

void EditorWindowTest::answer(const QStringList& lines) {
    const QString path = QDir::homePath() + QStringLiteral("/answers.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate plus a trailing newline means each call replaces the earlier answers instead of
    // adding to them.
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    file.close();
    // A fresh set of scripted dialogs reads this file and logs each question into dialogLog.
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, path));
}

bool EditorWindowTest::openEditor() {
    // Without a ready database nothing is seeded and the caller gets false.
    if (!db->ready())
        return false;
    const auto insertField = [this](const char* code, const char* category) {
        db->exec(QStringLiteral("insert into document_fields (field_code, field_cat) values ('%1', '%2')")
                     .arg(QString::fromLatin1(code), QString::fromLatin1(category)));
    };
    insertField("patient_name", "p");
    insertField("internal_ref", "x");
    insertField("appt_date", "a");
    insertField("practice_name", "s");
    insertField("patient_title", "p");
    // The name and text go through sqlLiteral, since one seeded name holds an apostrophe and
    // double quotes. The language and category are placed between quotes as they are.
    const auto insertDocument = [this](int type, const QString& name, const char* lang, const char* category,
                                       const QString& text) {
        db->exec(
            QStringLiteral("insert into documents (doc_type, doc_name, doc_lang, doc_category, doc_text) "
                           "values (%1, %2, '%3', '%4', %5)")
                .arg(type)
                .arg(platform::sqlLiteral(name), QString::fromLatin1(lang), QString::fromLatin1(category),
                     platform::sqlLiteral(text)));
    };
    // The insert order fixes the ids, matching kWelcomeId (1) and kSeededDocuments (4). Only the
    // first row is stored through encodeStoredDocument.
    insertDocument(2, QStringLiteral("Welcome letter"), "en", "marketing",
                   campaigns::encodeStoredDocument(QStringLiteral("<h1>Welcome ~patient_name~</h1>"),
                                                   QStringLiteral("img_welcome")));
    insertDocument(3, QStringLiteral("Reminder SMS"), "en", "recall", QStringLiteral("See you soon"));
    insertDocument(2, QStringLiteral("O'Brien's \"Smile\" offer"), "cy", "recall",
                   QStringLiteral("<p>Plain <b>old</b> template</p>"));
    insertDocument(2, QStringLiteral("Broken"), "en", "marketing",
                   QStringLiteral("images:img_broken|b64:PHA+eDwv*cD4="));

    if (!start(1))
        return false;
    window = new campaigns::TDocEditor(*program->data, program->form.get());
    window->FormCreate();
    window->show();
    // Waits for the window to be on screen before polling the editor, whose readiness is checked
    // last.
    if (!QTest::qWaitForWindowExposed(window.data()))
        return false;
    return editorReady();
}

bool EditorWindowTest::editorReady() {
    // Polls for up to kWebTimeoutMs (60000 ms). The failure is recorded, but the result is still
    // returned so callers can stop with ASSERT.
    const bool ready = QTest::qWaitFor([this] { return window->editor().isReady(); }, kWebTimeoutMs);
    EXPECT_TRUE(ready) << "the editor's document did not come up";
    return ready;
}

void EditorWindowTest::editorClick(const char* button) {
    QTest::mouseClick(editorFind<QAbstractButton>(button), Qt::LeftButton);
}

QStringList EditorWindowTest::loadList() const {
    QStringList items;
    auto* list = editorFind<QListWidget>("ListBoxLoadDoc");
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    // The list keeps the order the server returned, which the statement leaves open.
    items.sort();
    return items;
}

void EditorWindowTest::clickListItem(const QString& item, bool twice) {
    auto* list = editorFind<QListWidget>("ListBoxLoadDoc");
    const QList<QListWidgetItem*> found = list->findItems(item, Qt::MatchExactly);
    // The item text must match exactly one row; otherwise the click target is ambiguous.
    ASSERT_EQ(found.size(), 1) << item.toStdString();
    // The overlay lays its list out when it is first shown.
    QCoreApplication::sendPostedEvents();
    list->doItemsLayout();
    // Scrolling brings the item into the viewport, so the rectangle's centre lies where the click
    // lands.
    list->scrollToItem(found.first());
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // A double click follows the single click, as a user's would, the first click having selected
    // the item.
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void EditorWindowTest::clickInDocument(const QString& tag, int index) {
    // The centre comes from the page's own layout. The click goes to the focus proxy when there is
    // one, since that is the widget that takes input.
    const QPoint at = window->editor().elementCenter(tag, index);
    QWidget* target =
        window->editorWidget()->focusProxy() ? window->editorWidget()->focusProxy() : window->editorWidget();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

QString EditorWindowTest::documentText(int docId, const char* column) {
    const platform::QueryResult rows =
        db->db().query(QStringLiteral("select * from documents where doc_id = %1").arg(docId));
    // A missing row, such as one deleted during a test, gives "<no row>" instead of an empty text,
    // so it differs from a row whose column is empty.
    return rows.rowCount() == 1 ? rows.value(0, QString::fromLatin1(column)).text()
                                : QStringLiteral("<no row>");
}

int EditorWindowTest::documentCount() {
    return static_cast<int>(
        db->db().query(QStringLiteral("select count(*) from documents")).value(0, 0).integer());
}

bool EditorWindowTest::type(const QString& text) {
    QTest::keyClicks(page(), text);
    // The whole HTML is searched, so this also succeeds at once if the text was already present.
    // It returns false after the timeout.
    return QTest::qWaitFor([&] { return window->editor().html().contains(text); }, kWebTimeoutMs);
}

void EditorWindowTest::key(int key, Qt::KeyboardModifiers modifiers) {
    // Takes an int so callers can pass any Qt::Key value without a cast.
    QTest::keyClick(page(), static_cast<Qt::Key>(key), modifiers);
}

void EditorWindowTest::load(const QString& item) {
    editorClick("SpeedButton2");
    clickListItem(item, true);
}

int EditorWindowTest::insertDocument(const QString& name, const QString& text) {
    // The type, language and category are fixed to 2, 'en' and 'marketing'.
    db->exec(QStringLiteral("insert into documents (doc_type, doc_name, doc_lang, doc_category, doc_text) "
                            "values (2, %1, 'en', 'marketing', %2)")
                 .arg(platform::sqlLiteral(name), platform::sqlLiteral(text)));
    // The largest id is the row just inserted, as long as no other connection inserts in between.
    return static_cast<int>(
        db->db().query(QStringLiteral("select max(doc_id) from documents")).value(0, 0).integer());
}
