// The document editor's document life cycle: New, Load, Save, Save As, View Source, Preview,
// and the question asked before a step would discard unsaved changes.
#include "campaigns/editor/doceditor.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/main/overlay.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/guard.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace campaigns {

namespace {

const QString kCaption = QStringLiteral("Document Editor");
const QString kDamagedText = QStringLiteral(
    "The stored text of this document is damaged (its Base64 part does not decode), so it is shown as it "
    "is stored. Check it before saving.");

} // namespace

void TDocEditor::whenChangesAreSafe(std::function<void()> step) {
    // Without a page there is nothing the user could have changed.
    if (!HtmlEditor1 || !editor().isModified())
        return step();
    using Button = platform::Dialogs::Button;
    switch (platform::dialogs().choose(saveChangesQuestion(loadedDocName),
                                       {Button::Save, Button::Discard, Button::Cancel}, Button::Save)) {
    case Button::Discard:
        return step();
    case Button::Save:
        if (loadedDocName.isEmpty()) {
            showSaveOverlay();
            afterSave_ = std::move(step);
            return;
        }
        // A failed save stops here (its error is shown) and nothing is discarded.
        SaveDocument();
        return step();
    default:
        return;
    }
}

void TDocEditor::reject() {
    platform::guard([this] { whenChangesAreSafe([this] { QDialog::reject(); }); });
}

void TDocEditor::SpeedButton1Click() {
    ensureBuilt();
    whenChangesAreSafe([this] { newDocument(); });
}

void TDocEditor::newDocument() {
    HtmlEditorControl& control = editor();
    control.setHtml(kNewDocumentHtml);
    editorWidget()->setFocus();
    control.caretToStart();
    loadedDocID.clear();
    loadedDocName.clear();
    imagesFolder = kNoImagesFolder;
    setWindowTitle(kCaption);
}

void TDocEditor::SpeedButton2Click() {
    ensureBuilt();
    platform::Dataset& docs = *data_.PgQueryDocs;
    docs.close();
    docs.open();
    emailDocs.clear();
    ListBoxLoadDoc->clear();
    for (docs.first(); !docs.eof(); docs.next()) {
        if (docs.field(QStringLiteral("doc_type")).integer() != 2)
            continue;
        const QString name = docs.field(QStringLiteral("doc_name")).text();
        emailDocs.append({name, docs.field(QStringLiteral("doc_id")).text()});
        ListBoxLoadDoc->addItem(loadListItem(name, docs.field(QStringLiteral("doc_lang")).text()));
    }
    docs.close();
    docPreview().setHtml(previewPlaceholderHtml());
    RectangleLoadDocument->show();
    ListBoxLoadDoc->setFocus();
}

void TDocEditor::ListBoxLoadDocClick(int index) {
    ensureBuilt();
    if (index < 0 || index >= emailDocs.size())
        return;
    const platform::QueryResult rows =
        data_.PgConnection1.query(documentStatement(emailDocs.at(index).second));
    if (rows.rowCount() == 0)
        return;
    // A preview shows the document only; the open document's folder stays its own.
    docPreview().setHtml(decodeStoredDocument(rows.value(0, QStringLiteral("doc_text")).text()).html);
}

void TDocEditor::ListBoxLoadDocDblClick(int index) {
    ensureBuilt();
    if (index < 0 || index >= emailDocs.size())
        return;
    const std::pair<QString, QString> chosen = emailDocs.at(index);
    whenChangesAreSafe([this, chosen] { loadDocument(chosen.first, chosen.second); });
}

void TDocEditor::loadDocument(const QString& docName, const QString& docId) {
    const platform::QueryResult rows = data_.PgConnection1.query(documentStatement(docId));
    if (rows.rowCount() == 0)
        throw platform::Error(
            QStringLiteral("The document \"%1\" is no longer in the database.").arg(docName));
    loadedDocID = docId;
    loadedDocName = docName;
    const StoredDocument stored = decodeStoredDocument(rows.value(0, QStringLiteral("doc_text")).text());
    if (stored.imagesFolder)
        imagesFolder = *stored.imagesFolder;
    editor().setHtml(stored.html);
    setWindowTitle(editorCaption(rows.value(0, QStringLiteral("doc_name")).text()));
    RectangleLoadDocument->hide();
    if (stored.damaged)
        platform::dialogs().showMessage(kDamagedText);
}

void TDocEditor::SpeedButton3Click() {
    ensureBuilt();
    if (loadedDocName.isEmpty())
        showSaveOverlay();
    else
        SaveDocument();
}

void TDocEditor::SpeedButton4Click() {
    ensureBuilt();
    showSaveOverlay();
}

void TDocEditor::showSaveOverlay() {
    afterSave_ = nullptr;
    RectangleSaveAs->show();
    Edit1->setFocus();
}

void TDocEditor::hideSaveOverlay() {
    // Closing the name box without saving also gives up the step that waited for the save.
    afterSave_ = nullptr;
    RectangleSaveAs->hide();
}

void TDocEditor::Edit1ChangeTracking() {
    ensureBuilt();
    Button3->setEnabled(!Edit1->text().isEmpty());
}

void TDocEditor::Button3Click() {
    ensureBuilt();
    loadedDocName = Edit1->text();
    loadedDocID.clear();
    SaveDocument();
    if (auto step = std::exchange(afterSave_, nullptr))
        step();
}

void TDocEditor::SaveDocument() {
    ensureBuilt();
    // The text is taken before anything is written, so a failing statement leaves the editor
    // as it was; an answer that is not a whole document never replaces a stored one.
    const QString html = editor().completeHtml();
    if (!isCompleteDocument(html))
        throw platform::Error(kUnreadableDocument);
    const QString text = encodeStoredDocument(html, imagesFolder);
    platform::Database& db = data_.PgConnection1;
    if (loadedDocID.isEmpty()) {
        const platform::QueryResult inserted = db.query(insertDocumentStatement(text, loadedDocName));
        loadedDocID = inserted.value(0, QStringLiteral("doc_id")).text();
    } else {
        db.execute(updateDocumentStatement(text, loadedDocID));
    }
    editor().markSaved(html);
    setWindowTitle(editorCaption(loadedDocName));
    RectangleSaveAs->hide();
}

void TDocEditor::SpeedButton33Click() {
    ensureBuilt();
    MemoDocSource->setPlainText(editor().completeHtml());
    RectangleViewSource->show();
    MemoDocSource->setFocus();
}

void TDocEditor::SpeedButton34Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(798);
    preview().setHtml(editor().completeHtml());
    RectanglePreview->show();
}

void TDocEditor::Button6Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(798);
}

void TDocEditor::Button7Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(300);
}

void TDocEditor::Button8Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(600);
}

} // namespace campaigns
