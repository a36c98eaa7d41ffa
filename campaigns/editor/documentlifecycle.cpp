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
#include <QScopeGuard>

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
        // A failed save stops here (its error is shown), as does one the user called off
        // when asked; nothing is discarded.
        switch (storeDocument()) {
        case SaveOutcome::Saved:
            return step();
        case SaveOutcome::SaveAsShown:
            afterSave_ = std::move(step);
            return;
        case SaveOutcome::NotSaved:
            return;
        }
        return;
    default:
        return;
    }
}

void TDocEditor::showDocument(const QString& html, Identity identity) {
    arriving_ = std::move(identity);
    HtmlEditorControl& control = editor();
    control.setHtml(html);
    // Usually in place at once. A page that failed keeps the identity it had; one that is slow
    // takes the new identity when the document gets there.
    if (!control.waitForReady())
        throw platform::Error(kDocumentNotShown);
}

void TDocEditor::documentShown() {
    if (!arriving_)
        return;
    Identity identity = *std::exchange(arriving_, std::nullopt);
    loadedDocID = identity.docId;
    loadedDocName = identity.docName;
    storedDigest_ = identity.storedDigest;
    if (identity.imagesFolder)
        imagesFolder = *identity.imagesFolder;
    setWindowTitle(identity.caption);
}

void TDocEditor::reject() {
    platform::guard([this] { whenChangesAreSafe([this] { QDialog::reject(); }); });
}

void TDocEditor::SpeedButton1Click() {
    ensureBuilt();
    whenChangesAreSafe([this] { newDocument(); });
}

void TDocEditor::newDocument() {
    showDocument(kNewDocumentDoctype + kNewDocumentHtml, Identity{{}, {}, kCaption, kNoImagesFolder, {}});
    editorWidget()->setFocus();
    editor().caretToStart();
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
    const StoredDocument stored = decodeStoredDocument(rows.value(0, QStringLiteral("doc_text")).text());
    const platform::Value digest = rows.value(0, kStoredDigestColumn);
    showDocument(stored.html,
                 Identity{docId, docName, editorCaption(rows.value(0, QStringLiteral("doc_name")).text()),
                          stored.imagesFolder, digest.isNull() ? QString() : digest.text()});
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
    // The name and id change only once the copy is stored: a failed save leaves the document
    // what it was.
    const QString previousName = std::exchange(loadedDocName, Edit1->text());
    const QString previousId = std::exchange(loadedDocID, QString());
    SaveOutcome outcome = SaveOutcome::NotSaved;
    {
        const auto restore = qScopeGuard([&] {
            if (outcome != SaveOutcome::Saved) {
                loadedDocName = previousName;
                loadedDocID = previousId;
            }
        });
        outcome = storeDocument();
    }
    if (auto step = std::exchange(afterSave_, nullptr))
        step();
}

void TDocEditor::SaveDocument() {
    ensureBuilt();
    storeDocument();
}

namespace {

QString digestOf(const platform::QueryResult& rows) {
    const platform::Value digest = rows.value(0, kStoredDigestColumn);
    return digest.isNull() ? QString() : digest.text();
}

} // namespace

TDocEditor::SaveOutcome TDocEditor::storeDocument() {
    // Only the document the page holds is saved, under its own id: before a load or New has
    // reached the page, nothing is.
    if (!editor().isReady() && !editor().waitForReady())
        throw platform::Error(kPageNotReady);
    // The text is taken before anything is written, so a failing statement leaves the editor
    // as it was; an answer that is not a whole document never replaces a stored one.
    const QString html = editor().completeHtml();
    if (!isCompleteDocument(html))
        throw platform::Error(kUnreadableDocument);
    const QString text = encodeStoredDocument(html, imagesFolder);
    platform::Database& db = data_.PgConnection1;
    using Button = platform::Dialogs::Button;
    if (loadedDocID.isEmpty()) {
        const platform::QueryResult inserted = db.query(insertDocumentStatement(text, loadedDocName));
        loadedDocID = inserted.value(0, QStringLiteral("doc_id")).text();
        storedDigest_ = digestOf(inserted);
    } else {
        // Written only over the text that was loaded; a colleague's save since is asked about.
        platform::QueryResult written =
            db.query(checkedUpdateDocumentStatement(text, loadedDocID, storedDigest_));
        if (written.rowCount() == 0) {
            bool gone = db.query(storedDigestStatement(loadedDocID)).rowCount() == 0;
            if (!gone) {
                switch (platform::dialogs().choose(changedBySomeoneElseQuestion(loadedDocName),
                                                   {Button::Overwrite, Button::SaveAsNew, Button::Cancel},
                                                   Button::Cancel)) {
                case Button::Overwrite:
                    written = db.query(updateDocumentStatement(text, loadedDocID));
                    gone = written.rowCount() == 0;
                    break;
                case Button::SaveAsNew:
                    showSaveOverlay();
                    return SaveOutcome::SaveAsShown;
                default:
                    return SaveOutcome::NotSaved;
                }
            }
            if (gone) {
                if (platform::dialogs().choose(deletedBySomeoneElseQuestion(loadedDocName),
                                               {Button::SaveAsNew, Button::Cancel},
                                               Button::SaveAsNew) != Button::SaveAsNew)
                    return SaveOutcome::NotSaved;
                showSaveOverlay();
                return SaveOutcome::SaveAsShown;
            }
        }
        storedDigest_ = digestOf(written);
    }
    editor().markSaved(html);
    setWindowTitle(editorCaption(loadedDocName));
    RectangleSaveAs->hide();
    return SaveOutcome::Saved;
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
