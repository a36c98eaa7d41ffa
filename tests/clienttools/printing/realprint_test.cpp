// The real print path: the program's links, the print view module, the private CUPS daemon
// (tools/services/30-cups.sh) and the stand-in web server (tools/services/20-practice-sim.sh).
#include "testenv.h"

#include "settings/settings.h"
#include "ui/mainform.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {
using namespace Qt::StringLiterals;

constexpr int kPrintTimeoutMs = 60000;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return u"<%1 did not run: %2>"_s.arg(program, process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString mappedLibraries(qint64 pid) {
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

class RealPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString cups =
            testenv::service("CUPS_SERVER", "the private CUPS daemon (tools/services/30-cups.sh)");
        const QString jobFolder =
            testenv::service("ORIVEX_CUPS_JOBS", "the private CUPS daemon (tools/services/30-cups.sh)");
        const QString address = testenv::service("ORIVEX_WEB_ADDRESS", "the stand-in practice web server");
        // A missing service has failed the test already; its body must not run without it.
        ASSERT_FALSE(cups.isEmpty() || jobFolder.isEmpty() || address.isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            << "pdftotext (poppler-utils) is needed";
        jobs = QDir(jobFolder);
        server = address;
        existing = jobs.entryList({u"*.job"_s}, QDir::Files);
        setenv("ORIVEX_PRINT_VIEW_MODULE", ORIVEX_PRINT_VIEW_MODULE_PATH, 1);
        // The engine runs as root only without its sandbox; set here as well as in the test
        // properties, which ctest may not pass on whole.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
        clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
    }

    QString actionFile(const QString& type, const QString& docsFolder = u"orivex_docs"_s,
                       const QString& patientId = u"1001"_s) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write((u"[settings]\r\naction=print\r\ntype="_s + type + u"\r\npatient_id="_s + patientId +
                    u"\r\ndocs_folder="_s + docsFolder + u"\r\n"_s)
                       .toUtf8());
        return path;
    }

    // Jobs that arrived since SetUp, oldest first.
    QStringList newJobs() const {
        QStringList found;
        for (const QString& name : jobs.entryList({u"*.job"_s}, QDir::Files, QDir::Time | QDir::Reversed))
            if (!existing.contains(name))
                found.append(name);
        return found;
    }

    QString jobText(const QString& name) const { return run(u"pdftotext"_s, {jobs.filePath(name), u"-"_s}); }

    QTemporaryDir dir;
    QDir jobs;
    QString server;
    QStringList existing;
};

