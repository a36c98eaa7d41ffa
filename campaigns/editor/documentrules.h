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
// The load overlay's preview before a document is clicked.
QString previewPlaceholderHtml();
// The editor's style sheet.
QString editorStyleSheet();
// Attributes of a table placed by "Add Table".
QString newTableAttributes();

// Statements on the documents and their merge fields.
inline const QString kMergeFieldsStatement =
    QStringLiteral("select * from document_fields order by field_id");
QString documentStatement(const QString& docId);
QString insertDocumentStatement(const QString& storedText, const QString& docName);
QString updateDocumentStatement(const QString& storedText, const QString& docId);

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

// Whether the editing control's answer is a whole document ("<html" ... "</html>"). Anything
// else (empty, a script's failure) must never overwrite a stored one.
bool isCompleteDocument(const QString& html);
// What the user reads when it is not.
inline const QString kUnreadableDocument =
    QStringLiteral("The editor did not hand over the document (its answer was empty or unreadable), so "
                   "nothing was saved and the stored document is as it was. Press Save again; if this keeps "
                   "happening, copy the text from View Source and reopen the editor.");

} // namespace campaigns
