// Drives the document editor against the running services as a user would and saves what
// they see: a template chosen in the load overlay, the template after a section and a merge
// field went in, and its preview at the three widths. The template is then saved under a
// new name. Used by the demo; the settings file and services come from outside.
//   campaigns_editor_screenshots OUTPUT_FOLDER
#include "campaigns/data/datamodule.h"
#include "campaigns/editor/doceditor.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"

#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Upper bound in milliseconds for each waitFor; a condition still unmet after it makes run fail.
constexpr int kWebTimeoutMs = 60000;
const QString kTemplate = QStringLiteral("Winter newsletter (en)");

// Set by run before any lookup; control() and click() search only inside this window.
campaigns::TDocEditor* editorWindow = nullptr;

// Prints the step that failed and returns false, so a step can report and end run in one
// statement.
bool fail(const char* what) {
    std::fprintf(stderr, "editor demo: %s\n", what);
    return false;
}

template <class T> T* control(const char* name) {
    return editorWindow->findChild<T*>(QString::fromLatin1(name));
}

void click(const char* name) {
    QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
}

// Posted events are sent first so the view's layout is current before the item's rectangle is
// read. The single click selects the item, and when twice is set the double click that follows
// opens it.
void clickItem(QAbstractItemView* view, const QModelIndex& index, bool twice) {
    QCoreApplication::sendPostedEvents();
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kWebTimeoutMs);
}

// Lets the page paint what it holds before the window is grabbed.
bool shot(const QString& folder, const char* name) {
    QTest::qWait(700);
    // The screenshot's result is returned, so a failed save ends run.
    return saveScreenshot(editorWindow, folder, QString::fromLatin1(name));
}

bool run(campaigns::CampaignManager& program, const QString& folder) {
    // The editor lives on run's stack with the program's data module and main form, so
    // editorWindow is valid only while run is active.
    campaigns::TDocEditor window(*program.data, program.form.get());
    editorWindow = &window;
    window.FormCreate();
    window.show();
    // Nothing is clicked until the window is exposed and the editor page reports ready.
    if (!QTest::qWaitForWindowExposed(&window) || !waitFor([&] { return window.editor().isReady(); }))
        return fail("the editor did not come up");

    // SpeedButton2 opens the load overlay, and the template must be listed under its exact name.
    click("SpeedButton2");
    auto* list = control<QListWidget>("ListBoxLoadDoc");
    const QList<QListWidgetItem*> found = list->findItems(kTemplate, Qt::MatchExactly);
    if (found.isEmpty())
        return fail("the winter newsletter is not in the load list");
    // A single click only previews the template, which is what the first screenshot shows; the
    // double click below then loads it into the editor.
    clickItem(list, list->indexFromItem(found.first()), false);
    if (!waitFor([&] { return window.docPreview().isReady(); }) || !shot(folder, "campaigns-editor-load.png"))
        return false;
    clickItem(list, list->indexFromItem(found.first()), true);
    if (!waitFor([&] { return window.editor().isReady(); }))
        return fail("the template did not load");

    // A "1/2 Section" at the start, then the patient's name in its first cell.
    window.editor().caretToStart();
    // SpeedButton36 puts the half-width section at the caret, which caretToStart placed at the
    // beginning; its placeholder text is how the wait tells that it went in.
    click("SpeedButton36");
    if (!waitFor([&] { return window.editor().html().contains(QStringLiteral("Some text here")); }))
        return fail("the section did not go in");
    const QPoint cell = window.editor().elementCenter(QStringLiteral("td"), 0);
    // Clicking the first td and pressing Home leaves the caret at the start of that cell, so the
    // field lands right before "Some", which the next wait checks.
    QTest::mouseClick(window.editorWidget()->focusProxy(), Qt::LeftButton, {}, cell);
    QTest::keyClick(window.editorWidget()->focusProxy(), Qt::Key_Home);
    auto* tabs = control<QTabWidget>("TabControl1");
    // The merge-field tree is on the first tab, and only the first branch is searched for
    // patient_forename.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    auto* tree = control<QTreeWidget>("TreeView1");
    tree->expandAll();
    QTreeWidgetItem* field = nullptr;
    for (int i = 0; i < tree->topLevelItem(0)->childCount() && !field; ++i)
        if (tree->topLevelItem(0)->child(i)->text(0) == u"patient_forename")
            field = tree->topLevelItem(0)->child(i);
    if (!field)
        return fail("no patient_forename merge field");
    clickItem(tree, tree->indexFromItem(field), true);
    if (!waitFor([&] { return window.editor().html().contains(QStringLiteral("~patient_forename~Some")); }))
        return fail("the merge field did not go in");
    if (!shot(folder, "campaigns-editor.png"))
        return false;

    // Save As: the name typed into Edit1 is stored by Button3, and a non-empty loadedDocID
    // afterwards is the sign that the row was written.
    click("SpeedButton4");
    QTest::keyClicks(control<QLineEdit>("Edit1"), QStringLiteral("Winter newsletter (demo copy)"));
    click("Button3");
    if (window.loadedDocID.isEmpty())
        return fail("the copy was not saved");
    std::printf("saved as doc_id %s\n", qPrintable(window.loadedDocID));

    // The preview opens first, and then the widths are taken in the order desktop, tablet, mobile,
    // with one shot after each button.
    click("SpeedButton34");
    const struct {
        const char* button;
        const char* file;
    } widths[] = {{"Button6", "campaigns-editor-preview-desktop.png"},
                  {"Button8", "campaigns-editor-preview-tablet.png"},
                  {"Button7", "campaigns-editor-preview-mobile.png"}};
    if (!waitFor([&] { return window.preview().isReady(); }))
        return fail("the preview did not come up");
    for (const auto& w : widths) {
        click(w.button);
        if (!shot(folder, w.file))
            return false;
    }
    return true;
}

} // namespace

// Returns 2 for wrong arguments, 1 when start-up or any step fails, and 0 once every screenshot is
// saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(campaigns::kApplicationTitle);
    if (argc != 2) {
        std::fprintf(stderr, "usage: campaigns_editor_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The output folder is made if needed, and a null result from start-up ends the program before
    // any window opens.
    QDir().mkpath(folder);
    const auto program = campaigns::startCampaignManager();
    if (!program)
        return 1;
    return run(*program, folder) ? 0 : 1;
}
