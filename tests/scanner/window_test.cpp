// The scanner window driven through its controls, with a fake scanner that delivers pages
// like a document feeder and a fake HTTP client that records every upload.
#include "fakescanner.h"
#include "scannerfixture.h"
#include "tform1.h"

#include "platform/http.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::FakeHttp;
using platform::HttpReply;

namespace {

const QDateTime kStart(QDate(2024, 3, 15), QTime(14, 30, 5));
const QString kUrl = QStringLiteral("http://127.0.0.1:8080/php/documents/file_handler.php");

QByteArray partValue(const FakeHttp::Request& request, const QByteArray& name) {
    for (const auto& part : request.parts)
        if (part.name == name)
            return part.data;
    return "<no part " + name + ">";
}

class ScannerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        qputenv("TMPDIR", tmp.path().toUtf8());
        scanner = installFakeScanner();
        auto fake = std::make_unique<FakeHttp>();
        http = fake.get();
        platform::setHttpClientFactory(std::move(fake));
        dialogs = installRecordingDialogs();
        platform::setClock(std::make_unique<SteppingClock>(kStart));
        // Every upload is logged among the scanner's events, so their order shows.
        http->setResponder([this](const FakeHttp::Request& request) {
            scanner->events << QStringLiteral("upload ") + QString::fromUtf8(partValue(request, "fileName"));
            return HttpReply{200, QStringLiteral("HTTP/1.1 200 OK"), "text/plain",
                             "stored " + partValue(request, "fileName")};
        });
    }

    void TearDown() override {
        form.reset();
        platform::setScannerSourceFactory({});
        qunsetenv("TMPDIR");
    }

    scanner::TForm1& open(const QString& scheme = QStringLiteral("http")) {
        form = std::make_unique<scanner::TForm1>(QStringList{
            QStringLiteral("ovScanner"), QStringLiteral("127.0.0.1:8080"), QStringLiteral("1234"), scheme});
        form->show();
        return *form;
    }

    template <class T> T* find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(widget) << "no control " << name;
        return widget;
    }

    void typeName(const QString& name) { find<QLineEdit>("Edit1")->setText(name); }
    void clickScan() { QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton); }
    QString status() const { return find<QLabel>("StatusBar1.Panels[0]")->text(); }

    QStringList uploadedNames() const {
        QStringList names;
        for (const auto& request : http->requests())
            names << QString::fromUtf8(partValue(request, "fileName"));
        return names;
    }

    // Page files anywhere below the temporary folder.
    QStringList pageFilesLeft() const {
        QStringList files;
        QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().section(u'/', -1);
        return files;
    }

    QTemporaryDir tmp;
    std::shared_ptr<FakeScannerState> scanner;
    FakeHttp* http = nullptr;
    RecordingDialogs* dialogs = nullptr;
    std::unique_ptr<scanner::TForm1> form;
};

} // namespace

