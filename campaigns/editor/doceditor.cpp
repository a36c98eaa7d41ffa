/*
 * Runs the document editor window, building it in stages. The constructor makes only the page, the
 * splitter and the side panel with its merge-field tree. ensureBuilt adds the tool bars, actions
 * and overlays once, and the web controls are created only when editorWidget or viewerIn is first
 * called. FormCreate fills the merge-field tree from the database. Each handler reaches the
 * document through editor(), which builds whatever is still missing, so handlers can run in any
 * order.
 */
#include "campaigns/editor/doceditor.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/editor/editoractions.h"
#include "campaigns/editor/editorwidgets.h"
#include "campaigns/editor/formatpickers.h"
#include "campaigns/main/overlay.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/guard.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace campaigns {

namespace {

const QString kCaption = QStringLiteral("Document Editor");
const QString kHtmlFilter = QStringLiteral("HTML documents (*.html *.htm);;All Files (*)");

} // namespace

// buildSidePanel must set TreeView1 before the connect below uses it. The splitter gives its extra
// width to the editor (stretch factor 1) and starts at 820 by 204 pixels, matching the 1024-pixel
// window.
TDocEditor::TDocEditor(TDataModule2& data, QWidget* owner) : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("DocEditor"));
    setWindowTitle(kCaption);
    resize(1024, 650);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("EditorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, page_);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    // The host stays empty until editorWidget first puts the HTML editor into its layout.
    editorHost_ = newHost(QStringLiteral("HtmlEditor1Host"), Splitter1);
    editorHost_->setMinimumWidth(20);
    editorHost_->setStyleSheet(QStringLiteral("#HtmlEditor1Host { background: white; }"));
    Splitter1->addWidget(editorHost_);
    Splitter1->addWidget(buildSidePanel());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({1024 - 204, 204});
    layout->addWidget(Splitter1, 1);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
            platform::guarded([this](QTreeWidgetItem* item, int) { MergeFieldDblClick(item); }));
}

// The rest of the window is made when it is first shown or used: the instance made hidden at
// start-up only reads the merge fields, and building its tool bars and overlays would cost
// the program's start more than that.
void TDocEditor::ensureBuilt() {
    // A non-null ToolBar1 means the build has already run, so every later call returns here.
    if (ToolBar1)
        return;
    // The cast holds because the constructor gave page_ a QVBoxLayout.
    buildToolBars(static_cast<QVBoxLayout*>(page_->layout()));
    buildActions();
    buildLoadOverlay();
    buildPreviewOverlay();
    buildSaveOverlay();
    buildSourceOverlay();
    buildImageManagerOverlay();
    wireHandlers();
    for (Overlay* overlay : overlays_)
        overlay->hide();
}

TDocEditor::~TDocEditor() = default;

// ensureBuilt runs before the base showEvent so the widgets exist when the window appears. The
// font list is filled again on every show.
void TDocEditor::showEvent(QShowEvent* event) {
    ensureBuilt();
    QDialog::showEvent(event);
    pickers_->fillFonts();
    // The page is made when the window is first shown, not when it is created hidden.
    platform::guard([this] { editorWidget()->setFocus(); });
}

// ensureBuilt runs first so the tool bars exist before setReadingOrder puts the document after
// them in the Tab order.
QWidget* TDocEditor::editorWidget() {
    ensureBuilt();
    if (!HtmlEditor1) {
        HtmlEditor1 = createHtmlEditor(editorHost_);
        HtmlEditor1->setAccessibleName(QStringLiteral("Document"));
        editorHost_->layout()->addWidget(HtmlEditor1);
        HtmlEditorControl& control = *htmlEditorOf(HtmlEditor1);
        control.setStyleSheet(editorStyleSheet());
        control.setDefaultParagraphTag(QStringLiteral("p"));
        control.enableSpellChecking();
        // When the page is ready, documentShown runs; it is where a document set on the page takes
        // its identity.
        control.setReadyHandler([this] { documentShown(); });
        control.setStoppedHandler(
            [this] { platform::guard([] { platform::dialogs().showMessage(kEditorStopped); }); });
        control.setHtml(kNewDocumentDoctype + initialEditorHtml());
        control.setCaretMovedHandler(
            [this](const CaretState& state) { platform::guard([&] { HtmlEditor1CaretMoved(state); }); });
        setReadingOrder();
    }
    return HtmlEditor1;
}

HtmlEditorControl& TDocEditor::editor() {
    return *htmlEditorOf(editorWidget());
}

