// The editor's image manager against a stand-in web server of the test's own: the requests go
// through a recording client that passes them on to the server, so the test sees what was sent.
#include "imagemanagerfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/editor/imagerules.h"
#include "platform/http.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace campaigns;

namespace {

QStringList partNames(const platform::FakeHttp::Request& request) {
    QStringList names;
    for (const platform::FormPart& part : request.parts)
        names.append(QString::fromLatin1(part.name));
    return names;
}

} // namespace

TEST_F(ImageManagerTest, ANewDocumentsFirstUploadNamesItsFolderForEveryLaterUse) {
    ASSERT_TRUE(openManagerTest());
    editorClick("SpeedButton1");
    ASSERT_TRUE(editorReady());
    window->editor().setHtml(QStringLiteral("<p>Our surgery</p>"));
    ASSERT_TRUE(editorReady());
    clickInDocument(u"p"_qs, 0);

    // No folder yet: the manager opens without asking the server.
    openManager();
    EXPECT_TRUE(managerShown());
    EXPECT_TRUE(http->requests().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->imagePanel().isReady(); }, kWebTimeoutMs));
    EXPECT_EQ(window->imagePanel().html(), u"<p>&nbsp;</p>");

    editorFind<QLineEdit>("FileNameEdit")->setText(picture);
    editorFind<QRadioButton>("AlignRight")->click();
    editorClick("Button10");
    ASSERT_EQ(http->requests().size(), 1);
    const platform::FakeHttp::Request upload = http->requests().at(0);
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.url, base() + u"/orivex_air/php/marketing/mailing_images.php");
    EXPECT_EQ(partNames(upload), (QStringList{u"file"_qs, u"action"_qs}));
    EXPECT_EQ(upload.parts.at(0).fileName, QFileInfo(picture).fileName());
    EXPECT_EQ(upload.parts.at(0).contentType, "application/octet-stream");
    EXPECT_EQ(upload.parts.at(0).transferEncoding, "binary");
    EXPECT_EQ(upload.parts.at(1).data, "upload");
    EXPECT_EQ(upload.parts.at(1).transferEncoding, "quoted-printable");
    const QString folder = window->imagesFolder;
    EXPECT_NE(folder, u"none");
    EXPECT_FALSE(managerShown());
    const QString folderAddress = base() + u"/orivex_docs/mailing_images/" + folder + u'/';
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->editor().html().contains(u"style=\"float: right;\""_qs); }, kWebTimeoutMs))
        << window->editor().html().toStdString();
    EXPECT_TRUE(window->editor().html().contains(u"<img src=\""_qs + folderAddress))
        << window->editor().html().toStdString();

    // The next opening lists the folder, and the next upload names it.
    openManager();
    ASSERT_EQ(http->requests().size(), 2);
    EXPECT_EQ(http->requests().at(1).url, folderAddress + u"imglist.txt");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->imagePanel().html().contains(folderAddress); }, kWebTimeoutMs))
        << window->imagePanel().html().toStdString();
    editorFind<QLineEdit>("FileNameEdit")->setText(picture);
    editorClick("Button10");
    ASSERT_EQ(http->requests().size(), 3);
    EXPECT_EQ(partNames(http->requests().at(2)), (QStringList{u"file"_qs, u"action"_qs, u"folder"_qs}));
    EXPECT_EQ(http->requests().at(2).parts.at(2).data, folder.toUtf8());
    EXPECT_EQ(window->imagesFolder, folder);

    // Saved with the document.
    editorClick("SpeedButton4");
    QTest::keyClicks(editorFind<QLineEdit>("Edit1"), QStringLiteral("With logo"));
    editorClick("Button3");
    EXPECT_EQ(decodeStoredDocument(documentText(window->loadedDocID.toInt(), "doc_text")).imagesFolder,
              std::optional<QString>(folder));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

