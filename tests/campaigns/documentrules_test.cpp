// The document editor's rules without a window: the stored document text and font sizes.
#include "campaigns/editor/documentrules.h"

#include <gtest/gtest.h>

using namespace campaigns;

// The stored form is "images:", the folder name, "|b64:", then the HTML's UTF-8 bytes in Base64.
// Reading it back gives the same HTML and folder and is not marked damaged.
TEST(StoredDocument, HtmlIsKeptAsUtf8InBase64AndReadsBackUnchanged) {
    const QString stored = encodeStoredDocument(QStringLiteral("<p>x</p>"), kNoImagesFolder);
    EXPECT_EQ(stored,
              QStringLiteral("images:none|b64:") + QString::fromLatin1(QByteArray("<p>x</p>").toBase64()));
    const StoredDocument read = decodeStoredDocument(stored);
    EXPECT_EQ(read.html, u"<p>x</p>");
    EXPECT_EQ(read.imagesFolder, std::optional<QString>(u"none"_qs));
    EXPECT_FALSE(read.damaged);

    // Long text: a line break after every 76 characters, none after the last line; non-ASCII as UTF-8.
    const QString html = QStringLiteral("<p>Caf\u00e9 \u00a3199 \u2013 ") + QString(200, u'w') + u"</p>";
    // Two hundred w's plus multi-byte characters make the Base64 run past two full 76-character
    // lines, which the ASSERT_GT below needs before the length loop means anything.
    const QString long_ = encodeStoredDocument(html, QStringLiteral("img_20261101_ab12"));
    // Only the part after "b64:" is split on CRLF, so the folder prefix plays no part in the
    // line-length rule.
    const QStringList lines = long_.mid(long_.indexOf(u"b64:") + 4).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 2);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).size(), 76) << i;
    EXPECT_LE(lines.last().size(), 76);
    EXPECT_FALSE(long_.endsWith(u'\n'));
    // Joining the lines without their breaks must give exactly the UTF-8 bytes back, so the breaks
    // carry no data.
    EXPECT_EQ(QByteArray::fromBase64(lines.join(QString()).toLatin1()), html.toUtf8());
    const StoredDocument back = decodeStoredDocument(long_);
    EXPECT_EQ(back.html, html);
    EXPECT_EQ(back.imagesFolder, std::optional<QString>(u"img_20261101_ab12"_qs));
}

// A text counts as encoded only when it has the editor's full form; otherwise html is the whole
// stored text. The folder is read whenever the images: prefix is there, and damaged is set only
// when the Base64 or the UTF-8 step fails.
TEST(StoredDocument, TextsNotInTheEditorsFormAreTheirOwnHtml) {
    const struct {
        const char* stored;
        const char* html;
        std::optional<QString> folder;
        bool damaged;
    } cases[] = {
        // Plain HTML, also with a bar in it, names no folder.
        {"<p>Dear ~patient_name~</p>", "<p>Dear ~patient_name~</p>", std::nullopt, false},
        {"<p>a | b</p>", "<p>a | b</p>", std::nullopt, false},
        // A folder without Base64 part: the whole text is the HTML, the folder is still named.
        {"images:img_1|<p>x</p>", "images:img_1|<p>x</p>", u"img_1"_qs, false},
        // Damaged Base64 and bytes that are not UTF-8: shown as stored, and said to be damaged.
        {"images:none|b64:PHA+eDwvcD4*!", "images:none|b64:PHA+eDwvcD4*!", u"none"_qs, true},
        {"images:none|b64:/w==", "images:none|b64:/w==", u"none"_qs, true},
        // Line breaks inside the Base64 are ignored.
        {"images:f|b64:PHA+\r\neDwv\r\ncD4=", "<p>x</p>", u"f"_qs, false},
    };
    for (const auto& c : cases) {
        // Every field of the result is checked for each case, and the stored text is printed on
        // failure to name the case.
        const StoredDocument read = decodeStoredDocument(QString::fromUtf8(c.stored));
        EXPECT_EQ(read.html, QString::fromUtf8(c.html)) << c.stored;
        EXPECT_EQ(read.imagesFolder, c.folder) << c.stored;
        EXPECT_EQ(read.damaged, c.damaged) << c.stored;
    }
}

TEST(FontSizes, PointsAndPixelsRoundHalvesToEven) {
    const struct {
        double points;
        int pixels;
    } toPixels[] = {{12, 16}, {9, 12}, {10, 13}, {11, 15}, {1.5, 2}, {0.375, 0}, {1.125, 2}};
    for (const auto& c : toPixels)
        EXPECT_EQ(pointsToPixels(c.points), c.pixels) << c.points;
    // 10 px is 7.5 pt and rounds to 8; 6 px is 4.5 pt and rounds to 4; 14 px is 10.5 pt and rounds
    // to 10. 13.3333 px is 9.99997 pt, not a half, so it rounds to 10 in the usual way.
    const struct {
        double pixels;
        int points;
    } toPoints[] = {{16, 12}, {24, 18}, {10, 8}, {6, 4}, {2, 2}, {13.3333, 10}, {14, 10}};
    for (const auto& c : toPoints)
        EXPECT_EQ(pixelsToPoints(c.pixels), c.points) << c.pixels;
}