// The view pointer is taken by reference, so the first call fills the caller's member and later
// calls reuse that same control.
HtmlViewerControl& TDocEditor::viewerIn(QWidget*& view, QWidget* host, const QString& name,
                                        const QString& accessibleName) {
    if (!view) {
        view = createHtmlViewer(host);
        view->setObjectName(name);
        view->setAccessibleName(accessibleName);
        host->layout()->addWidget(view);
    }
    return *htmlViewerOf(view);
}

HtmlViewerControl& TDocEditor::docPreview() {
    ensureBuilt();
    return viewerIn(HtPanelDocPreview, docPreviewHost_, QStringLiteral("HtPanelDocPreview"),
                    QStringLiteral("Preview of the chosen document"));
}

HtmlViewerControl& TDocEditor::imagePanel() {
    ensureBuilt();
    // The check comes before viewerIn so the blank page and the click handler are set up only
    // once.
    if (!HtPanel1) {
        HtmlViewerControl& panel =
            viewerIn(HtPanel1, imagePanelHost_, QStringLiteral("HtPanel1"), QStringLiteral("Images"));
        panel.setHtml(QStringLiteral("<p>&nbsp;</p>"));
        panel.setElementClickHandler([this](const QString& tag, const QString& src) {
            platform::guard([&] { HtPanel1ElementClick(tag, src); });
        });
    }
    return *htmlViewerOf(HtPanel1);
}

HtmlViewerControl& TDocEditor::preview() {
    ensureBuilt();
    return viewerIn(HtPanelPreview, previewHost_, QStringLiteral("HtPanelPreview"),
                    QStringLiteral("Document Preview"));
}

void TDocEditor::FormCreate() {
    // Overlays and toggles not made yet come hidden and toggling when they are.
    for (Overlay* overlay : overlays_)
        overlay->hide();
    imagesFolder = kNoImagesFolder;
    for (QAction* action : formatActions_)
        action->setCheckable(true);
    // This only focuses an editor that already exists; it does not create the web control for the
    // hidden start-up instance.
    if (HtmlEditor1)
        HtmlEditor1->setFocus();

    // Updates are switched off while items are added, and the scope guard switches them back on
    // even if the query throws.
    TreeView1->setUpdatesEnabled(false);
    const auto endUpdate = qScopeGuard([this] { TreeView1->setUpdatesEnabled(true); });
    const platform::QueryResult rows = data_.PgConnection1.query(kMergeFieldsStatement);
    // The order must match the index mergeFieldBranch returns; rows with an unknown category are
    // skipped. Each new item is tagged "MergeField" so a double click can tell it from a branch
    // head.
    QTreeWidgetItem* branches[] = {TreeViewItemPatMain, TreeViewItemApptMain, TreeViewItemPracMain};
    for (int row = 0; row < rows.rowCount(); ++row) {
        const std::optional<int> branch =
            mergeFieldBranch(rows.value(row, QStringLiteral("field_cat")).text());
        if (!branch)
            continue;
        auto* item =
            new QTreeWidgetItem(branches[*branch], {rows.value(row, QStringLiteral("field_code")).text()});
        item->setData(0, Qt::UserRole, QStringLiteral("MergeField"));
    }
}

// An edit command goes straight to the editor; anything else is a program step handled by this
// class.
void TDocEditor::runAction(const EditorAction& action) {
    if (const auto* command = std::get_if<EditCommand>(&action.does)) {
        editor().runCommand(*command);
        return;
    }
    switch (std::get<ProgramStep>(action.does)) {
    case ProgramStep::OpenFile:
        // The file replaces the document, so unsaved changes are asked about first.
        return whenChangesAreSafe([this] { openFile(); });
    case ProgramStep::SaveFile:
        return saveFile();
    case ProgramStep::AddCharacter:
        return addCharacter();
    case ProgramStep::AddLink:
        return addLink();
    }
}

// Asks for columns and rows, both defaulting to 3; a cancelled dialog does nothing. Each answer is
// trimmed first, so " 4 " gives 4, while "3x" throws a ConversionError.
void TDocEditor::SpeedButton28Click() {
    ensureBuilt();
    const auto answers = platform::dialogs().inputValues(QStringLiteral("Add Table"),
                                                         {QStringLiteral("Columns"), QStringLiteral("Rows")},
                                                         {QStringLiteral("3"), QStringLiteral("3")});
    if (!answers)
        return;
    const auto whole = [](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw platform::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    };
    const int columns = whole(answers->value(0));
    const int rows = whole(answers->value(1));
    editor().beginTableInsertion(columns, rows, newTableAttributes());
}