TEST_F(ImageManagerTest, ListedImagesGoInAtOnceUnlessAFileIsNamed) {
    ASSERT_TRUE(openManagerTest());
    const QString folder = QStringLiteral("img_test");
    const QString elsewhere = base() + u"/orivex_docs/elsewhere/d.png";
    putFile(u"orivex_docs/mailing_images/img_test/imglist.txt"_qs,
            "[internal]\r\ncount=3\r\n0=a.png\r\n1=b.png\r\n2=c.png\r\n[external]\r\ncount=1\r\n0=" +
                elsewhere.toUtf8() + "\r\n");
    for (const char* name : {"a.png", "b.png", "c.png"})
        putFile(u"orivex_docs/mailing_images/img_test/"_qs + QLatin1String(name));
    putFile(u"orivex_docs/elsewhere/d.png"_qs);
    window->editor().setHtml(
        QStringLiteral("<p>First</p><table><tbody><tr><td>cell</td></tr></tbody></table>"));
    ASSERT_TRUE(editorReady());
    window->imagesFolder = folder;
    const QString folderAddress = base() + u"/orivex_docs/mailing_images/" + folder + u'/';

    // Four cells, two to a row, the folder's own images first.
    clickInDocument(u"p"_qs, 0);
    openManager();
    ASSERT_TRUE(managerShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->imagePanel().isReady(); }, kWebTimeoutMs));
    const QString listed = window->imagePanel().html();
    EXPECT_EQ(listed.count(u"<img"), 4) << listed.toStdString();
    EXPECT_EQ(listed.count(u"<tr>"), 2) << listed.toStdString();
    EXPECT_LT(listed.indexOf(folderAddress + u"c.png"), listed.indexOf(elsewhere));

    // A click on a listed image puts it in at once, with the alignment chosen. The clicks are
    // handed to the click handler as the page hands them on: offscreen, the engine answers
    // scripts only some 30 seconds or more after a synthesised click in a viewer (a click on a
    // display shows no such wait), past what a test can wait.
    window->HtPanel1ElementClick(u"td"_qs, u"cell"_qs);
    EXPECT_TRUE(managerShown()); // only images go in
    editorFind<QRadioButton>("AlignLeft")->click();
    window->HtPanel1ElementClick(u"img"_qs, folderAddress + u"b.png");
    EXPECT_FALSE(managerShown());
    EXPECT_TRUE(window->editor().html().contains(u"<img src=\""_qs + folderAddress +
                                                 u"b.png\" style=\"float: left;\">"))
        << window->editor().html().toStdString();

    // "Set as background" with the caret in a table cell: the cell, not the table.
    clickInDocument(u"td"_qs, 0);
    openManager();
    editorFind<QRadioButton>("AlignBackground")->click();
    window->HtPanel1ElementClick(u"img"_qs, elsewhere);
    EXPECT_FALSE(managerShown());
    EXPECT_TRUE(window->editor().html().contains(u"<td style=\"background-image: url('"_qs + elsewhere +
                                                 u"');\">cell</td>"))
        << window->editor().html().toStdString();
    EXPECT_TRUE(window->editor().html().contains(u"<table><tbody>"_qs))
        << window->editor().html().toStdString();

    // With a file named, a click uploads that file and puts it in instead.
    const int before = http->requests().size();
    clickInDocument(u"p"_qs, 0);
    openManager();
    editorFind<QRadioButton>("AlignInline")->click();
    editorFind<QLineEdit>("FileNameEdit")->setText(picture);
    window->HtPanel1ElementClick(u"img"_qs, folderAddress + u"a.png");
    EXPECT_FALSE(managerShown());
    ASSERT_EQ(http->requests().size(), before + 2); // the list, then the upload
    EXPECT_EQ(http->requests().last().method, "POST");
    const QString uploaded = folderAddress + QFileInfo(picture).fileName().replace(u' ', u'_');
    EXPECT_TRUE(window->editor().html().contains(u"<img src=\""_qs + uploaded + u"\">"))
        << window->editor().html().toStdString();
    EXPECT_FALSE(window->editor().html().contains(folderAddress + u"a.png"));
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}

TEST_F(ImageManagerTest, FailuresAreToldAndInsertNothing) {
    ASSERT_TRUE(openManagerTest());
    window->editor().setHtml(QStringLiteral("<p>Text</p>"));
    ASSERT_TRUE(editorReady());
    const QString original = window->editor().html();

    // OK with no element at the caret does nothing and leaves the manager open.
    openManager();
    ASSERT_TRUE(managerShown());
    editorClick("Button10");
    EXPECT_TRUE(managerShown());
    EXPECT_EQ(window->editor().html(), original);
    editorClick("Button11");
    EXPECT_FALSE(managerShown());

    // The list cannot be read: the error is shown and the manager stays closed.
    window->imagesFolder = QStringLiteral("no_such_folder_%1").arg(QCoreApplication::applicationPid());
    openManager();
    EXPECT_FALSE(managerShown());
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).contains(u"404"_qs)) << dialogLines().at(0).toStdString();

    // The upload fails: told, folder unchanged, nothing inserted, the manager open to try again.
    window->imagesFolder = QStringLiteral("none");
    clickInDocument(u"p"_qs, 0);
    openManager();
    server.failNext(QStringLiteral("/orivex_air/php/marketing/mailing_images.php"), 500);
    editorFind<QLineEdit>("FileNameEdit")->setText(picture);
    editorClick("Button10");
    ASSERT_EQ(dialogLines().size(), 2);
    EXPECT_TRUE(dialogLines().at(1).startsWith(u"Error encountered during Post: HTTP/1.1 500"_qs))
        << dialogLines().at(1).toStdString();
    EXPECT_EQ(window->imagesFolder, u"none");
    EXPECT_TRUE(managerShown());
    EXPECT_EQ(window->editor().html(), original);

    // A reply without its folder: the error box, the manager stays open, nothing changes.
    http->setResponder([](const platform::FakeHttp::Request&) {
        return platform::HttpReply{200, u"HTTP/1.1 200 OK"_qs, "application/json",
                                   R"({"filename": "x.png"})"};
    });
    editorClick("Button10");
    ASSERT_EQ(dialogLines().size(), 3);
    EXPECT_TRUE(dialogLines().at(2).contains(u"folder"_qs)) << dialogLines().at(2).toStdString();
    EXPECT_TRUE(managerShown());
    EXPECT_EQ(window->imagesFolder, u"none");
    EXPECT_EQ(window->editor().html(), original);

    // Answered 200 without naming the image: told so with what the server sent; nothing changes.
    const struct {
        QByteArray body;
        const char* told;
    } unconfirmed[] = {{"", "an empty answer"}, {"<h1>Upload done</h1>", "\"<h1>Upload done</h1>\""}};
    for (const auto& c : unconfirmed) {
        http->setResponder([&c](const platform::FakeHttp::Request&) {
            return platform::HttpReply{200, u"HTTP/1.1 200 OK"_qs, "text/html", c.body};
        });
        const qsizetype before = dialogLines().size();
        editorClick("Button10");
        ASSERT_EQ(dialogLines().size(), before + 1);
        EXPECT_TRUE(dialogLines().last().startsWith(u"The server did not confirm the upload"_qs))
            << dialogLines().last().toStdString();
        EXPECT_TRUE(dialogLines().last().contains(QString::fromLatin1(c.told)))
            << dialogLines().last().toStdString();
        EXPECT_TRUE(managerShown());
        EXPECT_EQ(window->imagesFolder, u"none");
        EXPECT_EQ(window->editor().html(), original);
    }
}