TEST_F(ScannerWindowTest, WindowShowsItsControlsAndTheCommandLine) {
    open(QStringLiteral("https"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Orivex Scanner v2.5"));
    EXPECT_EQ(form->size(), QSize(522, 58));
    EXPECT_EQ(find<QLabel>("Label1")->text(), QStringLiteral("Patient ID: 1234"));
    EXPECT_EQ(find<QPushButton>("Button1")->text(), QStringLiteral("Scan"));
    auto* edit = find<QLineEdit>("Edit1");
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Enter a filename here"));
    QTest::keyClicks(edit, QString(45, u'x'));
    EXPECT_EQ(edit->text(), QString(40, u'x'));
    const int widths[] = {150, 300, 50};
    const QString texts[] = {QString(), QStringLiteral("127.0.0.1:8080"), QStringLiteral("https")};
    for (int i = 0; i < 3; ++i) {
        auto* panel = find<QLabel>(QStringLiteral("StatusBar1.Panels[%1]").arg(i).toUtf8().constData());
        EXPECT_EQ(panel->width(), widths[i]);
        EXPECT_EQ(panel->text(), texts[i]);
    }
    EXPECT_FALSE(find<QPlainTextEdit>("Memo1")->isVisible());
    // Coming to the front puts the cursor in the name box.
    find<QPushButton>("Button1")->setFocus();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(edit->hasFocus());
    // Nothing is loaded before Scan.
    EXPECT_EQ(scanner->created, 0);
}

TEST_F(ScannerWindowTest, FeederPagesAreUploadedOneByOneAndANewScanStartsWithoutSuffix) {
    open();
    scanner->pages = {testPage(60, 40), testPage(61, 41), testPage(62, 42)};
    typeName(QStringLiteral("name"));
    clickScan();

    EXPECT_EQ(scanner->events,
              QStringList({QStringLiteral("read 1"), QStringLiteral("upload name_20240315143005.png"),
                           QStringLiteral("read 2"), QStringLiteral("upload name_pg2_20240315143006.png"),
                           QStringLiteral("read 3"), QStringLiteral("upload name_pg3_20240315143007.png"),
                           QStringLiteral("scan returned")}));
    const QStringList temporary{QStringLiteral("tmpimg_20240315143005.png"),
                                QStringLiteral("tmpimg_pg2_20240315143006.png"),
                                QStringLiteral("tmpimg_pg3_20240315143007.png")};
    ASSERT_EQ(http->requests().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& request = http->requests().at(i);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, kUrl);
        EXPECT_EQ(request.options.tls, platform::TlsMode::PlainOnly);
        EXPECT_EQ(request.options.accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        EXPECT_EQ(request.options.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
        ASSERT_EQ(request.parts.size(), 5);
        EXPECT_EQ(partValue(request, "serverPath"), "store/1234/imported/");
        const auto& file = request.parts.at(4);
        EXPECT_EQ(file.name, "Filedata");
        EXPECT_EQ(file.fileName, temporary.at(i));
        const JpegInfo jpeg = jpegInfo(file.data);
        EXPECT_TRUE(jpeg.baseline);
        EXPECT_EQ(QSize(jpeg.width, jpeg.height), scanner->pages.at(i).size());
    }
    EXPECT_EQ(status(), QStringLiteral("Done"));
    EXPECT_EQ(find<QPlainTextEdit>("Memo1")->toPlainText(),
              QStringLiteral("stored name_20240315143005.png\nstored name_pg2_20240315143006.png\n"
                             "stored name_pg3_20240315143007.png"));
    EXPECT_EQ(pageFilesLeft(), QStringList());

    scanner->pages = {testPage(30, 30)};
    clickScan();
    EXPECT_EQ(uploadedNames().value(3), QStringLiteral("name_20240315143008.png"));
    EXPECT_TRUE(dialogs->messages.isEmpty() && dialogs->errors.isEmpty());
}

TEST_F(ScannerWindowTest, EmptyNameIsAskedForUntilGivenAndThenStandsInTheBox) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    // Longer than may be typed: the answer is used in full all the same.
    const QString answer = QStringLiteral("a/b\\c") + QString(40, u'x');
    const QString plain = QStringLiteral("a_b_c") + QString(40, u'x');
    dialogs->answers = {std::nullopt, QString(), answer};
    clickScan();
    EXPECT_EQ(dialogs->prompts, QStringList(3, QStringLiteral("Orivex Scanner|Enter a file name")));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), answer);
    EXPECT_EQ(uploadedNames(), QStringList({plain + QStringLiteral("_20240315143005.png"),
                                            plain + QStringLiteral("_pg2_20240315143006.png")}));
    EXPECT_EQ(http->requests().at(0).parts.at(4).fileName, QStringLiteral("tmpimg_20240315143005.png"));
}

TEST_F(ScannerWindowTest, EnterInTheNameBoxStartsAScan) {
    open();
    scanner->pages = {testPage(20, 20)};
    auto* edit = find<QLineEdit>("Edit1");
    QTest::keyClicks(edit, QStringLiteral("xray"));
    EXPECT_EQ(scanner->created, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(uploadedNames(), QStringList{QStringLiteral("xray_20240315143005.png")});
    QTest::keyClick(edit, Qt::Key_Enter); // the keypad's Enter
    EXPECT_EQ(http->requests().size(), 2);
    EXPECT_EQ(edit->text(), QStringLiteral("xray"));
}

TEST_F(ScannerWindowTest, OnlyExactlyHttpsTurnsOnTls) {
    const struct {
        QString scheme;
        platform::TlsMode tls;
    } cases[] = {{QStringLiteral("https"), platform::TlsMode::Tls12Unverified},
                 {QStringLiteral("HTTPS"), platform::TlsMode::PlainOnly},
                 {QStringLiteral("http"), platform::TlsMode::PlainOnly},
                 {QString(), platform::TlsMode::PlainOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme.toStdString());
        open(c.scheme);
        typeName(QStringLiteral("n"));
        scanner->pages = {testPage(10, 10)};
        clickScan();
        ASSERT_FALSE(http->requests().isEmpty());
        EXPECT_EQ(http->requests().last().options.tls, c.tls);
    }
    EXPECT_EQ(http->requests().first().url,
              QStringLiteral("https://127.0.0.1:8080/php/documents/file_handler.php"));
}

TEST_F(ScannerWindowTest, HttpErrorIsToldAndThePageFinishesAsAfterSuccess) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    typeName(QStringLiteral("n"));
    QStringList statusWhileShown;
    dialogs->whileShown = [&] { statusWhileShown << status(); };
    http->setResponder([this](const FakeHttp::Request& request) -> HttpReply {
        if (http->requests().size() == 1)
            throw platform::HttpStatusError(500, QStringLiteral("Internal Server Error"),
                                            QStringLiteral("HTTP/1.1 500 Internal Server Error"), "oops");
        return {200, QStringLiteral("HTTP/1.1 200 OK"), "text/plain", partValue(request, "fileName")};
    });
    clickScan();
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("There was an error uploading the file! - 500")});
    EXPECT_EQ(statusWhileShown, QStringList{QStringLiteral("Sending the file")});
    EXPECT_EQ(http->requests().size(), 2);
    EXPECT_EQ(status(), QStringLiteral("Done"));
    EXPECT_EQ(find<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("n_pg2_20240315143006.png"));
    EXPECT_EQ(pageFilesLeft(), QStringList());
}

