// The scanner window driven through its controls, with a fake scanner that delivers pages
// like a document feeder and a fake HTTP client that records every upload.
#include "fakescanner.h"
#include "scannerfixture.h"
#include "tform1.h"

#include "platform/http.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>

using platform::FakeHttp;
using platform::HttpReply;

namespace {

// The stepping clock starts here. The first page is stamped 20240315143005, the next 143006 and so
// on, and the expected file names depend on this.
const QDateTime kStart(QDate(2024, 3, 15), QTime(14, 30, 5));
const QString kUrl = QStringLiteral("http://127.0.0.1:8080/php/documents/file_handler.php");

// A missing part gives a readable placeholder instead of an empty value, so a failed comparison
// shows which part was absent.
QByteArray partValue(const FakeHttp::Request& request, const QByteArray& name) {
    for (const auto& part : request.parts)
        if (part.name == name)
            return part.data;
    return "<no part " + name + ">";
}

class ScannerWindowTest : public ::testing::Test {
protected:
    // Every seam is replaced before any window exists. TMPDIR points into this test's own folder,
    // so pageFilesLeft sees every temporary page, and the clock restarts at kStart for each test.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        qputenv("TMPDIR", tmp.path().toUtf8());
        scanner = installFakeScanner();
        auto fake = std::make_unique<FakeHttp>();
        http = fake.get();
        // The fixture keeps only a plain pointer; the factory seam owns the fake.
        platform::setHttpClientFactory(std::move(fake));
        dialogs = installRecordingDialogs();
        platform::setClock(std::make_unique<SteppingClock>(kStart));
        // By default every upload succeeds and answers "stored " plus the fileName part, which the
        // Memo1 checks compare against.
        http->setResponder([](const FakeHttp::Request& request) { return stored(request); });
    }

    static HttpReply stored(const FakeHttp::Request& request) {
        return {200, QStringLiteral("HTTP/1.1 200 OK"), "text/plain",
                "stored " + partValue(request, "fileName")};
    }

    void TearDown() override {
        // The window goes first, while the fakes it uses are still installed. Then the scanner
        // factory is cleared and the kept-pages folder under XDG_DATA_HOME is removed, so no test
        // sees another test's unsent pages.
        form.reset();
        platform::setScannerSourceFactory({});
        qunsetenv("TMPDIR");
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orivex")).removeRecursively();
    }

    // The arguments follow the command line: program name, server, patient id, scheme. Each call
    // replaces any earlier window.
    scanner::TForm1& open(const QString& scheme = QStringLiteral("http")) {
        form = std::make_unique<scanner::TForm1>(QStringList{
            QStringLiteral("ovScanner"), QStringLiteral("127.0.0.1:8080"), QStringLiteral("1234"), scheme});
        form->show();
        return *form;
    }

    // A missing control fails the current test without stopping it and gives back null.
    template <class T> T* find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(widget) << "no control " << name;
        return widget;
    }

    void typeName(const QString& name) { find<QLineEdit>("Edit1")->setText(name); }
    // Scan, then wait (bounded) until every page's upload has come back.
    void clickScan() {
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        waitForUploads();
    }
    void waitForUploads() const {
        // Polls for up to ten seconds while handling events, because uploads finish in the
        // background and report back through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->pagesInFlight() == 0; }, 10'000))
            << "uploads still running";
    }
    QString status() const { return find<QLabel>("StatusBar1.Panels[0]")->text(); }

    QStringList uploadedNames() const {
        QStringList names;
        for (const auto& request : http->requests())
            names << QString::fromUtf8(partValue(request, "fileName"));
        return names;
    }

    // Kept pages live under XDG_DATA_HOME rather than TMPDIR, so they outlast the temporary
    // folder. The last part names the patient id 1234 that open() passes.
    QString keptFolder() const {
        return qEnvironmentVariable("XDG_DATA_HOME") +
               QStringLiteral("/orivex/ovScanner/unsent/patient-1234");
    }
    QStringList keptFiles() const { return QDir(keptFolder()).entryList(QDir::Files, QDir::Name); }

    // Page files anywhere below the temporary folder.
    QStringList pageFilesLeft() const {
        QStringList files;
        // The search is recursive and keeps only the file names, so tests can check that no page
        // file is left anywhere under TMPDIR.
        QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().section(u'/', -1);
        return files;
    }

    QTemporaryDir tmp;
    // Shared with the fake scanner: the pages to deliver, its event log, and the created, alive,
    // installed and choice values the tests read or set.
    std::shared_ptr<FakeScannerState> scanner;
    FakeHttp* http = nullptr;
    RecordingDialogs* dialogs = nullptr;
    // Declared last, so it is destroyed before the folders it writes into; TearDown resets it
    // earlier anyway.
    std::unique_ptr<scanner::TForm1> form;
};

} // namespace

