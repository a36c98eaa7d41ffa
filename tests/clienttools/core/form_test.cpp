/*
 * Tests of the main window TForm1, built straight from an argument list. SetUp installs printers
 * from FrontDeskPrinters, a recording process end and scripted dialogs whose log lies in the
 * temporary folder, so a dialogs.log that never appears means no dialog was shown. Each test then
 * checks the widgets, the stored settings and the shared log. logMessages reads the log back
 * without its time stamps, so the expected messages can be written out joined by '|'.
 */
#include "ui/mainform.h"

#include "app/log.h"
#include "settings/settings.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"

#include "frontdeskprinters.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;
using testenv::fileLines;
using testenv::LineEnd;

// Keeps what follows the first ": " of each CRLF line of ORIVEX_COMMON_DOCUMENTS/clienttools.log.
// For example, "<stamp> 09:05:07: Parse ini file" gives "Parse ini file": the colons inside the
// time are not followed by a blank, so they do not match.
QString logMessages() {
    QStringList messages;
    const QString log = qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
    for (const QString& line : fileLines(log, LineEnd::CrLf))
        messages.append(line.mid(line.indexOf(u": "_s) + 2));
    return messages.join(u'|');
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setPrinters(std::make_unique<FrontDeskPrinters>());
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        // The script of answers is empty, and the log goes into this test's own folder, so every
        // test starts with no dialog log.
        platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    }
    void TearDown() override {
        platform::setPrinters(nullptr);
        platform::setDialogs(nullptr);
    }
    // Writes content to action.ini, truncating what an earlier call left, and returns its path for
    // use as the -x argument.
    QString actionFile(const QByteArray& content) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(FormTest, StartUpFillsTheWindowAndStoresTheServer) {
    WriteSetting(setting::loggingEnabled, u"True"_s);
    WriteSetting(setting::apptcardPrinter, u"Card Printer"_s);
    WriteSetting(setting::receiptType, u"Dedicated"_s);
    // LF line ends and a capitalised action, so both the line-end handling and the exact action
    // compare are exercised.
    const QString ini = actionFile("[settings]\naction=Print\n");
    TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, u"10.1.1.1:8282"_s, u"-x"_s, ini});

    // Memo1 holds every argument, the program path included, one per line in the order given.
    EXPECT_EQ(form.Memo1->toPlainText(), u"/opt/OVClientTools\n-s\n10.1.1.1:8282\n-x\n"_s + ini);
    // Listed in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ListBoxPrinters->count() == 2; }, 5000));
    // The card label shows the stored appointment card printer; the receipt label stays empty
    // because no receipt printer was stored.
    EXPECT_EQ(form.LabelApptDefault->text(), u"Card Printer"_s);
    EXPECT_EQ(form.LabelReceiptDefault->text(), QString());
    EXPECT_EQ(form.ComboBoxReceiptType->currentText(), u"Dedicated"_s);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.systemShortNames.size(), 26);
    // The -s value was written to the store during construction.
    EXPECT_EQ(ReadSetting(setting::serverIp), u"10.1.1.1:8282"_s);
    // "Print" is not "print": shown and logged, nothing else.
    EXPECT_EQ(form.Label3->text(), u"Print"_s);
    // Three messages only: the load banner, the ini parse, and the action name as read.
    EXPECT_EQ(logMessages(), u"=== Load Client Tools ===|Parse ini file|Print"_s);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
}

TEST_F(FormTest, WithoutServerOptionTheStoredOneIsUsed) {
    WriteSetting(setting::serverIp, u"192.168.0.9"_s);
    TForm1 form({u"/opt/OVClientTools"_s, u"-x"_s});
    // Without -s the stored address is used; -x as the last argument has no value, so iniFileName
    // stays empty and Label3 keeps its "---".
    EXPECT_EQ(form.serverIP, u"192.168.0.9"_s);
    EXPECT_TRUE(form.iniFileName.isEmpty());
    EXPECT_EQ(form.Label3->text(), u"---"_s);
}

// A log that cannot be written is told once and stops nothing: the start-up goes on, and its
// lines are in the user's own log.
TEST_F(FormTest, ALogThatCannotBeWrittenIsToldOnceAndTheStartUpGoesOn) {
    WriteSetting(setting::loggingEnabled, u"True"_s);
    // The common documents folder named here does not exist, so the shared log cannot be written.
    qputenv("ORIVEX_COMMON_DOCUMENTS", dir.filePath(u"missing"_s).toUtf8());
    TForm1 form({u"/opt/OVClientTools"_s, u"-s"_s, u"h"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ListBoxPrinters->count() == 2; }, 5000));
    EXPECT_EQ(ReadSetting(setting::serverIp), u"h"_s);
    // One dialog line, although the run logs more than one line.
    EXPECT_EQ(fileLines(dir.filePath(u"dialogs.log"_s), LineEnd::Lf).size(), 1);
    // No -x, so the banner is the only line this run logs; it reaches the user's own log instead
    // of the shared one.
    EXPECT_EQ(fileLines(ownLogPath(), LineEnd::CrLf).size(), 1); // "=== Load Client Tools ==="
}

TEST_F(FormTest, DoneLogsAndEndsTheProcess) {
    WriteSetting(setting::loggingEnabled, u"True"_s);
    TForm1 form({u"/opt/OVClientTools"_s});
    // The recording process end keeps the test process alive and only records the end and its exit
    // code.
    form.ColorButton1->click();
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_EQ(platform::processEnd().exitCode(), 0);
    EXPECT_EQ(logMessages(), u"=== Load Client Tools ===|resetProgram|*** Done resetProgram + close ***"_s);
}

} // namespace
} // namespace clienttools
