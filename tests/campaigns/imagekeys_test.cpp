// The image manager worked by keys, on the X display: offscreen, the web engine takes half a
// minute or more to answer a page that was sent synthesised keys.
#include "imagemanagerfixture.h"

#include <QRegularExpression>
#include <QTest>

// Without a mouse: in the list, the arrow keys mark an image and Return puts it in, as a click.
TEST_F(ImageManagerTest, AListedImageIsChosenByKeys) {
    ASSERT_TRUE(openManagerTest());
    putFile(u"orivex_docs/mailing_images/img_keys/imglist.txt"_qs,
            "[internal]\r\ncount=3\r\n0=a.png\r\n1=b.png\r\n2=c.png\r\n");
    for (const char* name : {"a.png", "b.png", "c.png"})
        putFile(u"orivex_docs/mailing_images/img_keys/"_qs + QLatin1String(name));
    window->editor().setHtml(QStringLiteral("<p>First</p>"));
    ASSERT_TRUE(editorReady());
    window->imagesFolder = QStringLiteral("img_keys");
    const QString folderAddress = base() + u"/orivex_docs/mailing_images/img_keys/";
    clickInDocument(u"p"_qs, 0);
    openManager();
    ASSERT_TRUE(managerShown());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->imagePanel().html().count(u"<img") == 3; }, kWebTimeoutMs));
    const QString listed = window->imagePanel().html();

    QWidget* list = editorFind<QWidget>("HtPanel1");
    QWidget* keys = list->focusProxy() ? list->focusProxy() : list;
    keys->setFocus(Qt::TabFocusReason);
    // Each image is read out by its name.
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_TRUE(listed.contains(u"alt=\""_qs + QLatin1String(name) + u'"')) << name;
    // Down marks the first; Right, Right and Left end on the second; the mark is not the list's HTML.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        QTest::keyClick(keys, key);
    // To assistive technology the marked image is the one selected in a list box.
    const QRegularExpression selected(
        QStringLiteral("<img [^>]*alt=\"(\\w)\\.png\"[^>]*aria-selected=\"true\""));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch m = selected.match(window->imagePanel().html());
            return m.hasMatch() && m.captured(1) == u"b";
        },
        kWebTimeoutMs))
        << window->imagePanel().html().toStdString();
    const QString marked = window->imagePanel().html();
    EXPECT_EQ(marked.count(u"role=\"option\""), 3);
    EXPECT_EQ(marked.count(u"aria-selected=\"true\""), 1);
    EXPECT_TRUE(marked.contains(u"<table width=\"100%\" role=\"listbox\" aria-label=\"Images\">"_qs))
        << marked.toStdString();
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !managerShown(); }, kWebTimeoutMs));
    EXPECT_TRUE(window->editor().html().contains(u"<img src=\""_qs + folderAddress + u"b.png\""))
        << window->editor().html().toStdString();
    EXPECT_EQ(listed.count(u"outline"), 0);
    EXPECT_TRUE(dialogLines().isEmpty()) << dialogLines().join(u'\n').toStdString();
}