TEST_F(ScannerWindowTest, WindowShowsItsControlsAndTheCommandLine) {
    open(QStringLiteral("https"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Orivex Scanner v2.5"));
    EXPECT_EQ(form->size(), QSize(522, 58));
    EXPECT_EQ(find<QLabel>("Label1")->text(), QStringLiteral("Patient ID: 1234"));
    EXPECT_EQ(find<QPushButton>("Button1")->text(), QStringLiteral("&Scan")); // Alt+S
    auto* edit = find<QLineEdit>("Edit1");
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Enter a filename here"));
    // 45 characters are typed but only 40 are kept, because the box limits its length.
    QTest::keyClicks(edit, QString(45, u'x'));
    EXPECT_EQ(edit->text(), QString(40, u'x'));
    // Status panels from left to right: the status, which is empty before a scan, then the server,
    // then the scheme.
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
    // Activation must really happen before the focus check, or the check would see the button's
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(edit->hasFocus());
    // Nothing is loaded before Scan.
    EXPECT_EQ(scanner->created, 0);
}

TEST_F(ScannerWindowTest, FeederPagesAreUploadedInPageOrderAndANewScanStartsWithoutSuffix) {
    open();
    // The three pages differ in size, so each upload can be matched to its page by the JPEG
    // dimensions.
    scanner->pages = {testPage(60, 40), testPage(61, 41), testPage(62, 42)};
    typeName(QStringLiteral("name"));
    clickScan();

    // Page 1 has no suffix, later pages get _pgN, and each page takes the next clock second.
    EXPECT_EQ(uploadedNames(), QStringList({QStringLiteral("name_20240315143005.png"),
                                            QStringLiteral("name_pg2_20240315143006.png"),
                                            QStringLiteral("name_pg3_20240315143007.png")}));
    // The file part carries a temporary name built the same way; the user's name travels only in
    // the fileName part.
    const QStringList temporary{QStringLiteral("tmpimg_20240315143005.png"),
                                QStringLiteral("tmpimg_pg2_20240315143006.png"),
                                QStringLiteral("tmpimg_pg3_20240315143007.png")};
    ASSERT_EQ(http->requests().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& request = http->requests().at(i);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, kUrl);
        // Scheme http means plain transfer.
        EXPECT_EQ(request.options.tls, platform::TlsMode::PlainOnly);
        EXPECT_EQ(request.options.accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        EXPECT_EQ(request.options.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
        // Every upload is bounded, so a hung server cannot hold a page for ever.
        EXPECT_GT(request.options.totalTimeoutMs, 0);
        EXPECT_LE(request.options.totalTimeoutMs, 120'000);
        // A cancel check is handed over with every request; the closing test calls it to end a
        // hung upload.
        EXPECT_TRUE(request.options.cancelled);
        ASSERT_EQ(request.parts.size(), 5);
        EXPECT_EQ(partValue(request, "serverPath"), "store/1234/imported/");
        // The file is the fifth and last part. Its bytes are a baseline JPEG even though the names
        // end in .png, and its size matches the scanned page.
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
    // Temporary page files are removed once sent.
    EXPECT_EQ(pageFilesLeft(), QStringList());
    EXPECT_FALSE(find<QWidget>("PanelNotSent")->isVisible());

    // A new scan restarts at page 1 with no suffix. The clock has moved on to 143008 because three
    // pages used 05, 06 and 07.
    scanner->pages = {testPage(30, 30)};
    clickScan();
    EXPECT_EQ(uploadedNames().value(3), QStringLiteral("name_20240315143008.png"));
    EXPECT_TRUE(dialogs->messages.isEmpty() && dialogs->errors.isEmpty());
}

// A hung server no longer holds the feeder or the window: reading goes on while page 1 is
// being sent, and the pages still reach the server in page order.
TEST_F(ScannerWindowTest, PagesAreSentInTheBackgroundWhileTheFeederReads) {
    open();
    scanner->pages = {testPage(20, 20), testPage(21, 21), testPage(22, 22)};
    typeName(QStringLiteral("n"));
    // Atomics, because the responder runs on the upload thread while the test thread reads and
    // sets them.
    std::atomic<bool> release = false;
    std::atomic<int> started = 0;
    http->setResponder([&](const FakeHttp::Request& request) {
        ++started;
        // Bounded, so that a fault cannot hang the test.
        QDeadlineTimer deadline(10'000);
        while (!release && !deadline.hasExpired())
            QThread::msleep(5);
        return stored(request);
    });
    QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
    // The click returns only after the feeder has read all three pages, while page 1 is still held
    // by the responder.
    EXPECT_EQ(scanner->events.filter(QStringLiteral("read")).size(), 3);
    EXPECT_TRUE(scanner->events.contains(QStringLiteral("scan returned")));
    // The window answers while page 1 hangs: events are handled and the status follows.
    bool timerFired = false;
    // A zero-delay timer fires only if the window's event loop runs while page 1 hangs.
    QTimer::singleShot(0, form.get(), [&] { timerFired = true; });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return timerFired && status() == QStringLiteral("Sending the file"); }, 5000));
    // The status is set before the upload thread reaches the server; the first request follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started > 0; }, 5000));
    // A short wait to show that page 2 is not started while page 1 is held: pages go one at a
    // time.
    QTest::qWait(50);
    EXPECT_EQ(started, 1);
    // All three pages count as in flight until they are answered, and Scan stays disabled
    // meanwhile.
    EXPECT_EQ(form->pagesInFlight(), 3);
    EXPECT_FALSE(find<QPushButton>("Button1")->isEnabled());
    release = true;
    waitForUploads();
    EXPECT_EQ(uploadedNames(),
              QStringList({QStringLiteral("n_20240315143005.png"), QStringLiteral("n_pg2_20240315143006.png"),
                           QStringLiteral("n_pg3_20240315143007.png")}));
    EXPECT_EQ(status(), QStringLiteral("Done"));
    EXPECT_TRUE(find<QPushButton>("Button1")->isEnabled());
}

// Closing the window while a page hangs does not wait for the server: what was not sent is kept.
TEST_F(ScannerWindowTest, ClosingWhilePagesAreSentKeepsThem) {
    open();
    scanner->pages = {testPage(20, 20), testPage(21, 21)};
    typeName(QStringLiteral("n"));
    http->setResponder([](const FakeHttp::Request& request) -> HttpReply {
        QDeadlineTimer deadline(10'000);
        // Spins until the window cancels the request, then fails the way an aborted transfer
        // would.
        while (!request.options.cancelled() && !deadline.hasExpired())
            QThread::msleep(5);
        throw platform::HttpConnectionError(QStringLiteral("Callback aborted"));
    });
    QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
    QElapsedTimer closing;
    closing.start();
    form->close();
    // Closing must cancel the upload rather than sit out the responder's ten-second deadline.
    EXPECT_LT(closing.elapsed(), 5000);
    // Other files sit next to each kept page, so only the .jpg files are counted: one per page.
    EXPECT_EQ(keptFiles().filter(QStringLiteral(".jpg")).size(), 2);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.at(0).startsWith(
        QStringLiteral("2 pages were not sent. They are kept in ") + keptFolder()))
        << dialogs->messages.at(0).toStdString();
}

TEST_F(ScannerWindowTest, EmptyNameIsAskedForUntilGivenAndThenStandsInTheBox) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    // Longer than may be typed: the answer is used in full all the same.
    const QString answer = QStringLiteral("a/b\\c") + QString(40, u'x');
    const QString plain = QStringLiteral("a_b_c") + QString(40, u'x');
    // Two empty answers are rejected and asked again. The third is used in full even though it is
    // longer than the 40 characters the box accepts, and slashes and backslashes become
    // underscores in the uploaded names.
    dialogs->answers = {QString(), QString(), answer};
    clickScan();
    EXPECT_EQ(dialogs->prompts, QStringList(3, QStringLiteral("Orivex Scanner|Enter a file name")));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), answer);
    EXPECT_EQ(uploadedNames(), QStringList({plain + QStringLiteral("_20240315143005.png"),
                                            plain + QStringLiteral("_pg2_20240315143006.png")}));
    // The temporary file name does not depend on the typed name.
    EXPECT_EQ(http->requests().at(0).parts.at(4).fileName, QStringLiteral("tmpimg_20240315143005.png"));
}