// Button numbers start at 35: 35 inserts the One block, 37 the Third block and 39 the Text block.
void TDocEditor::SectionButtonClick(int button) {
    ensureBuilt();
    static const SectionBlock blocks[] = {SectionBlock::One, SectionBlock::Half, SectionBlock::Third,
                                          SectionBlock::ThreeSevenths, SectionBlock::Text};
    editor().insertHtml(sectionHtml(blocks[button - 35]));
}

void TDocEditor::FontComboFontNameSelected(const QString& name) {
    ensureBuilt();
    editor().setFontName(name);
}

// Text that is not a number, such as "12pt", throws; "12" is converted from points to pixels
// before it is applied.
void TDocEditor::FontSizeComboFontSizeSelected(const QString& points) {
    ensureBuilt();
    bool ok = false;
    const double value = points.trimmed().toDouble(&ok);
    if (!ok)
        throw platform::ConversionError(
            QStringLiteral("'%1' is not a valid floating point value").arg(points));
    editor().setFontSizePx(pointsToPixels(value));
    // Back to the document after a pick; a size applied because Tab left the box lets the
    // focus go on to the next control.
    QWidget* focus = focusWidget();
    // Focus returns to the document only while it is still inside the size box.
    if (focus && (focus == pickers_->FontSizeCombo || pickers_->FontSizeCombo->isAncestorOf(focus)))
        editorWidget()->setFocus();
}

void TDocEditor::ColorComboChange() {
    ensureBuilt();
    // An index of -1 means no colour is chosen, so nothing is applied.
    if (pickers_->ColorCombo->currentIndex() >= 0)
        editor().setTextColor(pickers_->color());
}

void TDocEditor::BGColorComboChange() {
    ensureBuilt();
    if (pickers_->BGColorCombo->currentIndex() >= 0)
        editor().setBackgroundColor(pickers_->background());
}

// state.formats is read by the same index as formatActions_, so it needs at least as many entries
// as there are format buttons.
void TDocEditor::HtmlEditor1CaretMoved(const CaretState& state) {
    ensureBuilt();
    // Following the caret never writes back into the document: the pickers report no pick.
    pickers_->follow(state.style);
    for (int i = 0; i < formatActions_.size(); ++i)
        formatActions_.at(i)->setChecked(state.formats[i]);
}

void TDocEditor::MergeFieldDblClick(QTreeWidgetItem* item) {
    ensureBuilt();
    // Ignores a null item and branch heads, which carry no "MergeField" tag.
    if (!item || item->data(0, Qt::UserRole).toString() != u"MergeField")
        return;
    editor().insertText(mergeFieldCode(item->text(0)));
}

// The file's bytes are decoded as UTF-8. A file that cannot be opened throws an IoError naming the
// path and the reason.
void TDocEditor::openFile() {
    const auto path =
        platform::dialogs().openFile(QStringLiteral("Open"), platform::userDocumentsFolder(), kHtmlFilter);
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::IoError(QStringLiteral("Cannot open %1: %2").arg(*path, file.errorString()));
    // A file is not the loaded row: it opens as a new, unnamed document without an images
    // folder, so that Save asks for a name instead of writing the file over the template.
    showDocument(QString::fromUtf8(file.readAll()), Identity{{}, {}, kCaption, kNoImagesFolder, {}});
}

// The page is checked to be a complete document before anything is written. Truncate leaves no
// tail of a longer old file, and a short write counts as a failure.
void TDocEditor::saveFile() {
    const auto path =
        platform::dialogs().saveFile(QStringLiteral("Save"), platform::userDocumentsFolder(), kHtmlFilter);
    if (!path)
        return;
    const QString html = editor().completeHtml();
    if (!isCompleteDocument(html))
        throw platform::Error(kUnreadableDocument);
    const QByteArray bytes = html.toUtf8();
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw platform::IoError(QStringLiteral("Cannot write %1: %2").arg(*path, file.errorString()));
}

// A cancelled dialog or an empty answer inserts nothing.
void TDocEditor::addCharacter() {
    const auto text =
        platform::dialogs().inputText(QStringLiteral("Add Char"), QStringLiteral("Character"), {});
    if (text && !text->isEmpty())
        editor().insertText(*text);
}

void TDocEditor::addLink() {
    const auto url = platform::dialogs().inputText(QStringLiteral("Add URL"), QStringLiteral("Address"),
                                                   QStringLiteral("http://"));
    if (url && !url->isEmpty())
        editor().insertLink(*url);
}

} // namespace campaigns
