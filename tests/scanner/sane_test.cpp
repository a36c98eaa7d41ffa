// Real pages from SANE's test backend (a private configuration from tools/services/50-sane.sh),
// through the source's own dialog, and whole scans uploaded to the stand-in web server.
#include "blankpage.h"
#include "fakescanner.h"
#include "scannerfixture.h"
#include "simfixture.h"
#include "tform1.h"

#include "platform/dialogs.h"
#include "platform/http.h"
#include "platform/sane.h"
#include "platform/scandialog.h"
#include "platform/tlstrust.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <optional>
#include <thread>

namespace {

// Source name the test backend gives its feeder; runDialog checks the source list holds it, and
// the remembered-settings tests compare against it.
const QString kFeeder = QStringLiteral("Automatic Document Feeder");
// Path of the upload handler on the server; filters over the server's recorded entries match it
// exactly, or as a suffix when the address carried an extra path.
const QString kFileHandler = QStringLiteral("/php/documents/file_handler.php");

// A fake HTTP client for the window's uploads; owned by the HTTP seam.
platform::FakeHttp* installFakeHttp() {
    auto fake = std::make_unique<platform::FakeHttp>();
    platform::FakeHttp* http = fake.get();
    // The seam takes ownership, so the returned pointer is usable only while that client stays
    // installed; each test installs its own before building a window.
    platform::setHttpClientFactory(std::move(fake));
    return http;
}

bool saneReady() {
    // An empty result means the backend is not set up; every SANE test then returns at once and
    // counts as passed without scanning.
    return !testenv::service("SANE_CONFIG_DIR", "SANE's test backend (tools/services/50-sane.sh)").isEmpty();
}

// Outcome of one runDialog call, filled by the page handler and the finished signal while Scan
// runs.
struct DialogRun {
    QList<QImage> pages;
    QString status;   // the dialog's status line once Scan has returned
    int cancelAt = 0; // the handler stops the feeder at this page; 0: never
    // Stays -1 unless the dialog emits finished, so -1 reads as "still open" in the jam test.
    int result = -1;
};

// Runs the test device's dialog with the given choices and presses Scan.
DialogRun runDialog(const QString& source, const QString& mode, int dpi, int cancelAt = 0) {
    DialogRun run;
    run.cancelAt = cancelAt;
    // The library must be loaded before a device is opened; on failure the empty run also makes
    // the page-count checks fail.
    const auto sane = platform::SaneLibrary::load();
    EXPECT_TRUE(sane);
    if (!sane)
        return run;
    platform::SaneDevice device(QStringLiteral("test:0"));
    platform::ScanDialog dialog(device, 0, QStringLiteral("test:0"),
                                [&](int, const QImage& page, bool& cancel) {
                                    // copy() makes a deep copy, so each stored page no longer
                                    // shares data with the image the dialog passed in.
                                    run.pages << page.copy();
                                    // Compared after the page is added, so the size is at least 1
                                    // and a cancelAt of 0 never matches; with 2 the feeder stops
                                    // after the second page.
                                    cancel = run.pages.size() == run.cancelAt;
                                });
    // Shown first, because the next checks need the combo boxes visible.
    dialog.show();
    auto* sources = dialog.findChild<QComboBox*>(QStringLiteral("sourceBox"));
    auto* modes = dialog.findChild<QComboBox*>(QStringLiteral("modeBox"));
    auto* resolutions = dialog.findChild<QComboBox*>(QStringLiteral("resolutionBox"));
    EXPECT_TRUE(sources && modes && resolutions);
    EXPECT_TRUE(sources->isVisible() && modes->isVisible() && resolutions->isVisible());
    EXPECT_TRUE(sources->findText(kFeeder) >= 0);
    sources->setCurrentText(source);
    modes->setCurrentText(mode);
    // findData gives -1 for a resolution the device does not list; index -1 leaves nothing chosen,
    // which the next check reports with the dpi.
    resolutions->setCurrentIndex(resolutions->findData(dpi));
    EXPECT_GE(resolutions->currentIndex(), 0) << dpi << " dpi not offered";
    // Connected before Scan is pressed, so a dialog that accepts itself during the scan has its
    // result recorded.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int result) { run.result = result; });
    // The pages and the status are read straight after the click, so the scan runs to its end
    // inside it.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("scanButton")), Qt::LeftButton);
    run.status = dialog.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
    return run;
}

} // namespace