// With no answer left (a person pressed Cancel) the scan ends instead of asking for ever.
TEST_F(ScannerWindowTest, CancelledNamePromptEndsTheScan) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    clickScan();
    // No answers are queued, so the first prompt counts as cancelled. The prompt comes after page
    // 1 is read, and the feeder is not read again.
    EXPECT_EQ(dialogs->prompts.size(), 1);
    EXPECT_EQ(scanner->events, QStringList({QStringLiteral("read 1"), QStringLiteral("scan returned")}));
    EXPECT_TRUE(http->requests().isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Scan ended: no file name"));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), QString());
}

TEST_F(ScannerWindowTest, EmptyPageIsNotSentAndTakesNoNumber) {
    open();
    // A null image stands for an empty page. It is skipped without using a page number or a clock
    // second, so page 3 becomes n_pg2 stamped 143006.
    scanner->pages = {testPage(20, 20), QImage(), testPage(20, 20)};
    typeName(QStringLiteral("n"));
    clickScan();
    EXPECT_EQ(uploadedNames(), QStringList({QStringLiteral("n_20240315143005.png"),
                                            QStringLiteral("n_pg2_20240315143006.png")}));
    EXPECT_EQ(dialogs->messages,
              QStringList{QStringLiteral("1 page came from the scanner empty and was not sent.")});
    EXPECT_EQ(status(), QStringLiteral("Done"));
}

