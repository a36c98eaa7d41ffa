#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace campaigns {

// The images folder of a document that has none yet.
inline const QString kNoImagesFolder = QStringLiteral("none");

// A document as the editor keeps it in documents.doc_text.
struct StoredDocument {
    QString html;
    // The folder the text named; nullopt when it named none (plain HTML keeps the open folder).
    std::optional<QString> imagesFolder;
    // The text claimed to be Base64 but did not decode; the HTML is then the text as stored.
    bool damaged = false;
};

// "images:" folder "|b64:" and the UTF-8 of the HTML in Base64, CR LF after every 76 characters.
QString encodeStoredDocument(const QString& html, const QString& imagesFolder);
// Reads a stored text back: the folder when it names one, the HTML decoded when it is in
// Base64, otherwise the whole text as the HTML.
StoredDocument decodeStoredDocument(const QString& storedText);

// Font sizes: points picked become pixels and back, rounded to the nearest whole number with
// halves going to the even neighbour.
int pointsToPixels(double points);
int pixelsToPoints(double pixels);

// The five fixed blocks of the "Sections" tab, in button order (SpeedButton35 to SpeedButton39).
enum class SectionBlock { One, Half, Third, ThreeSevenths, Text };
QString sectionHtml(SectionBlock block);
// The editor's text at creation: the "1 Section" block with two further empty rows.
QString initialEditorHtml();
// The editor's text after "New".
inline const QString kNewDocumentHtml = QStringLiteral("<p>&nbsp;</p>");
// The doctype a new document (New, the text at creation, a Save As of either) starts with and
// keeps; a loaded document keeps its own, or none.
inline const QString kNewDocumentDoctype = QStringLiteral("<!DOCTYPE html>");
// The load overlay's preview before a document is clicked.
QString previewPlaceholderHtml();
// The editor's style sheet.
QString editorStyleSheet();
// Attributes of a table placed by "Add Table".
QString newTableAttributes();

// Statements on the documents and their merge fields.
inline const QString kMergeFieldsStatement =
    QStringLiteral("select * from document_fields order by field_id");
// One document, with the digest of its stored text as the server computes it (the column below;
// null when the text is null). A save writes only over the text it was loaded with.
QString documentStatement(const QString& docId);
inline const QString kStoredDigestColumn = QStringLiteral("doc_text_md5");
// A new row; returns its doc_id and digest.
QString insertDocumentStatement(const QString& storedText, const QString& docName);
// The text written whatever the row holds now (Overwrite); returns the new digest, no row when
// the row is gone.
QString updateDocumentStatement(const QString& storedText, const QString& docId);
// The text written only while the row's text is still the one whose digest was read (a null
// QString: a null text); returns the new digest, no row when the row changed or is gone.
QString checkedUpdateDocumentStatement(const QString& storedText, const QString& docId,
                                       const QString& loadedDigest);
// The row's digest now, to tell a changed row from a deleted one.
QString storedDigestStatement(const QString& docId);

// The load list's item for a document.
QString loadListItem(const QString& docName, const QString& docLang);
// The merge-field branch a field category goes under: 0 patient, 1 appointments, 2 practice
// and staff; nullopt for any other category.
std::optional<int> mergeFieldBranch(const QString& fieldCategory);
inline QString mergeFieldCode(const QString& fieldCode) {
    return u'~' + fieldCode + u'~';
}

// The caption after loading or saving a document.
QString editorCaption(const QString& docName);

// The question before a step discards unsaved changes; a new document has no name yet.
QString saveChangesQuestion(const QString& docName);

// Whether the editing control's answer is a whole document ("<html" ... "</html>", after a
// doctype, comments and an XML declaration, and before comments). Anything else (empty, a script's failure)
// must never overwrite a stored one.
bool isCompleteDocument(const QString& html);
// What the user reads when a save finds the stored row changed since it was loaded, with the
// choices Overwrite, Save as new and Cancel.
QString changedBySomeoneElseQuestion(const QString& docName);
// ... and when the row is gone (choices Save as new and Cancel).
QString deletedBySomeoneElseQuestion(const QString& docName);
// What the user reads when the page has not yet taken the document last set (a load, New).
inline const QString kPageNotReady =
    QStringLiteral("The editor has not finished showing the document yet, so nothing was saved. Wait a "
                   "moment and press Save again.");
// ... and when a load, New or an opened file has not reached the page (it failed there, or
// did not come within the bound).
inline const QString kDocumentNotShown =
    QStringLiteral("The editor has not shown the document, so it keeps the name and caption of the one it "
                   "shows, and Save writes nothing until the page has a document. Try again; if it keeps "
                   "failing, close and reopen the editor.");
// What the user reads when the page's renderer stopped and the page was made again.
inline const QString kEditorStopped = QStringLiteral("The editor stopped; your last saved text is kept");

// What the user reads when it is not.
inline const QString kUnreadableDocument =
    QStringLiteral("The editor did not hand over the document (its answer was empty or unreadable), so "
                   "nothing was saved and the stored document is as it was. Press Save again; if this keeps "
                   "happening, copy the text from View Source and reopen the editor.");

} // namespace campaigns
