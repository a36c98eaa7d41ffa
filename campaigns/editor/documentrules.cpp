/*
 * Turns the editor's HTML into the text kept in documents.doc_text and back, builds the fixed HTML
 * blocks the editor inserts, and writes the SQL text for reading and writing document rows.
 * encodeStoredDocument and decodeStoredDocument are a pair: the first writes the images prefix,
 * the folder, a bar and the Base64 of the UTF-8 HTML, and the second splits on the bar and gives
 * back the raw text whenever a part is missing or will not decode. The statement builders work
 * together around the md5 digest of doc_text. A load reads the digest, a checked update writes
 * only while it still matches, and storedDigestStatement then tells a changed row from a deleted
 * one. The other functions build captions, questions and HTML fragments and keep no state.
 */
#include "campaigns/editor/documentrules.h"

#include "platform/sqlliteral.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace campaigns {

namespace {

const QString kImagesPrefix = QStringLiteral("images:");
const QString kBase64Prefix = QStringLiteral("b64:");
// The decoder removes CR and LF before decoding, so it reads text back whatever line length was
// used to write it.
constexpr int kBase64LineLength = 76;

const QString kTableStart = QStringLiteral(
    "<table border=\"0\" style=\"border-collapse: collapse; border: 0; max-width: 600px !important;"
    "margin-left: auto; margin-right: auto;\"><tbody><tr>");
const QString kTableEnd = QStringLiteral("</tr></tbody></table>");
const QString kOneSectionText =
    QStringLiteral("This is where you can type text and it should fit to the middle of the page on any "
                   "screen layout. It has a maximum width of 600px.");
const QString kCellText = QStringLiteral("Some text here");

// A cell whose CSS width is the given string. For example, cell("50%", t) gives <td style="width:
// 50%;">t</td>. The text goes in as HTML and is not escaped.
QString cell(const QString& width, const QString& text) {
    return QStringLiteral("<td style=\"width: ") + width + QStringLiteral(";\">") + text +
           QStringLiteral("</td>");
}

// The number of widths sets the number of cells, so {"50%", "50%"} gives a one-row table with two
// cells of the same text.
QString row(const QStringList& widths, const QString& text) {
    QString cells;
    for (const QString& width : widths)
        cells += cell(width, text);
    return kTableStart + cells + kTableEnd;
}

} // namespace

QString encodeStoredDocument(const QString& html, const QString& imagesFolder) {
    const QByteArray base64 = html.toUtf8().toBase64();
    QByteArray lines;
    // This leaves room for the CR LF pairs. For 200 Base64 characters it reserves 200 / 76 = 2
    // pairs, which is exactly what the loop writes: lines start at 0, 76 and 152.
    lines.reserve(base64.size() + base64.size() / kBase64LineLength * 2);
    for (qsizetype at = 0; at < base64.size(); at += kBase64LineLength) {
        // The break goes before every line except the first, so the text never ends in CR LF. For
        // example, 160 characters become 76, CR LF, 76, CR LF, 8.
        if (at > 0)
            lines += "\r\n";
        lines += base64.mid(at, kBase64LineLength);
    }
    // Base64 is pure ASCII, so the Latin-1 conversion keeps it byte for byte. An empty folder
    // still gives the images prefix followed directly by the bar.
    return kImagesPrefix + imagesFolder + QStringLiteral("|") + kBase64Prefix + QString::fromLatin1(lines);
}