TEST_F(ScannerWindowTest, EnterInTheNameBoxStartsAScan) {
    open();
    scanner->pages = {testPage(20, 20)};
    auto* edit = find<QLineEdit>("Edit1");
    QTest::keyClicks(edit, QStringLiteral("xray"));
    // Typing alone does not create a scanner object.
    EXPECT_EQ(scanner->created, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    waitForUploads();
    EXPECT_EQ(uploadedNames(), QStringList{QStringLiteral("xray_20240315143005.png")});
    // Return and keypad Enter both start a scan, and the name stays in the box for the next one.
    QTest::keyClick(edit, Qt::Key_Enter); // the keypad's Enter
    waitForUploads();
    EXPECT_EQ(http->requests().size(), 2);
    EXPECT_EQ(edit->text(), QStringLiteral("xray"));
}

TEST_F(ScannerWindowTest, OnlyExactlyHttpsTurnsOnTls) {
    // Only lower-case https asks for verified TLS; upper case, http and empty all stay plain.
    const struct {
        QString scheme;
        platform::TlsMode tls;
    } cases[] = {{QStringLiteral("https"), platform::TlsMode::Verified},
                 {QStringLiteral("HTTPS"), platform::TlsMode::PlainOnly},
                 {QStringLiteral("http"), platform::TlsMode::PlainOnly},
                 {QString(), platform::TlsMode::PlainOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme.toStdString());
        // Each case opens a new window, which replaces the previous one.
        open(c.scheme);
        typeName(QStringLiteral("n"));
        scanner->pages = {testPage(10, 10)};
        clickScan();
        ASSERT_FALSE(http->requests().isEmpty());
        EXPECT_EQ(http->requests().last().options.tls, c.tls);
    }
    // The first case was https, so its URL carries that scheme.
    EXPECT_EQ(http->requests().first().url,
              QStringLiteral("https://127.0.0.1:8080/php/documents/file_handler.php"));
}

// A failed upload loses nothing: that page and the later ones of the scan (not tried, so the
// server keeps the pages in order) are kept in a private folder of the user that outlives the
// program, the user is told how many and where, and "Send Again" sends them in order under
// their own names.
TEST_F(ScannerWindowTest, FailedPagesAreKeptAndSentAgainInOrder) {
    const struct {
        const char* what;
        std::function<void()> fail;
        bool errorBox;
        QString firstLine;
    } cases[] = {
        {"error status",
         [] {
             throw platform::HttpStatusError(500, QStringLiteral("Internal Server Error"),
                                             QStringLiteral("HTTP/1.1 500 Internal Server Error"), "oops");
         },
         false, QStringLiteral("There was an error uploading the file! - 500")},
        {"no answer",
         [] {
             throw platform::HttpConnectionError(
                 QStringLiteral("Failed to connect to 127.0.0.1 port 8080: Connection refused"));
         },
         true, QStringLiteral("Failed to connect to 127.0.0.1 port 8080: Connection refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->messages.clear();
        dialogs->errors.clear();
        open();
        scanner->pages = {testPage(20, 20), testPage(21, 21), testPage(22, 22)};
        typeName(QStringLiteral("n"));
        const qsizetype before = http->requests().size();
        // The fake has already recorded the current request when the responder runs, so size
        // before + 2 means page 2 of this case.
        http->setResponder([&](const FakeHttp::Request& request) -> HttpReply {
            if (http->requests().size() == before + 2)
                c.fail();
            return stored(request);
        });
        // The clock is reset so that every case produces the same stamps.
        platform::setClock(std::make_unique<SteppingClock>(kStart));
        clickScan();
        // Page 1 went; page 2 failed; page 3 was not tried.
        EXPECT_EQ(http->requests().size(), before + 2);
        const QString text =
            c.firstLine + QStringLiteral("\n2 pages were not sent. They are kept in ") + keptFolder() +
            QStringLiteral(". Press \"Send Again\" to send them, in order and under their own "
                           "names, once the server can be reached.");
        // An error status is reported in a message box and a connection failure in the error box;
        // both add the count and the folder.
        EXPECT_EQ(c.errorBox ? dialogs->errors : dialogs->messages, QStringList{text});
        EXPECT_EQ(status(), QStringLiteral("Pages not sent"));
        EXPECT_EQ(pageFilesLeft(), QStringList());
        EXPECT_EQ(keptFiles().size(), 4); // each page and its names
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(keptFolder()).constData(), &info), 0);
        // Only the user may read, write or enter the kept folder: the permission bits are exactly
        // 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u);

        // The pages outlive the program and are offered to the next one for this patient.
        form.reset();
        open();
        EXPECT_TRUE(find<QWidget>("PanelNotSent")->isVisible());
        EXPECT_EQ(find<QLabel>("LabelNotSent")->text(),
                  QStringLiteral("2 pages of this patient were not sent."));
        EXPECT_EQ(form->height(), 58 + 28);

        // Send Again while the server still refuses: the pages and their names stay, and so
        // does the offer.
        const QStringList keptBefore = keptFiles();
        dialogs->messages.clear();
        dialogs->errors.clear();
        // Every attempt fails from here on.
        http->setResponder([&](const FakeHttp::Request&) -> HttpReply {
            c.fail();
            return {};
        });
        QTest::mouseClick(find<QPushButton>("ButtonSendAgain"), Qt::LeftButton);
        waitForUploads();
        // Send Again stops at the first failure, so only page 2 is tried, and none of the kept
        // files is removed.
        EXPECT_EQ(http->requests().size(), before + 3); // the first kept page only, then it stops
        EXPECT_EQ(keptFiles(), keptBefore);
        EXPECT_EQ((c.errorBox ? dialogs->errors : dialogs->messages).size(), 1);
        EXPECT_TRUE(find<QWidget>("PanelNotSent")->isVisible());
        EXPECT_EQ(find<QLabel>("LabelNotSent")->text(),
                  QStringLiteral("2 pages of this patient were not sent."));
        EXPECT_TRUE(find<QPushButton>("ButtonSendAgain")->isEnabled());

        http->setResponder([](const FakeHttp::Request& request) { return stored(request); });
        QTest::mouseClick(find<QPushButton>("ButtonSendAgain"), Qt::LeftButton);
        waitForUploads();
        // Two more requests: pages 2 and 3 under their original names and temporary names, stamped
        // with the times they were scanned rather than now.
        ASSERT_EQ(http->requests().size(), before + 5);
        EXPECT_EQ(partValue(http->requests().at(before + 3), "fileName"), "n_pg2_20240315143006.png");
        EXPECT_EQ(http->requests().at(before + 3).parts.at(4).fileName,
                  QStringLiteral("tmpimg_pg2_20240315143006.png"));
        EXPECT_EQ(partValue(http->requests().at(before + 4), "fileName"), "n_pg3_20240315143007.png");
        EXPECT_TRUE(jpegInfo(http->requests().at(before + 4).parts.at(4).data).baseline);
        // Once both are sent, the folder is emptied, the panel is hidden and the window returns to
        // 58 pixels.
        EXPECT_EQ(keptFiles(), QStringList());
        EXPECT_FALSE(find<QWidget>("PanelNotSent")->isVisible());
        EXPECT_EQ(form->height(), 58);
        EXPECT_EQ(status(), QStringLiteral("Done"));
    }
}

// Kept pages belong to their patient: another patient's window does not offer them.
TEST_F(ScannerWindowTest, KeptPagesAreOfferedOnlyForTheirPatient) {
    open();
    scanner->pages = {testPage(20, 20)};
    typeName(QStringLiteral("n"));
    http->setResponder([](const FakeHttp::Request&) -> HttpReply {
        throw platform::HttpStatusError(404, QStringLiteral("Not Found"),
                                        QStringLiteral("HTTP/1.1 404 Not Found"), {});
    });
    clickScan();
    EXPECT_TRUE(find<QWidget>("PanelNotSent")->isVisible());
    // A patient id that would climb out of a folder to 1234 is not offered 1234's pages.
    form = std::make_unique<scanner::TForm1>(QStringList{QStringLiteral("ovScanner"),
                                                         QStringLiteral("127.0.0.1:8080"),
                                                         QStringLiteral("../1234"), QStringLiteral("http")});
    form->show();
    EXPECT_FALSE(find<QWidget>("PanelNotSent")->isVisible());
}

// A page that cannot be written on this computer stops the feeder, with a message.
TEST_F(ScannerWindowTest, LocalWriteFailureStopsTheFeeder) {
    // A temporary folder below a plain file can never be made.
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // TMPDIR now names a plain file.
    qputenv("TMPDIR", blocker.fileName().toUtf8());
    open();
    // Six pages, so stopping early shows up as fewer than six reads.
    scanner->pages = QList<QImage>(6, testPage(20, 20));
    typeName(QStringLiteral("n"));
    clickScan();
    EXPECT_LT(scanner->events.filter(QStringLiteral("read")).size(), 6);
    EXPECT_TRUE(http->requests().isEmpty());
    ASSERT_EQ(dialogs->errors.size(), 1);
    // The error names the page and ends by saying that the feeder was stopped.
    EXPECT_TRUE(dialogs->errors.at(0).startsWith(u"Page 1 could not be saved on this computer: "))
        << dialogs->errors.at(0).toStdString();
    EXPECT_TRUE(dialogs->errors.at(0).contains(u"The feeder was stopped."));
    EXPECT_EQ(status(), QStringLiteral("Pages not sent"));
}

// Message and error boxes are titled like the window.
TEST_F(ScannerWindowTest, BoxesCarryTheWindowsCaption) {
    open();
    QString title;
    // Runs inside the modal box's own event loop, reads its title and closes it, so showError can
    // return.
    QTimer::singleShot(0, form.get(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->close();
        }
    });
    // The real Qt dialogs, not the recording ones, so the actual box title is seen.
    platform::makeQtDialogs()->showError(QStringLiteral("x"));
    EXPECT_EQ(title, QStringLiteral("Orivex Scanner v2.5"));
}