TEST(SaneSource, FeederDeliversPageAfterPageUntilEmpty) {
    if (!saneReady())
        return;
    const DialogRun run = runDialog(kFeeder, QStringLiteral("Color"), 50);
    // The test backend's feeder holds ten pages.
    ASSERT_EQ(run.pages.size(), 10);
    // A4 is 210 by 297 mm: 210 / 25.4 × 50 ≈ 413.4 and 297 / 25.4 × 50 ≈ 584.6, both cut down to
    // whole pixels.
    for (const QImage& page : run.pages) {
        // Color pages arrive as 24-bit RGB, three bytes per pixel.
        EXPECT_EQ(page.format(), QImage::Format_RGB888);
        EXPECT_EQ(page.size(), QSize(413, 584)); // A4 at 50 dpi
    }
    EXPECT_EQ(run.result, QDialog::Accepted);
}

// A backend that asks for its reader thread to be cancellable at any instruction gets the
// ordinary kind: the call it makes, looked up as a library loaded at run time looks it up.
// (Cancelled inside the C library, the reader left its locale lock held and the program hung
// at exit after a scan that ended in an error.)
TEST(SaneSource, ReaderThreadsAreCancelledOnlyAtTheirBlockingCalls) {
    using SetCancelType = int (*)(int, int*);
    // Looked up through RTLD_DEFAULT, the name resolves the way SANE's backends resolve it at run
    // time, so an override the program exports is found first.
    const auto setCancelType = reinterpret_cast<SetCancelType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    ASSERT_NE(setCancelType, nullptr);
    int asked = -1;
    int got = -1;
    // A new thread, joined at once, keeps the changed cancellation type off the test's own thread.
    std::thread([&] {
        // asked holds the return code of the asynchronous request; 0 means the call reported
        // success.
        asked = setCancelType(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        // Setting deferred again stores the previous type in got; deferred there shows the
        // asynchronous request left the thread deferred.
        setCancelType(PTHREAD_CANCEL_DEFERRED, &got);
    }).join();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(got, PTHREAD_CANCEL_DEFERRED);
}

// The override changes the cancellation of every library in the process, the web engine's
// included, so only the program that loads SANE carries it.
TEST(SaneSource, OnlyTheScannerProgramReplacesTheCancellationType) {
    const struct {
        const char* program;
        bool replaces;
    } programs[] = {
        {OVSCANNER_EXE, true}, {OVCLIENTTOOLS_EXE, false}, {OVADMIN_EXE, false}, {OVUDATRACKER_EXE, false}};
    for (const auto& p : programs) {
        QProcess nm;
        // nm -D --defined-only lists the dynamic symbols each binary defines; " T
        // pthread_setcanceltype" means the program exports its own code under that name.
        nm.start(QStringLiteral("nm"),
                 {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromUtf8(p.program)});
        // Thirty seconds at most; a missing nm fails here with the process error rather than as a
        // symbol mismatch.
        ASSERT_TRUE(nm.waitForFinished(30000))
            << "nm (binutils) did not run: " << nm.errorString().toStdString();
        ASSERT_EQ(nm.exitCode(), 0) << p.program << ": " << nm.readAllStandardError().constData();
        const QByteArray symbols = nm.readAllStandardOutput();
        // The leading space and the trailing newline match the whole symbol name, not longer names
        // containing it.
        EXPECT_EQ(symbols.contains(" T pthread_setcanceltype\n"), p.replaces) << p.program;
    }
}

TEST(SaneSource, FlatbedDeliversOnePageAndTheHandlerCanStopAFeeder) {
    if (!saneReady())
        return;
    const DialogRun flatbed = runDialog(QStringLiteral("Flatbed"), QStringLiteral("Gray"), 75);
    ASSERT_EQ(flatbed.pages.size(), 1);
    EXPECT_EQ(flatbed.pages.at(0).format(), QImage::Format_Grayscale8);
    // The same A4 sheet at 75 dpi: 210 / 25.4 × 75 ≈ 620.1 and 297 / 25.4 × 75 ≈ 876.97, both cut
    // down.
    EXPECT_EQ(flatbed.pages.at(0).size(), QSize(620, 876));
    // Qt keeps resolution in dots per metre; 75 dpi is about 2952.8 per metre, and × 0.0254 rounds
    // back to 75.
    EXPECT_EQ(qRound(flatbed.pages.at(0).dotsPerMeterX() * 0.0254), 75);
    EXPECT_EQ(flatbed.result, QDialog::Accepted);

    // With cancelAt 2 the handler cancels on the second page, so only two of the feeder's ten
    // pages arrive.
    EXPECT_EQ(runDialog(kFeeder, QStringLiteral("Color"), 50, 2).pages.size(), 2);
}

// A jammed feeder is told once, and the dialog stays open, ready for another try.
TEST(SaneSource, ADeviceErrorIsToldAndLeavesTheDialogReady) {
    if (!saneReady())
        return;
    // Holds the jam configuration, the dialog log and the answers path; it is removed when the
    // test ends.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Writes a backend configuration whose reads report a jam; the directory it returns is written
    // into SANE_CONFIG_DIR right after the run.
    const QString services =
        testenv::useSaneConfigWith(work.path(), "read-status-code \"SANE_STATUS_JAMMED\"\n");
    ASSERT_FALSE(services.isEmpty());
    const QString log = work.filePath(QStringLiteral("dialogs.log"));
    // Scripted dialogs write each message to the log instead of showing it, which lets the test
    // count how often the jam was told.
    platform::setDialogs(platform::makeScriptedDialogs(log, work.filePath(QStringLiteral("answers.txt"))));

    const DialogRun run = runDialog(kFeeder, QStringLiteral("Color"), 50);
    qputenv("SANE_CONFIG_DIR", services.toUtf8());
    EXPECT_TRUE(run.pages.isEmpty());
    EXPECT_EQ(run.result, -1); // not closed
    // The status is back at the prompt, showing the dialog is ready for another try.
    EXPECT_EQ(run.status, QStringLiteral("Put the paper in and press Scan."));
    QFile told(log);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    // Counting occurrences, not just presence, checks that the error was told once only.
    EXPECT_EQ(told.readAll().count("Document feeder jammed"), 1);
}

// The window runs the device's own dialog modally; a person presses Scan in it.
TEST(SaneSource, WindowRunsTheDevicesOwnDialogAndSendsItsPage) {
    if (!saneReady())
        return;
    // Messages and errors the window would show are recorded instead; both lists must stay empty.
    RecordingDialogs* dialogs = installRecordingDialogs();
    // Uploads go to this client and are recorded there, which the request count below reads.
    platform::FakeHttp* http = installFakeHttp();
    // Arguments: program name, server address, patient id and scheme, in the same order
    // ScannerUploadTest::scan uses.
    scanner::TForm1 form({QStringLiteral("ovScanner"), QStringLiteral("127.0.0.1:9"), QStringLiteral("1234"),
                          QStringLiteral("http")});
    form.show();
    form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("letter"));
    QString title;
    // Button1's click blocks while the modal dialog runs its own event loop, so this timer, polled
    // every 20 ms inside that loop, is what presses Scan.
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, &press, [&] {
        auto* dialog = qobject_cast<platform::ScanDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first so the dialog is handled once; press.isActive later tells whether it was
        // ever found.
        press.stop();
        title = dialog->windowTitle();
        dialog->findChild<QComboBox*>(QStringLiteral("sourceBox"))->setCurrentText(QStringLiteral("Flatbed"));
        auto* resolutions = dialog->findChild<QComboBox*>(QStringLiteral("resolutionBox"));
        resolutions->setCurrentIndex(resolutions->findData(50));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("scanButton")), Qt::LeftButton);
    });
    press.start();
    // Bounded: if the dialog never came up, the timer is still running and nothing was sent.
    QTimer::singleShot(20'000, &press, [] {
        if (auto* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    // Zero pages in flight means every upload the window started has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.pagesInFlight() == 0; }, 20'000));
    EXPECT_FALSE(press.isActive());
    EXPECT_TRUE(title.contains(u"test:0")) << title.toStdString();
    ASSERT_EQ(http->requests().size(), 1);
    // The fifth part is the page file, as the field-by-field checks in the upload test show.
    const auto& file = http->requests().at(0).parts.at(4);
    const JpegInfo jpeg = jpegInfo(file.data);
    // 413 by 584 is the 50 dpi flatbed page chosen in the dialog.
    EXPECT_EQ(QSize(jpeg.width, jpeg.height), QSize(413, 584));
    EXPECT_TRUE(dialogs->errors.isEmpty() && dialogs->messages.isEmpty())
        << dialogs->errors.join(u'|').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The window with SANE and the real HTTP client, scripted as a whole-process run would be.
class ScannerUploadTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Skipped, failed or SANE-less runs leave TMPDIR alone; each test also checks saneReady
        // itself.
        if (IsSkipped() || HasFailure() || !saneReady())
            return;
        ASSERT_TRUE(tmp.isValid());
        // Pointing TMPDIR at tmp puts the window's tmpimg page files where pageFilesLeft looks.
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void TearDown() override {
        // Both variables are unset and the orivex data folder is deleted, so pages one test keeps
        // unsent do not reach the next.
        qunsetenv("TMPDIR");
        qunsetenv("ORIVEX_DIALOG_LOG");
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orivex")).removeRecursively();
    }

    // Pages kept unsent for patient 1234, as .jpg file names.
    QStringList keptPages() const {
        return QDir(qEnvironmentVariable("XDG_DATA_HOME") +
                    QStringLiteral("/orivex/ovScanner/unsent/patient-1234"))
            .entryList({QStringLiteral("*.jpg")}, QDir::Files);
    }

    // Scans with the answers given to the source list and the source's settings; returns the
    // window (still open) and leaves the shown messages in dialogLines().
    std::unique_ptr<scanner::TForm1> scan(const QString& address, const QString& scheme, const QString& name,
                                          const QString& settings, const QStringList& laterAnswers = {}) {
        // Numbering the log and answers per run keeps each window's messages apart; dialogLines
        // reads only the latest log.
        const QString log = tmp.filePath(QStringLiteral("dialogs-%1.log").arg(++runs));
        const QString answers = tmp.filePath(QStringLiteral("answers-%1.txt").arg(runs));
        QFile file(answers);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // "0" answers the source list with its first entry; the next line is the source's
        // settings, e.g. "source=Flatbed;mode=Color;resolution=50", or empty to keep the
        // remembered values; laterAnswers follow for further questions.
        file.write(QStringLiteral("0\n%1\n").arg(settings).toUtf8());
        for (const QString& line : laterAnswers)
            file.write(line.toUtf8() + '\n');
        file.close();
        qputenv("ORIVEX_DIALOG_LOG", log.toUtf8());
        platform::setDialogs(platform::makeScriptedDialogs(log, answers));
        lastLog = log;
        auto form = std::make_unique<scanner::TForm1>(
            QStringList{QStringLiteral("ovScanner"), address, QStringLiteral("1234"), scheme});
        form->show();
        form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(name);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        // The wait captures the raw pointer, since the unique_ptr is moved out on return.
        const auto* shown = form.get();
        // Up to 60 s for all pages to finish sending.
        EXPECT_TRUE(QTest::qWaitFor([shown] { return shown->pagesInFlight() == 0; }, 60'000));
        return form;
    }

    QStringList dialogLines() const {
        QFile file(lastLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped, so a log ending in a newline gives no trailing empty entry.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList pageFilesLeft() const {
        QStringList files;
        // Page files named tmpimg* anywhere under tmp; an empty list means none was left behind
        // after sending or keeping.
        QDirIterator it(tmp.path(), {QStringLiteral("tmpimg*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().section(u'/', -1);
        return files;
    }

    QTemporaryDir tmp;
    QString lastLog;
    int runs = 0;
};

TEST_F(ScannerUploadTest, PagesReachTheServerOverTheSchemeAsGiven) {
    if (!saneReady())
        return;
    // The TLS address reuses only the port of httpsBase, written after 127.0.0.1.
    const QString httpsAddress = QStringLiteral("127.0.0.1:") + httpsBase.section(u':', -1);
    const QString plainAddress = base.mid(7);
    // Only lower-case "https" reaches the TLS port; "HTTPS" goes as plain HTTP to the plain port,
    // which its empty tls field checks.
    const struct {
        QString scheme;
        QString address;
        QString tls; // what the server saw; empty: plain HTTP
    } cases[] = {{QStringLiteral("https"), httpsAddress, QStringLiteral("TLSv1.3")},
                 {QStringLiteral("HTTPS"), plainAddress, QString()},
                 {QStringLiteral("http"), plainAddress, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme.toStdString());
        // The name holds a slash and a backslash; each becomes an underscore in the uploaded name,
        // so "tok/https\scan" is filed as "tok_https_scan", which plainName spells out.
        const QString name = QStringLiteral("%1/%2\\scan").arg(token, c.scheme);
        const auto form = scan(c.address, c.scheme, name,
                               QStringLiteral("source=%1;mode=Color;resolution=50").arg(kFeeder));
        EXPECT_EQ(dialogLines(), QStringList());
        const QString plainName = QStringLiteral("%1_%2_scan").arg(token, c.scheme);
        // Entries for this case only: the handler path plus a fileName starting with the case's
        // name, leaving out other cases and other tests' uploads.
        const auto uploads = entries([&](const QJsonObject& entry) {
            const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
            return entry.value(QStringLiteral("path")).toString() == kFileHandler &&
                   parts.at(2)
                       .toObject()
                       .value(QStringLiteral("value"))
                       .toString()
                       .startsWith(plainName + u'_');
        });
        ASSERT_EQ(uploads.size(), 10);
        for (int page = 1; page <= 10; ++page) {
            SCOPED_TRACE(page);
            const QJsonObject& entry = uploads.at(page - 1);
            EXPECT_EQ(entry.value(QStringLiteral("tls")).toString(), c.tls);
            EXPECT_EQ(entry.value(QStringLiteral("status")).toInt(), 200);
            const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
            EXPECT_EQ(headers.value(QStringLiteral("Accept")).toString(),
                      QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
            EXPECT_EQ(headers.value(QStringLiteral("User-Agent")).toString(),
                      QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
            const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
            ASSERT_EQ(parts.size(), 5);
            // The first page has no suffix, later pages "_pgN": page 3 of "tok_http_scan" is
            // uploaded as "tok_http_scan_pg3_…".
            const QString suffix = page == 1 ? QString() : QStringLiteral("_pg%1").arg(page);
            const QString uploaded = parts.at(2).toObject().value(QStringLiteral("value")).toString();
            EXPECT_TRUE(uploaded.startsWith(plainName + suffix + u'_')) << uploaded.toStdString();
            EXPECT_TRUE(uploaded.endsWith(u".png"));
            // The first four parts are plain-text fields in this fixed order.
            const QStringList values{QStringLiteral("upload"), QStringLiteral("store/1234/imported/"),
                                     uploaded, QStringLiteral("0")};
            const QStringList names{QStringLiteral("action"), QStringLiteral("serverPath"),
                                    QStringLiteral("fileName"), QStringLiteral("backupFile")};
            for (int i = 0; i < 4; ++i) {
                const QJsonObject part = parts.at(i).toObject();
                EXPECT_EQ(part.value(QStringLiteral("name")).toString(), names.at(i));
                EXPECT_EQ(part.value(QStringLiteral("value")).toString(), values.at(i));
                EXPECT_EQ(part.value(QStringLiteral("contentType")).toString(), QStringLiteral("text/plain"));
                EXPECT_EQ(part.value(QStringLiteral("transferEncoding")).toString(),
                          QStringLiteral("quoted-printable"));
            }
            const QJsonObject file = parts.at(4).toObject();
            EXPECT_EQ(file.value(QStringLiteral("name")).toString(), QStringLiteral("Filedata"));
            // The file part's name puts "tmpimg" where the patient name was: uploaded
            // "tok_http_scan_pg2_X.png" gives "tmpimg_pg2_X.png".
            EXPECT_EQ(file.value(QStringLiteral("fileName")).toString(),
                      QStringLiteral("tmpimg") + suffix + uploaded.mid(plainName.size() + suffix.size()));
            EXPECT_EQ(file.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/png"));
            EXPECT_EQ(file.value(QStringLiteral("transferEncoding")).toString(), QStringLiteral("binary"));
            const QByteArray stored =
                storedFile(QStringLiteral("orivex_docs/store/1234/imported/") + uploaded);
            // The size the server recorded for the part must equal the bytes it stored under
            // serverPath.
            EXPECT_EQ(file.value(QStringLiteral("size")).toInteger(), stored.size());
            const JpegInfo jpeg = jpegInfo(stored);
            EXPECT_TRUE(jpeg.baseline);
            EXPECT_EQ(jpeg.components, 3);
            EXPECT_EQ(QSize(jpeg.width, jpeg.height), QSize(413, 584));
        }
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
                  QStringLiteral("Done"));
    }
    // After all three cases no page file is left in tmp.
    EXPECT_EQ(pageFilesLeft(), QStringList());
}

TEST_F(ScannerUploadTest, PlainRequestToTheTlsPortFailsWithTheClientsTextAndKeepsThePage) {
    if (!saneReady())
        return;
    const QString httpsAddress = QStringLiteral("127.0.0.1:") + httpsBase.section(u':', -1);
    // Plain HTTP sent to the TLS port.
    auto form = scan(httpsAddress, QStringLiteral("http"), token,
                     QStringLiteral("source=Flatbed;mode=Color;resolution=50"));
    const QStringList lines = dialogLines();
    ASSERT_EQ(lines.size(), 1);
    // The line does not start with the program's own upload-error text; it carries the client's
    // text followed by the kept-page note.
    EXPECT_FALSE(lines.at(0).startsWith(u"There was an error uploading the file!"));
    EXPECT_TRUE(lines.at(0).contains(u" 1 page was not sent. It is kept in ")) << lines.at(0).toStdString();
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
              QStringLiteral("Pages not sent"));
    // None is left in tmp while one page is kept in the unsent folder.
    EXPECT_EQ(pageFilesLeft(), QStringList());
    EXPECT_EQ(keptPages().size(), 1);

    // An error status is the program's own message, and the page is kept too. SANE serves one
    // window of a process at a time.
    form.reset();
    // The failure is asked for on an address of this test's own, so that tests running at the
    // same time keep their uploads.
    failNext(u'/' + token + kFileHandler, 500);
    // The token path after host:port sends the request to the address set to fail.
    auto second = scan(base.mid(7) + u'/' + token, QStringLiteral("http"), token,
                       QStringLiteral("source=Flatbed;mode=Color;resolution=50"));
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().at(0).startsWith(
        QStringLiteral("There was an error uploading the file! - 500 1 page was")))
        << dialogLines().at(0).toStdString();
    // The second failure adds its page, so two are kept for the patient.
    EXPECT_EQ(keptPages().size(), 2);
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("LabelNotSent"))->text(),
              QStringLiteral("2 pages of this patient were not sent."));

    // Once the server answers, "Send Again" in the next window for the patient files both
    // pages under their own names.
    second.reset();
    // No token path here, so requests go to kFileHandler itself; the filter's endsWith accepts
    // both forms.
    scanner::TForm1 third(
        {QStringLiteral("ovScanner"), base.mid(7), QStringLiteral("1234"), QStringLiteral("http")});
    third.show();
    // Send Again scans nothing; it sends the pages kept for the patient.
    QTest::mouseClick(third.findChild<QPushButton*>(QStringLiteral("ButtonSendAgain")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return third.pagesInFlight() == 0; }, 20'000));
    EXPECT_EQ(keptPages(), QStringList()) << dialogLines().join(u'|').toStdString();
    const auto stored = entries([&](const QJsonObject& entry) {
        return entry.value(QStringLiteral("path")).toString().endsWith(kFileHandler) &&
               entry.value(QStringLiteral("status")).toInt() == 200 &&
               entry.value(QStringLiteral("parts"))
                   .toArray()
                   .at(2)
                   .toObject()
                   .value(QStringLiteral("value"))
                   .toString()
                   .startsWith(token + u'_');
    });
    // Two 200 answers whose fileName starts with the token; the failed 500 entry is left out by
    // its status.
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(third.findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
              QStringLiteral("Done"));
}

// The first upload to a server whose certificate nobody trusted asks, from the sending thread
// on the window's; No sends nothing and keeps the page; Yes pins the certificate for the user
// and "Send Again" sends the page.
TEST_F(ScannerUploadTest, FirstHttpsUploadAsksAndNoKeepsThePages) {
    if (!saneReady())
        return;
    testenv::TrustSandbox sandbox;
    platform::setTrustPromptsAllowed(true);
    // The guard turns prompts off again on every way out of the test, a failed assertion included.
    const auto promptsOff = qScopeGuard([] { platform::setTrustPromptsAllowed(false); });
    const QString httpsAddress = QStringLiteral("127.0.0.1:") + httpsBase.section(u':', -1);
    auto form = scan(httpsAddress, QStringLiteral("https"), token,
                     QStringLiteral("source=Flatbed;mode=Color;resolution=50"), {QStringLiteral("No")});
    const QStringList lines = dialogLines();
    // Two lines: the certificate question and the message that nothing was sent.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        lines.at(0).contains(QStringLiteral("The server %1 presents a certificate").arg(httpsAddress)))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).contains(u"was not trusted, so nothing was sent"_qs))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(u" 1 page was not sent. It is kept in "_qs))
        << lines.at(1).toStdString();
    EXPECT_EQ(keptPages().size(), 1);
    const auto uploads = [&] {
        return entries([&](const QJsonObject& entry) {
            return entry.value(QStringLiteral("path")).toString() == kFileHandler &&
                   entry.value(QStringLiteral("parts"))
                       .toArray()
                       .at(2)
                       .toObject()
                       .value(u"value"_qs)
                       .toString()
                       .startsWith(token + u'_');
        });
    };
    EXPECT_TRUE(uploads().isEmpty());
    // No was answered, so no pin is written for the user.
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());

    form.reset();
    // A new answers file holding only "Yes", since Send Again asks no source or settings questions
    // before the certificate.
    const QString answers = tmp.filePath(QStringLiteral("answers-yes.txt"));
    QFile file(answers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Yes\n");
    file.close();
    // Set by hand so dialogLines reads this window's log.
    lastLog = tmp.filePath(QStringLiteral("dialogs-yes.log"));
    platform::setDialogs(platform::makeScriptedDialogs(lastLog, answers));
    scanner::TForm1 again(
        {QStringLiteral("ovScanner"), httpsAddress, QStringLiteral("1234"), QStringLiteral("https")});
    again.show();
    QTest::mouseClick(again.findChild<QPushButton*>(QStringLiteral("ButtonSendAgain")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.pagesInFlight() == 0; }, 20'000));
    EXPECT_EQ(keptPages(), QStringList()) << dialogLines().join(u'|').toStdString();
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(uploads().at(0).value(QStringLiteral("tls")).toString(), u"TLSv1.3");
    const QStringList pins = testenv::TrustSandbox::userPinLines();
    ASSERT_FALSE(pins.isEmpty());
    // The newest pin line starts with the address and a space.
    EXPECT_TRUE(pins.last().startsWith(httpsAddress + u' ')) << pins.last().toStdString();
}

// Source, mode and resolution are remembered per user and per device: an empty settings line
// (a person who just presses Scan) scans as last time.
TEST_F(ScannerUploadTest, SettingsAreRememberedPerDevice) {
    if (!saneReady())
        return;
    // The suffix keeps this test's uploads apart from others sharing the token.
    const QString name = token + QStringLiteral("-remembered");
    // The first window remembers feeder, Gray and 50 dpi; it is closed at once so the next window
    // can open SANE.
    scan(base.mid(7), QStringLiteral("http"), name,
         QStringLiteral("source=%1;mode=Gray;resolution=50").arg(kFeeder))
        .reset();
    // An empty settings line, so the second scan runs on the remembered values and takes ten
    // feeder pages again.
    scan(base.mid(7), QStringLiteral("http"), name, QString()).reset();
    const auto uploads = entries([&](const QJsonObject& entry) {
        return entry.value(QStringLiteral("parts"))
            .toArray()
            .at(2)
            .toObject()
            .value(QStringLiteral("value"))
            .toString()
            .startsWith(name + u'_');
    });
    // Ten from each run gives 20; a second run from the flatbed would have given 11.
    EXPECT_EQ(uploads.size(), 20);
    const auto sane = platform::SaneLibrary::load();
    ASSERT_TRUE(sane);
    platform::SaneDevice device(QStringLiteral("test:0"));
    // Loads the values stored for test:0 once both windows are gone.
    device.applyRemembered();
    EXPECT_EQ(device.source(), kFeeder);
    EXPECT_EQ(device.mode(), QStringLiteral("Gray"));
    EXPECT_EQ(device.resolution(), 50);
    // test:1 was never scanned, so it does not take test:0's feeder and reports Flatbed.
    platform::SaneDevice other(QStringLiteral("test:1"));
    other.applyRemembered();
    EXPECT_EQ(other.source(), QStringLiteral("Flatbed"));
    // The dialog a person sees starts on the remembered values.
    platform::ScanDialog dialog(device, 0, QStringLiteral("test:0"), [](int, const QImage&, bool&) {});
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("sourceBox"))->currentText(), kFeeder);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("resolutionBox"))->currentData().toInt(), 50);
}

TEST_F(ScannerUploadTest, AProxyNamedInTheEnvironmentIsNotUsed) {
    if (!saneReady())
        return;
    // Nothing listens on port 9, so a request through the proxy would fail.
    const QByteArray names[] = {"http_proxy", "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY"};
    // The five variables are saved, cleared, then two set to port 9, covering lower- and
    // upper-case forms.
    QList<std::optional<QByteArray>> saved;
    for (const QByteArray& name : names)
        saved << (qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                              : std::nullopt);
    for (const QByteArray& name : names)
        qunsetenv(name.constData());
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("ALL_PROXY", "http://127.0.0.1:9");
    const auto form = scan(base.mid(7), QStringLiteral("http"), token + QStringLiteral("-proxy"),
                           QStringLiteral("source=Flatbed;mode=Color;resolution=50"));
    // Restored before the checks, so a failing expectation does not leave the proxy set for later
    // tests.
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (saved.at(i))
            qputenv(names[i].constData(), *saved.at(i));
        else
            qunsetenv(names[i].constData());
    }
    // No messages and "Done" show the upload reached the server without the proxy.
    EXPECT_EQ(dialogLines(), QStringList());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
              QStringLiteral("Done"));
}

// "Automatic": the feeder while it holds paper; once the feeder is empty before the first page,
// one page from the flatbed. The test backend's feeder holds ten sheets: the first run takes
// all ten (and stops there, as a handler may), so the second finds it empty.
TEST(SaneSource, AutomaticTakesTheFeederWhenItHoldsPaperElseTheFlatbed) {
    if (!saneReady())
        return;
    const auto sane = platform::SaneLibrary::load();
    ASSERT_TRUE(sane);
    platform::SaneDevice device(QStringLiteral("test:0"));
    // Automatic is offered first in the source list.
    EXPECT_EQ(device.sourceChoices().value(0), platform::kAutomaticSource);
    device.apply({.source = platform::kAutomaticSource,
                  .mode = QStringLiteral("Color"),
                  .resolution = 25,
                  .skipBlank = {}});
    // settings() keeps Automatic, while source() inside the handler reports the source actually
    // scanning.
    EXPECT_EQ(device.settings().source, platform::kAutomaticSource);
    const struct {
        int pages;
        QString source;
    } runs[] = {{10, kFeeder}, {1, QStringLiteral("Flatbed")}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.source.toStdString());
        QStringList sources;
        // Canceling at the tenth page stops the first run there; the second run delivers one page,
        // so it never cancels.
        const int pages = platform::scanPages(device, 0,
                                              [&](int, const QImage&, bool& cancel) {
                                                  sources << device.source();
                                                  cancel = sources.size() == 10;
                                              },
                                              {});
        EXPECT_EQ(pages, run.pages);
        // QStringList(n, s) repeats s n times: ten feeder names, then one Flatbed.
        EXPECT_EQ(sources, QStringList(run.pages, run.source));
    }
}

namespace {

// Test pictures from the test backend's feeder, one per page, handed over as a source does.
class PictureFeeder final : public platform::ScannerSource {
public:
    explicit PictureFeeder(QStringList pictures) : pictures_(std::move(pictures)) {}
    // SANE is loaded on the first call and kept for the feeder's lifetime; later calls reuse it.
    bool loadSourceManager() override {
        if (!sane_)
            sane_ = platform::SaneLibrary::load();
        return sane_ != nullptr;
    }
    // Always selects source 0.
    std::optional<int> selectSource() override { return 0; }
    void acquire(int source, const PageAcquired& onPage) override {
        platform::SaneDevice device(QStringLiteral("test:0"));
        device.apply({.source = kFeeder, .mode = QStringLiteral("Color"), .resolution = 50, .skipBlank = {}});
        // One page per picture name, in order; the loop ends early when a read returns no page.
        for (const QString& picture : std::as_const(pictures_)) {
            // Ends any frame in progress before the picture option is changed for the next read.
            device.endScan();
            device.setText("test-picture", picture);
            const auto page = device.readPage({});
            if (!page)
                return;
            bool cancel = false;
            onPage(source, *page, cancel);
        }
    }
    Choices choices() const override { return {QString(), true}; }

private:
    QStringList pictures_;
    std::unique_ptr<platform::SaneLibrary> sane_;
};

} // namespace

// A white page between patterned pages is not sent and the others are numbered without it; a
// black page is not blank.
TEST(SaneSource, BlankPagesAreSkippedAndTakeNoNumber) {
    if (!saneReady())
        return;
    RecordingDialogs* dialogs = installRecordingDialogs();
    platform::FakeHttp* http = installFakeHttp();
    // Pattern, white, pattern, black: only the white page is blank, leaving three uploads.
    const QStringList pictures{QStringLiteral("Color pattern"), QStringLiteral("Solid white"),
                               QStringLiteral("Color pattern"), QStringLiteral("Solid black")};
    // The window takes its pages from PictureFeeder through this factory.
    platform::setScannerSourceFactory([&] { return std::make_unique<PictureFeeder>(pictures); });
    {
        // Built inside a block so the window is destroyed before the factory is cleared.
        scanner::TForm1 form({QStringLiteral("ovScanner"), QStringLiteral("127.0.0.1:9"),
                              QStringLiteral("1234"), QStringLiteral("http")});
        form.show();
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("letter"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.pagesInFlight() == 0; }, 20'000));
        QStringList names;
        for (const auto& request : http->requests())
            names << QString::fromUtf8(request.parts.at(2).data).section(u'_', 0, -2);
        // The white second page is dropped, so the black fourth page is numbered pg3.
        EXPECT_EQ(names, QStringList({QStringLiteral("letter"), QStringLiteral("letter_pg2"),
                                      QStringLiteral("letter_pg3")}));
        EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("1 blank page was skipped.")});
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
                  QStringLiteral("Done: 1 blank skipped"));
    }
    // Clearing the factory returns later tests to the usual source.
    platform::setScannerSourceFactory({});
}