StoredDocument decodeStoredDocument(const QString& storedText) {
    StoredDocument result;
    // Every early return below hands back the text as stored, because the result starts out
    // holding it.
    result.html = storedText;
    // Base64 never contains a bar. So for text from encodeStoredDocument, part 0 is the prefix and
    // folder and part 1 is the Base64. split always gives at least one part, even for an empty
    // text, so first() is defined.
    const QStringList parts = storedText.split(u'|');
    if (parts.first().startsWith(kImagesPrefix))
        result.imagesFolder = parts.first().mid(kImagesPrefix.size());
    // Plain HTML, or a folder with no Base64 part, keeps the whole stored text as the HTML. It is
    // not marked damaged.
    if (parts.size() < 2 || !parts.at(1).startsWith(kBase64Prefix))
        return result;
    QByteArray encoded = parts.at(1).mid(kBase64Prefix.size()).toLatin1();
    // The encoder's line breaks must go before decoding, because decoding is told to abort on any
    // character outside the alphabet.
    encoded.replace("\r", "").replace("\n", "");
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        result.damaged = true;
        return result;
    }
    // The decoder is stateless and hasError is checked afterwards. This turns invalid UTF-8 into a
    // damaged result instead of replacement characters in the HTML.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString html = utf8(*decoded);
    if (utf8.hasError()) {
        result.damaged = true;
        return result;
    }
    result.html = html;
    return result;
}

// std::nearbyint rounds in the default mode, to nearest with halves to even.
int pointsToPixels(double points) {
    // The ratio is 96 pixels per inch over 72 points per inch. So 12 pt gives 16 px, 7.5 pt gives
    // exactly 10 px, and 10.5 pt gives 14 px.
    return static_cast<int>(std::nearbyint(points * 96.0 / 72.0));
}

int pixelsToPoints(double pixels) {
    // This is the inverse ratio. 16 px gives 12 pt, and 15 px gives 11.25, which becomes 11. 14 px
    // gives 10.5, which goes to the even neighbour, 10.
    return static_cast<int>(std::nearbyint(pixels * 72.0 / 96.0));
}

QString sectionHtml(SectionBlock block) {
    switch (block) {
    case SectionBlock::One:
        // The One block shares its table start and end with row but writes its own full-width
        // cell, whose text differs from kCellText.
        return kTableStart + cell(QStringLiteral("100%"), kOneSectionText) + kTableEnd;
    case SectionBlock::Half:
        return row({QStringLiteral("50%"), QStringLiteral("50%")}, kCellText);
    case SectionBlock::Third:
        return row({QStringLiteral("33%"), QStringLiteral("33%"), QStringLiteral("33%")}, kCellText);
    case SectionBlock::ThreeSevenths:
        return row({QStringLiteral("30%"), QStringLiteral("70%")}, kCellText);
    case SectionBlock::Text:
        return QStringLiteral("<div style=\"width: 100%; max-width: 600px; margin-left: auto; margin-right: "
                              "auto;\">Insert your text here</div>");
    }
    // Every enumerator returns inside the switch. This empty result is reached only for a value
    // outside the enumeration.
    return {};
}

QString initialEditorHtml() {
    // This closes the first row itself and adds two rows holding a non-breaking space each. It
    // cannot use kTableEnd, which closes the table after a single row.
    return kTableStart + cell(QStringLiteral("100%"), kOneSectionText) +
           QStringLiteral("</tr><tr><td>&nbsp;</td></tr><tr><td>&nbsp;</td></tr></tbody></table>");
}

QString previewPlaceholderHtml() {
    return QStringLiteral(
        "<h2><span style=\"color: #808080;\">Choose a document on the left to preview.</span></h2>");
}

QString editorStyleSheet() {
    return QStringLiteral("body {margin: 8 8} \n"
                          "td, th {resize: horizontal}\n"
                          "img {draggable: true; resize: both}\n"
                          "@page {margin: 3mm 3mm 3mm 3mm}");
}

QString newTableAttributes() {
    return QStringLiteral("border=1 cellspacing=0 cellpadding=2 style=\"border-collapse: collapse; resize: "
                          "horizontal\"");
}

// docId goes into the text as it is, not as a quoted literal. It must therefore be the id text
// read from doc_id.
QString documentStatement(const QString& docId) {
    return QStringLiteral("select *, md5(doc_text) as doc_text_md5 from documents where doc_id = %1")
        .arg(docId);
}