TEST_F(ScannerWindowTest, ConnectionFailureShowsTheClientTextAndLeavesThePageFile) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    typeName(QStringLiteral("n"));
    QStringList statusWhileShown;
    dialogs->whileShown = [&] { statusWhileShown << status(); };
    http->setResponder([this](const FakeHttp::Request&) -> HttpReply {
        if (http->requests().size() == 1)
            throw platform::HttpConnectionError(
                QStringLiteral("Failed to connect to 127.0.0.1 port 8080: Connection refused"));
        return {200, QStringLiteral("HTTP/1.1 200 OK"), "text/plain", "ok"};
    });
    clickScan();
    EXPECT_EQ(dialogs->errors,
              QStringList{QStringLiteral("Failed to connect to 127.0.0.1 port 8080: Connection refused")});
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_EQ(statusWhileShown, QStringList{QStringLiteral("Sending the file")});
    // The scan went on with the next page, numbered as such; the failed page stays for the user.
    EXPECT_EQ(scanner->events.filter(QStringLiteral("read")).size(), 2);
    EXPECT_EQ(uploadedNames(), QStringList({QStringLiteral("n_20240315143005.png"),
                                            QStringLiteral("n_pg2_20240315143006.png")}));
    EXPECT_EQ(pageFilesLeft(), QStringList{QStringLiteral("tmpimg_20240315143005.png")});
}

TEST_F(ScannerWindowTest, LeavingTheWindowDuringAPageReleasesTheScannerOnlyAfterTheTransfer) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    typeName(QStringLiteral("n"));
    // The error box takes the focus from the window, as a real one does.
    QList<int> aliveWhileShown;
    dialogs->whileShown = [&] {
        form->FormDeactivate();
        aliveWhileShown << scanner->alive;
    };
    http->setResponder([](const FakeHttp::Request&) -> HttpReply {
        throw platform::HttpStatusError(404, QStringLiteral("Not Found"),
                                        QStringLiteral("HTTP/1.1 404 Not Found"), {});
    });
    clickScan();
    EXPECT_EQ(aliveWhileShown, QList<int>({1, 1}));
    EXPECT_EQ(scanner->events.mid(scanner->events.size() - 2),
              QStringList({QStringLiteral("scan returned"), QStringLiteral("released")}));
    EXPECT_EQ(scanner->alive, 0);
    EXPECT_FALSE(form->hasTwain());

    // Outside a scan the release is immediate, and the next Scan makes a new object.
    dialogs->whileShown = nullptr;
    clickScan();
    EXPECT_EQ(scanner->created, 2);
    form->FormDeactivate();
    EXPECT_EQ(scanner->alive, 0);
}

TEST_F(ScannerWindowTest, NoDriverOrNoSourceChosenDoesNothingMore) {
    open();
    typeName(QStringLiteral("n"));
    scanner->pages = {testPage(20, 20)};
    scanner->installed = false;
    clickScan();
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Twain is not installed.")});

    dialogs->messages.clear();
    scanner->installed = true;
    scanner->choice = std::nullopt;
    clickScan();
    EXPECT_TRUE(dialogs->messages.isEmpty() && dialogs->errors.isEmpty());
    EXPECT_TRUE(http->requests().isEmpty());
    EXPECT_EQ(scanner->events.filter(QStringLiteral("read")), QStringList());
    EXPECT_EQ(status(), QString());
}