// Automatic and "Skip blank pages" are remembered like the other settings and shown again.
TEST_F(ScannerUploadTest, AutomaticAndSkipBlankAreRemembered) {
    if (!saneReady())
        return;
    const QString name = token + QStringLiteral("-auto");
    auto form = scan(base.mid(7), QStringLiteral("http"), name,
                     QStringLiteral("source=Automatic;resolution=25;skipblank=yes"));
    // "Done: feeder" shows Automatic found paper and took the feeder.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text(),
              QStringLiteral("Done: feeder"));
    EXPECT_EQ(dialogLines(), QStringList());
    // The window is closed before SANE is loaded again below.
    form.reset();
    {
        const auto sane = platform::SaneLibrary::load();
        ASSERT_TRUE(sane);
        platform::SaneDevice device(QStringLiteral("test:0"));
        device.applyRemembered();
        // The dialog is built after applyRemembered, so its controls start on the stored values.
        platform::ScanDialog dialog(device, 0, QStringLiteral("test:0"), [](int, const QImage&, bool&) {});
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("sourceBox"))->currentText(),
                  platform::kAutomaticSource);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("skipBlankBox"))->isChecked());
    }
    // Read without opening a device; skipBlank must hold true, not merely be unset.
    const platform::ScanSettings remembered = platform::rememberedSettings(QStringLiteral("test:0"));
    EXPECT_EQ(remembered.source, platform::kAutomaticSource);
    EXPECT_EQ(remembered.skipBlank, std::optional(true));
}
