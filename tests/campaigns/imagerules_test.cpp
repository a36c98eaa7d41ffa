// The image manager's rules without a window: the list file, its HTML, the upload's form and reply.
#include "campaigns/editor/imagerules.h"

#include <gtest/gtest.h>

using namespace campaigns;

TEST(ImageList, FolderImagesComeFirstTwoToARow) {
    // The folder address is the server address, the fixed mailing-images path and the folder name,
    // and it ends in a slash so that file names can be appended to it as they are.
    const QString folder =
        imageFolderAddress(QStringLiteral("http://127.0.0.1:8282"), QStringLiteral("img_1"));
    EXPECT_EQ(folder, u"http://127.0.0.1:8282/orivex_docs/mailing_images/img_1/");
    // The list file uses CRLF line endings, and none of the expected addresses carries a carriage
    // return, so the reader must drop them from keys and values.
    const QStringList addresses =
        imageListAddresses("[external]\r\ncount=1\r\n0=http://cdn.example.invalid/d.png\r\n"
                           "[internal]\r\ncount=3\r\n0=a.png\r\n1=b.png\r\n2=c.png\r\n",
                           folder);
    // The internal section comes first although the file gives the external one first: a.png,
    // b.png and c.png are joined to the folder, and the external address is kept as written, for
    // four addresses in all.
    EXPECT_EQ(addresses, (QStringList{folder + u"a.png", folder + u"b.png", folder + u"c.png",
                                      u"http://cdn.example.invalid/d.png"_qs}));
    // Addresses are data: one that would close its attribute and open an element stays inside it.
    EXPECT_EQ(
        imageListHtml({u"x\" onerror=\"alert(1)\"><script>alert(2)</script>&.png"_qs}),
        u"<style>  td {padding: 2px;}  .container:hover {background-color: #F95100; padding: 2px;}</style>"
        u"<table width=\"100%\"><td class=\"container\" align=\"center\"><img width=\"140px\" src=\"x&quot; "
        u"onerror=&quot;alert(1)&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;&amp;.png\" "
        u"alt=\"script&gt;&amp;.png\"></td></table>"_qs);
    // Each image is read out by its file name.
    const auto cell = [](const QString& address) -> QString {
        // The alt text is the address after its last slash, so folder + a.png gives a.png and the
        // external address gives d.png.
        return u"<td class=\"container\" align=\"center\"><img width=\"140px\" src=\""_qs + address +
               u"\" alt=\"" + address.section(u'/', -1) + u"\"></td>";
    };
    // With four addresses the row break falls after the second cell: cells 0 and 1, then the
    // break, then cells 2 and 3. The addresses appear unchanged because none holds a quote, angle
    // bracket or ampersand.
    EXPECT_EQ(
        imageListHtml(addresses),
        u"<style>  td {padding: 2px;}  .container:hover {background-color: #F95100; padding: 2px;}</style>"
        u"<table width=\"100%\">"_qs +
            cell(addresses.at(0)) + cell(addresses.at(1)) + u"</tr><tr>" + cell(addresses.at(2)) +
            cell(addresses.at(3)) + u"</table>");
}

// A count that is not a whole number empties only its own section. In the first case the external
// section is still read after the internal count "two".
TEST(ImageList, CountsThatAreNotWholeNumbersListNothingAndDamagedOnesAreHeld) {
    const struct {
        const char* list;
        QStringList addresses;
    } cases[] = {
        {"[internal]\ncount=two\n0=a.png\n[external]\ncount=1\n0=http://x/e.png\n", {u"http://x/e.png"_qs}},
        {"[internal]\ncount=1.5\n0=a.png\n", {}},
        {"[internal]\n0=a.png\n", {}},
        // A missing key gives an empty name: the folder address alone.
        {"[internal]\ncount=2\n0=a.png\n", {u"F/a.png"_qs, u"F/"_qs}},
        // A damaged count is held to the lines the section has.
        {"[internal]\ncount=2000000000\n0=a.png\n", {u"F/a.png"_qs, u"F/"_qs}},
        {"", {}},
    };
    // Each case uses the folder F/, and a failure prints the list text that produced it. In the
    // two-billion case the section has only two lines, the count and key 0, so it yields two
    // addresses.
    for (const auto& c : cases)
        EXPECT_EQ(imageListAddresses(c.list, QStringLiteral("F/")), c.addresses) << c.list;
}