TEST_F(ScannerWindowTest, LeavingTheWindowDuringAPageReleasesTheScannerOnlyAfterTheTransfer) {
    open();
    scanner->pages = {testPage(20, 20), testPage(20, 20)};
    // The name prompt takes the focus from the window, as a real one does.
    QList<int> aliveWhileShown;
    // The name prompt comes while page 1 is being handed over. Deactivating then must keep the
    // scanner alive (count 1) until that transfer ends.
    dialogs->whileShown = [&] {
        form->FormDeactivate();
        aliveWhileShown << scanner->alive;
    };
    dialogs->answers = {QStringLiteral("n")};
    clickScan();
    EXPECT_EQ(aliveWhileShown, QList<int>({1}));
    // The release comes only after the scan call has returned.
    EXPECT_EQ(scanner->events.mid(scanner->events.size() - 2),
              QStringList({QStringLiteral("scan returned"), QStringLiteral("released")}));
    EXPECT_EQ(scanner->alive, 0);
    EXPECT_FALSE(form->hasTwain());

    // Outside a scan the release is immediate, and the next Scan makes a new object.
    dialogs->whileShown = nullptr;
    clickScan();
    // created counts every object made: one for the first scan and one for this scan.
    EXPECT_EQ(scanner->created, 2);
    // With no scan running, deactivation releases the scanner at once.
    form->FormDeactivate();
    EXPECT_EQ(scanner->alive, 0);
}

TEST_F(ScannerWindowTest, NoDriverOrNoSourceChosenDoesNothingMore) {
    open();
    typeName(QStringLiteral("n"));
    scanner->pages = {testPage(20, 20)};
    // The fake now reports that no driver is installed.
    scanner->installed = false;
    clickScan();
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Twain is not installed.")});

    dialogs->messages.clear();
    scanner->installed = true;
    // A nullopt choice acts like a cancelled source list: no box, no read, no upload, and the
    // status stays empty.
    scanner->choice = std::nullopt;
    clickScan();
    EXPECT_TRUE(dialogs->messages.isEmpty() && dialogs->errors.isEmpty());
    EXPECT_TRUE(http->requests().isEmpty());
    EXPECT_EQ(scanner->events.filter(QStringLiteral("read")), QStringList());
    EXPECT_EQ(status(), QString());
}