// Category codes map to branches 0, 1 and 2 only on an exact, case-sensitive match. Any other
// code, the empty code and a longer code give no branch. A field's code is its name between
// tildes.
TEST(MergeFields, CategoriesPlaceFieldsUnderTheirBranch) {
    EXPECT_EQ(mergeFieldBranch(QStringLiteral("p")), 0);
    EXPECT_EQ(mergeFieldBranch(QStringLiteral("a")), 1);
    EXPECT_EQ(mergeFieldBranch(QStringLiteral("s")), 2);
    for (const char* other : {"x", "P", "", "pa"})
        EXPECT_FALSE(mergeFieldBranch(QString::fromLatin1(other))) << other;
    EXPECT_EQ(mergeFieldCode(QStringLiteral("patient_name")), u"~patient_name~");
}

// The fixed blocks as the user's templates hold them, written out here rather than taken from
// the code that makes them, so that a slip in a block shows.
TEST(SectionBlocks, AreTheirExactTexts) {
    // The two raw pieces join with no space between "!important;" and "margin-left", so the
    // expected text has none there either.
    const QString start = QStringLiteral(
        R"(<table border="0" style="border-collapse: collapse; border: 0; max-width: 600px !important;)"
        R"(margin-left: auto; margin-right: auto;"><tbody><tr>)");
    const QString end = QStringLiteral("</tr></tbody></table>");
    const QString some = QStringLiteral("Some text here</td>");
    const struct {
        SectionBlock block;
        QString html;
    } cases[] = {
        {SectionBlock::One,
         start +
             uR"(<td style="width: 100%;">This is where you can type text and it should fit to the middle )"
             uR"(of the page on any screen layout. It has a maximum width of 600px.</td>)" +
             end},
        {SectionBlock::Half,
         start + uR"(<td style="width: 50%;">)" + some + uR"(<td style="width: 50%;">)" + some + end},
        {SectionBlock::Third, start + uR"(<td style="width: 33%;">)" + some + uR"(<td style="width: 33%;">)" +
                                  some + uR"(<td style="width: 33%;">)" + some + end},
        {SectionBlock::ThreeSevenths,
         start + uR"(<td style="width: 30%;">)" + some + uR"(<td style="width: 70%;">)" + some + end},
        {SectionBlock::Text,
         QStringLiteral(R"(<div style="width: 100%; max-width: 600px; margin-left: auto; )"
                        R"(margin-right: auto;">Insert your text here</div>)")},
    };
    // Each block's HTML must match to the character. The enum's number is printed on failure to
    // tell which block differs.
    for (const auto& c : cases)
        EXPECT_EQ(sectionHtml(c.block), c.html) << int(c.block);
    // The starting document is the full-width block followed by two more rows, each holding one
    // &nbsp; cell, all inside the same table.
    EXPECT_EQ(initialEditorHtml(),
              start + uR"(<td style="width: 100%;">This is where you can type text and it should fit to the )"
                      uR"(middle of the page on any screen layout. It has a maximum width of 600px.</td>)"
                      u"</tr><tr><td>&nbsp;</td></tr><tr><td>&nbsp;</td></tr></tbody></table>");
}

// A whole document is one html element, matched regardless of case, with only a doctype, comments,
// an XML declaration and whitespace around it. Empty text, a fragment, a cut-off page, "undefined"
// and any content after </html> are refused.
TEST(SavingDocuments, OnlyAWholeDocumentIsStoredAndTheQuestionNamesTheDocument) {
    const struct {
        const char* answer;
        bool whole;
    } answers[] = {
        {"<html><head></head><body><p>x</p></body></html>", true},
        {"<HTML lang=\"en\"><body></body></HTML>\n", true},
        {"", false},
        {"<p>x</p>", false},
        {"<html><head></head><body><p>cut sh", false},
        {"undefined", false},
        // What may stand outside the html element: a doctype, comments, an XML declaration.
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/"
         "xhtml1-strict.dtd\">\n<html><body></body></html>",
         true},
        {"<?xml version=\"1.0\"?>\n<!--[if mso]>x<![endif]--><!DOCTYPE html><html></html>\n<!-- end -->",
         true},
        {"<!DOCTYPE html><p>x</p>", false},
        {"<!DOCTYPE html><html><body></body></html><p>after</p>", false},
    };
    for (const auto& a : answers)
        EXPECT_EQ(isCompleteDocument(QString::fromUtf8(a.answer)), a.whole) << a.answer;
    EXPECT_EQ(saveChangesQuestion(u"Recall reminder"_qs), u"Save changes to Recall reminder?");
    // An empty name is shown as Untitled in the question.
    EXPECT_EQ(saveChangesQuestion({}), u"Save changes to Untitled?");
    EXPECT_EQ(changedBySomeoneElseQuestion(u"Recall reminder"_qs),
              u"Recall reminder was changed by someone else since you opened it");
}