// The value none stands for a document without a folder, and the form then has the file and action
// parts. With a real folder name, a third part named folder carries that name.
TEST(ImageUpload, TheFolderIsSentOnceTheDocumentHasOne) {
    // Collects the part names in order, so the comparisons below check order as well as presence.
    const auto names = [](const QList<platform::FormPart>& parts) {
        QStringList list;
        for (const platform::FormPart& part : parts)
            list.append(QString::fromLatin1(part.name));
        return list;
    };
    // The file part's fileName is the last path component while sourcePath keeps the full path. It
    // is sent as application/octet-stream in binary, and the action part is the text upload.
    const QList<platform::FormPart> first =
        imageUploadParts(QStringLiteral("/tmp/pictures/logo.png"), u"none"_qs);
    EXPECT_EQ(names(first), (QStringList{u"file"_qs, u"action"_qs}));
    EXPECT_EQ(first.at(0).fileName, u"logo.png");
    EXPECT_EQ(first.at(0).sourcePath, u"/tmp/pictures/logo.png");
    EXPECT_EQ(first.at(0).contentType, "application/octet-stream");
    EXPECT_EQ(first.at(0).transferEncoding, "binary");
    EXPECT_EQ(first.at(1).data, "upload");
    EXPECT_EQ(first.at(1).contentType, "text/plain");
    EXPECT_EQ(first.at(1).transferEncoding, "quoted-printable");
    const QList<platform::FormPart> later = imageUploadParts(QStringLiteral("logo.png"), u"img_7"_qs);
    EXPECT_EQ(names(later), (QStringList{u"file"_qs, u"action"_qs, u"folder"_qs}));
    EXPECT_EQ(later.at(2).data, "img_7");
}

// A reply counts as confirmed only if it is a JSON object with string members folder and filename
// and the filename is not empty. Anything else throws a platform::Error.
TEST(ImageUpload, OnlyAReplyNamingTheImageConfirmsTheUpload) {
    const UploadedImage reply = readUploadReply(R"({"folder": "img_9", "filename": "http://h/x.png"})");
    EXPECT_EQ(reply.folder, u"img_9");
    EXPECT_EQ(reply.filename, u"http://h/x.png");
    // Returns the error's message, or a marker when the body was accepted, so that an accepted
    // body fails the prefix check below.
    const auto error = [](const QByteArray& body) -> QString {
        try {
            readUploadReply(body);
        } catch (const platform::Error& e) {
            return e.message();
        }
        return u"(confirmed)"_qs;
    };
    // Not confirmed: the message says so and shows what the server sent, a long answer cut short.
    const struct {
        QByteArray body;
        const char* shown;
    } unconfirmed[] = {
        {"", "it sent an empty answer"},
        {" \r\n", "it sent an empty answer"},
        {"<html><body>Upload\nfailed</body></html>", "it sent \"<html><body>Upload failed</body></html>\""},
        {"[1, 2]", "it sent \"[1, 2]\""},
        {R"({"folder": 7, "filename": "x.png"})", "it sent \"{\"folder\": 7, \"filename\": \"x.png\"}\""},
        {R"({"folder": "f", "filename": ""})", "filename\": \"\"}"},
        {QByteArray(500, 'x'), "xxx\u2026\")"},
    };
    // Every message starts with the fixed sentence, contains the expected excerpt and stays under
    // 450 characters. The 500-character body is cut and ends with an ellipsis before its closing
    // quote.
    for (const auto& c : unconfirmed) {
        const QString message = error(c.body);
        EXPECT_TRUE(message.startsWith(u"The server did not confirm the upload"_qs)) << message.toStdString();
        // The HTML body's newline is shown as a space, and a body of only spaces and a line break
        // counts as empty.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.shown))) << message.toStdString();
        EXPECT_LT(message.size(), 450) << message.toStdString();
    }
    // A missing member is named.
    for (const char* missing : {R"({"filename": "x"})", R"({"folder": "f"})"})
        EXPECT_TRUE(error(missing).contains(u"not found"_qs)) << missing;
}

// A background's address stays inside its CSS string, whatever the server named.
TEST(ImageBackground, TheAddressCannotWriteDeclarationsOfItsOwn) {
    // Each character that could end the quoted string is escaped: a single quote as \', a double
    // quote as \", a backslash doubled, and a newline as the hex escape \a followed by a space.
    // Parentheses stay as they are, because the URL is quoted.
    const struct {
        const char16_t* address;
        const char16_t* declaration;
    } cases[] = {
        {u"http://h/x.png", u"background-image: url('http://h/x.png');"},
        {u"http://h/a'); color: red; x: url('b.png",
         u"background-image: url('http://h/a\\'); color: red; x: url(\\'b.png');"},
        {u"http://h/a\"b\\c.png", u"background-image: url('http://h/a\\\"b\\\\c.png');"},
        {u"http://h/a\n}b.png", u"background-image: url('http://h/a\\a }b.png');"},
        {u"http://h/(x).png", u"background-image: url('http://h/(x).png');"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backgroundDeclaration(QString::fromUtf16(c.address)), QString::fromUtf16(c.declaration))
            << QString::fromUtf16(c.address).toStdString();
}