TEST_F(RealPrintTest, CardPrintsOnceOnTheCardPrinterAndDoneRestoresTheDefault) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    const QString before = platform::printers().defaultPrinter();
    ASSERT_EQ(before, u"FrontDesk"_s);
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::WriteSetting(clienttools::setting::apptType, u"Dedicated"_s);

    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s, actionFile(u"apptcard"_s)});
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Cards"_s);
    ASSERT_NE(form.WebBrowser1, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    ASSERT_EQ(newJobs().size(), 1);
    EXPECT_TRUE(newJobs().at(0).startsWith(u"Cards-"_s)) << newJobs().at(0).toStdString();
    const QString text = jobText(newJobs().at(0));
    EXPECT_TRUE(text.contains(u"Appointment Card"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Patient 1001"_s)) << text.toStdString();

    form.ColorButton2->click();
    QTRY_COMPARE_WITH_TIMEOUT(newJobs().size(), 2, kPrintTimeoutMs);
    EXPECT_TRUE(newJobs().at(1).startsWith(u"Cards-"_s));

    form.ColorButton1->click();
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_EQ(platform::printers().defaultPrinter(), u"FrontDesk"_s);
    EXPECT_EQ(newJobs().size(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// Frames inside the page complete loads of their own; the page still prints once per load.
TEST_F(RealPrintTest, PageWithFramesPrintsOncePerLoad) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    ORIVEX_REQUIRE_SERVICE(data, "ORIVEX_WEB_DATA", "the stand-in practice web server");
    const QString folder = u"framed"_s + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(data + u"/www/"_s + folder + u"/store/1001"_s);
    QFile page(data + u"/www/"_s + folder + u"/store/1001/apptcard.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Framed card</title></head><body><h1>Framed card</h1>"
               "<iframe src=\"/orivex_docs/store/1001/apptcard.html\"></iframe>"
               "<iframe src=\"/orivex_docs/store/1001/receipt.html\"></iframe></body></html>");
    page.close();

    clienttools::TForm1 form(
        {u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s, actionFile(u"apptcard"_s, folder)});
    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    EXPECT_TRUE(jobText(newJobs().at(0)).contains(u"Framed card"_s));
    // A print of its own follows every further request; anything printed by the frames'
    // loads would come before it.
    form.ColorButton2->click();
    QTRY_VERIFY_WITH_TIMEOUT(newJobs().size() >= 2, kPrintTimeoutMs);
    EXPECT_EQ(newJobs().size(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

// A page the server does not have (an unknown patient, here) or cannot serve must not come out of the card
// printer as the browser's error page: the print is refused with the reason.
TEST_F(RealPrintTest, PageThatDoesNotLoadIsNotPrinted) {
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    const QString dialogLog = dir.filePath(u"dialogs.log"_s);
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);

    clienttools::TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, server, u"-x"_s,
                              actionFile(u"apptcard"_s, u"orivex_docs"_s, u"999999"_s)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog), kPrintTimeoutMs);
    QFile log(dialogLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString shown = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(shown.startsWith(u"The page could not be loaded: http://"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"404"_s)) << shown.toStdString();
    // "Print Again" refuses the same way.
    form.ColorButton2->click();
    QTest::qWait(500);
    EXPECT_TRUE(newJobs().isEmpty()) << newJobs().join(u' ').toStdString();
}

// The program as the practice system starts it; the process shares this test's home, so
// the user's CUPS default it sets is the one this test reads.
TEST_F(RealPrintTest, ReceiptRunOfTheProgramPrintsOneJobOnTheReceiptPrinter) {
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-s"_s, server, u"-x"_s, actionFile(u"receipt"_s)});
    ASSERT_TRUE(process.waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(!newJobs().isEmpty(), kPrintTimeoutMs);
    EXPECT_EQ(platform::printers().defaultPrinter(), u"Receipts"_s);
    // The print run has loaded the engine: what the settings-run test looks for is there.
    EXPECT_TRUE(mappedLibraries(process.processId()).contains(u"libQt6WebEngineCore"_s));
    process.kill();
    process.waitForFinished(5000);

    ASSERT_EQ(newJobs().size(), 1);
    EXPECT_TRUE(newJobs().at(0).startsWith(u"Receipts-"_s)) << newJobs().at(0).toStdString();
    const QString text = jobText(newJobs().at(0));
    EXPECT_TRUE(text.contains(u"Receipt"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Patient 1001"_s)) << text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

TEST(PrintViewLoadingTest, TheProgramNeitherLinksNorLoadsTheWebEngineWhenItDoesNotPrint) {
    const QString programLinks = run(u"ldd"_s, {QStringLiteral(OVCLIENTTOOLS_EXE)});
    ASSERT_TRUE(programLinks.contains(u"libQt6Widgets"_s)) << programLinks.toStdString();
    EXPECT_FALSE(programLinks.contains(u"WebEngine"_s)) << programLinks.toStdString();
    EXPECT_TRUE(
        run(u"ldd"_s, {QStringLiteral(ORIVEX_PRINT_VIEW_MODULE_PATH)}).contains(u"libQt6WebEngineCore"_s));

    clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
    QTemporaryDir dir;
    const QString action = dir.filePath(u"action.ini"_s);
    QFile file(action);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[settings]\r\naction=settings\r\n");
    file.close();
    QProcess process;
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action});
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString log = qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
    const auto readLog = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(u": settings\r\n"_s), 20000);
    const QString mapped = mappedLibraries(process.processId());
    process.kill();
    process.waitForFinished(5000);
    ASSERT_TRUE(mapped.contains(u"libQt6Widgets"_s));
    EXPECT_FALSE(mapped.contains(u"WebEngine"_s));
}

} // namespace