// The new row's id comes back, so that the next "Save" updates the row instead of adding another.
QString insertDocumentStatement(const QString& storedText, const QString& docName) {
    // The row is stored with doc_type 2. SpeedButton2Click lists only rows of that type, so a
    // document saved here appears in the load list.
    return QStringLiteral(
               "INSERT INTO documents (doc_type, doc_text, doc_name, staff_id, doc_lang, doc_remote, "
               "doc_category) values (2, %1, %2, '999', 'en', false, 'marketing') RETURNING doc_id, "
               "md5(doc_text) as doc_text_md5")
        .arg(platform::sqlLiteral(storedText), platform::sqlLiteral(docName));
}

QString updateDocumentStatement(const QString& storedText, const QString& docId) {
    return QStringLiteral("update documents set doc_text = %1 where doc_id = %2 returning md5(doc_text) as "
                          "doc_text_md5")
        .arg(platform::sqlLiteral(storedText), docId);
}

// The comparison is in the statement that writes, so no one's save can come between the check
// and the write.
QString checkedUpdateDocumentStatement(const QString& storedText, const QString& docId,
                                       const QString& loadedDigest) {
    // "is not distinct from" counts two nulls as equal. So a row loaded with a null text, and
    // therefore a null digest, still matches. A non-null digest is passed as a quoted literal.
    return QStringLiteral("update documents set doc_text = %1 where doc_id = %2 and md5(doc_text) is not "
                          "distinct from %3 returning md5(doc_text) as doc_text_md5")
        .arg(platform::sqlLiteral(storedText), docId,
             loadedDigest.isNull() ? QStringLiteral("null") : platform::sqlLiteral(loadedDigest));
}

QString storedDigestStatement(const QString& docId) {
    return QStringLiteral("select md5(doc_text) as doc_text_md5 from documents where doc_id = %1").arg(docId);
}

QString loadListItem(const QString& docName, const QString& docLang) {
    return docName + QStringLiteral(" (") + docLang + u')';
}

std::optional<int> mergeFieldBranch(const QString& fieldCategory) {
    // The comparison is exact and case-sensitive, so "P" or " p" gives nullopt.
    if (fieldCategory == u"p")
        return 0;
    if (fieldCategory == u"a")
        return 1;
    if (fieldCategory == u"s")
        return 2;
    return std::nullopt;
}

QString editorCaption(const QString& docName) {
    return QStringLiteral("Document Editor - ") + docName;
}

QString saveChangesQuestion(const QString& docName) {
    // A new document has an empty name until its first save, so it is asked about as Untitled.
    return QStringLiteral("Save changes to %1?")
        .arg(docName.isEmpty() ? QStringLiteral("Untitled") : docName);
}

QString changedBySomeoneElseQuestion(const QString& docName) {
    return QStringLiteral("%1 was changed by someone else since you opened it").arg(docName);
}

QString deletedBySomeoneElseQuestion(const QString& docName) {
    return QStringLiteral("%1 is no longer in the database (someone deleted it since you opened it), so "
                          "nothing was saved. Save your text as a new document?")
        .arg(docName);
}

bool isCompleteDocument(const QString& html) {
    // Comments and a doctype may stand outside the html element; nothing else may.
    static const QRegularExpression outside(
        QStringLiteral("^(?:\\s+|<!--.*?-->|<!doctype[^>]*>|<\\?.*?\\?>)*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The tempered dot ends each trailing comment at its first "-->", so one comment cannot
    // swallow a "</html>" that lies between two comments.
    static const QRegularExpression after(QStringLiteral("(?:\\s+|<!--(?:(?!-->).)*-->)*$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QString text = html;
    // The leading pattern is anchored and may match nothing. When no doctype, comment or
    // declaration leads, capturedLength is 0 and nothing is removed.
    text.remove(0, outside.match(text).capturedLength());
    // For example, "<!DOCTYPE html>\n<html>...</html>\n<!-- x -->" reduces to "<html>...</html>"
    // and passes. An empty answer reduces to empty and fails both checks.
    text.chop(after.match(text).capturedLength());
    return text.startsWith(QLatin1String("<html"), Qt::CaseInsensitive) &&
           text.endsWith(QLatin1String("</html>"), Qt::CaseInsensitive);
}

} // namespace campaigns
