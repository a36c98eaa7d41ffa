// The print rules with a fake print system and a fake print view: log and memo lines, the
// printer switch and its undoing, the page set-up, the page address.
#include "fakes.h"

#include "app/log.h"
#include "printing/printrules.h"
#include "settings/settings.h"
#include "ui/mainform.h"

#include "platform/dialogs.h"
#include "platform/printerswitch.h"
#include "platform/processend.h"
#include "platform/userstore.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace printingtest {

// Refuses the job with refusal as a PrintError when it is set; else reads the PDF the print run
// wrote at path and records it with the printer name. The returned job number is the count of jobs
// recorded, so the first job is 1.
int FakePrinters::printPdf(const QString& printer, const QString& path, const QString&) {
    if (!refusal.isEmpty())
        throw platform::PrintError(refusal);
    QFile file(path);
    // EXPECT rather than ASSERT: a file that cannot be read still records a job, with empty
    // content.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    jobs.append({printer, file.readAll()});
    return int(jobs.size());
}

namespace {
using namespace Qt::StringLiterals;
using clienttools::TForm1;
using testenv::fileLines;
using testenv::LineEnd;
namespace pagesetup = platform::pagesetup;

// The boxes shown under automation, one per line.
QStringList dialogLines(const QString& path) {
    return fileLines(path, LineEnd::Lf);
}

// The messages of the log, without their time stamps.
QStringList logMessages() {
    QStringList messages;
    // The log lives in the folder ORIVEX_COMMON_DOCUMENTS names, with CR LF line ends.
    const QString log = qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
    for (const QString& line : fileLines(log, LineEnd::CrLf))
        messages.append(line.mid(line.indexOf(u": "_s) + 2));
    return messages;
}

QString pageSetupValue(const QString& name) {
    // Opened without creating it, so reading never makes the key. The two markers keep apart a
    // missing key, a missing value and a value stored as an empty string.
    const auto key = platform::userStore().openKey(platform::kPageSetupKey, false);
    return key ? key->value(name).value_or(u"<missing>"_s) : u"<no key>"_s;
}

void writePageSetup(const QList<std::pair<QString, QString>>& values) {
    // An empty value is written as an empty string, so the name exists afterwards with nothing in
    // it.
    for (const auto& [name, value] : values)
        platform::userStore().writeString(platform::kPageSetupKey, name, value);
}

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three installed printers with FrontDesk as the user's default; ownership goes to the
        // platform and printers keeps a pointer for the checks.
        auto fake = std::make_unique<FakePrinters>(QStringList{u"FrontDesk"_s, u"Cards"_s, u"Receipts"_s},
                                                   u"FrontDesk"_s);
        printers = fake.get();
        platform::setPrinters(std::move(fake));
        // The application's printer selection outlives a form, so it is reset and the next
        // question picks up this test's default.
        platform::resetPrinterSelection();
        // Ending the process is only recorded, so DONE leaves the test running and ended() and
        // exitCode() can be checked.
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        // Each box shown is written as a line to dialogLog(); the file does not exist while no box
        // has been shown.
        platform::setDialogs(platform::makeScriptedDialogs(dialogLog(), {}));
        // Each print run asks the factory for its view: view always points at the newest one,
        // owned by its parent widget, and viewsMade counts them.
        clienttools::setPrintViewFactory([this](QWidget* parent) {
            view = new FakePrintView(parent);
            ++viewsMade;
            return view;
        });
        // Without logging the log file holds no lines for logMessages to read.
        clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
        // Every case starts with no switch recorded for the user.
        QFile::remove(platform::defaultSwitchRecordPath());
    }
    void TearDown() override {
        QFile::remove(platform::defaultSwitchRecordPath());
        // The factory captures this fixture, so it is cleared before the fixture goes.
        clienttools::setPrintViewFactory(nullptr);
        platform::setPrinters(nullptr);
        platform::resetPrinterSelection();
        platform::setDialogs(nullptr);
    }
    QString dialogLog() const { return dir.filePath(u"dialogs.log"_s); }
    QString actionFile(const QString& type, const QString& extra = {}) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        // Truncate keeps no tail of a longer earlier action file, as each call overwrites the same
        // file.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // extra is appended as given, so each line it adds must end with its own CR LF.
        file.write((u"[settings]\r\naction=print\r\ntype="_s + type + u"\r\npatient_id=1001\r\n"_s + extra)
                       .toUtf8());
        return path;
    }
    std::unique_ptr<TForm1> printRun(const QString& type, const QString& extra = {}) {
        return std::make_unique<TForm1>(QStringList{u"/opt/OVClientTools"_s, u"-s"_s, u"10.0.0.5:8282"_s,
                                                    u"-x"_s, actionFile(type, extra)});
    }
    // The log from the action on (start-up's own lines are tested elsewhere).
    static QStringList actionLog() { return logMessages().mid(3); }

    QTemporaryDir dir;
    FakePrinters* printers = nullptr;
    // Null until a run requests a page.
    FakePrintView* view = nullptr;
    int viewsMade = 0;
};

TEST_F(PrintingTest, DedicatedCardSwitchesPrintsAndDoneRestores) {
    // Dedicated makes setIE blank the header and footer and zero the four margins; the values
    // stored here must come back at DONE.
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::WriteSetting(clienttools::setting::apptType, u"Dedicated"_s);
    writePageSetup({{pagesetup::header, u"&w&bPage &p"_s},
                    {pagesetup::footer, u"&u&b&d"_s},
                    {pagesetup::marginBottom, u"0.75"_s},
                    {pagesetup::marginTop, u"0.5"_s},
                    {pagesetup::marginLeft, u"0.25"_s},
                    {pagesetup::marginRight, u"1"_s}});
    auto form = printRun(u"apptcard"_s);

    // The first three lines are start-up's own; actionLog() drops them.
    EXPECT_EQ(logMessages().mid(0, 3),
              (QStringList{u"=== Load Client Tools ==="_s, u"Parse ini file"_s, u"print"_s}));
    // The default is switched before the page set-up is changed, and each step logs its start and
    // its end.
    EXPECT_EQ(actionLog(), (QStringList{u"Initial set new printer to Cards"_s, u"SetDefaultPrinter Cards"_s,
                                        u"oldPrinter FrontDesk"_s, u"Done SetDefaultPrinter"_s,
                                        u"Initial setup IE Cards"_s, u"Start setIE"_s, u"OK to setIE"_s,
                                        u"Done setIE"_s}));
    // The memo reports the default found before the switch.
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith(u"\nDefault printer: FrontDesk"_s));
    EXPECT_EQ(printers->default_, u"Cards"_s);
    for (const QString& name : {pagesetup::header, pagesetup::footer})
        EXPECT_EQ(pageSetupValue(name), QString());
    for (const QString& name :
         {pagesetup::marginBottom, pagesetup::marginTop, pagesetup::marginLeft, pagesetup::marginRight})
        EXPECT_EQ(pageSetupValue(name), u"0"_s);
    // ASSERT so a run that made no view stops here instead of dereferencing null.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), form->PanelBrowser);
    EXPECT_EQ(form->WebBrowser1, view);
    // Built from the server, the default docs folder orivex_docs, patient 1001 and the type.
    EXPECT_EQ(view->urls, QStringList{u"http://10.0.0.5:8282/orivex_docs/store/1001/apptcard.html"_s});
    EXPECT_TRUE(printers->jobs.isEmpty()) << "nothing prints before the page has loaded";

    // completeLoad runs the handler the form set, which renders the page and queues it.
    view->completeLoad();
    ASSERT_EQ(printers->jobs.size(), 1);
    EXPECT_EQ(printers->jobs.at(0).printer, u"Cards"_s);
    EXPECT_EQ(view->layouts.at(0).margins(QPageLayout::Inch), QMarginsF(0, 0, 0, 0));

    // Print Again renders the loaded page once more; the fake's PDF depends only on the address,
    // so the two jobs' contents match.
    form->ColorButton2->click();
    ASSERT_EQ(printers->jobs.size(), 2) << "Print Again prints once more";
    EXPECT_EQ(printers->jobs.at(1).content, printers->jobs.at(0).content);

    // Only the lines DONE adds are compared.
    const int before = int(logMessages().size());
    // DONE puts back the old default and the page set-up found, then ends the process with exit
    // code 0.
    form->ColorButton1->click();
    EXPECT_EQ(
        logMessages().mid(before),
        (QStringList{u"resetProgram"_s, u"resetProgram oldPrinter FrontDesk"_s,
                     u"SetDefaultPrinter FrontDesk"_s, u"oldPrinter FrontDesk"_s, u"Done SetDefaultPrinter"_s,
                     u"Start resetIE"_s, u"Done resetIE"_s, u"*** Done resetProgram + close ***"_s}));
    EXPECT_TRUE(
        form->Memo1->toPlainText().endsWith(u"Default printer: FrontDesk\nDefault printer: FrontDesk"_s));
    EXPECT_EQ(printers->default_, u"FrontDesk"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::header), u"&w&bPage &p"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::footer), u"&u&b&d"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginBottom), u"0.75"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginTop), u"0.5"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginLeft), u"0.25"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginRight), u"1"_s);
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_EQ(platform::processEnd().exitCode(), 0);
    // No box was shown in the whole run.
    EXPECT_FALSE(QFile::exists(dialogLog()));
}

// CUPS stopped the queue (a jam) and keeps taking jobs: the person at the desk reads why and what
// to do above the page, without a box, and the job is queued all the same.
TEST_F(PrintingTest, APrintToAStoppedQueueSaysSoAboveThePageAndInTheLogAndIsStillQueued) {
    platform::QueueState jammed;
    jammed.stopped = true;
    jammed.message = u"paper jam"_s;
    jammed.reasons = {u"paused"_s};
    // Cards gets a default-made state, which is not stopped; Receipts and FrontDesk share the
    // jammed one.
    printers->states = {{u"Receipts"_s, jammed}, {u"FrontDesk"_s, jammed}, {u"Cards"_s, {}}};
    const struct {
        QString type;
        QString printer;
        bool stopped;
    } cases[] = {
        {u"receipt"_s, u"Receipts"_s, true},
        // No printer set for the kind: the user's default is the one looked at.
        {u"letter"_s, u"FrontDesk"_s, true},
        {u"apptcard"_s, u"Cards"_s, false},
    };
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    // Each case builds its own form, and the previous one is destroyed when its iteration ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        auto form = printRun(c.type);
        const QString notice =
            u"The printer \"%1\" is stopped, so nothing prints on it: CUPS gives \"paper jam\" (paused). "
            u"This print is queued and comes out once the printer is enabled again: put the printer right, "
            u"then enable it (cupsenable %1, or the desktop's printer settings)."_s.arg(c.printer);
        QLabel* shown = nullptr;
        // The queue state is read on the print run's worker, so the notice may come late: stopped
        // cases wait up to five seconds, and the Cards case waits 300 ms to see that none appears.
        const bool appeared = QTest::qWaitFor(
            [&] { return (shown = form->PanelBrowser->findChild<QLabel*>(u"LabelPrinterState"_s)); },
            c.stopped ? 5000 : 300);
        EXPECT_EQ(appeared, c.stopped);
        if (c.stopped) {
            EXPECT_EQ(shown->text(), notice);
            EXPECT_TRUE(logMessages().contains(notice));
        }
        // The job is queued even on a stopped queue, on the printer the case names.
        const qsizetype before = printers->jobs.size();
        view->completeLoad();
        ASSERT_EQ(printers->jobs.size(), before + 1);
        EXPECT_EQ(printers->jobs.last().printer, c.printer);
        // Calls DONE's slot directly, undoing this case's switch before the next case starts.
        form->ColorButton1Click();
    }
    EXPECT_FALSE(QFile::exists(dialogLog()));
}

TEST_F(PrintingTest, NormalReceiptKeepsMarginsAndAnEmptyHeaderStaysEmpty) {
    // The user's default here is Cards, so DONE must bring Cards back rather than FrontDesk.
    printers->default_ = u"Cards"_s;
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    clienttools::WriteSetting(clienttools::setting::receiptType, u"Normal"_s);
    // serverSsl True turns the address's scheme to https.
    clienttools::WriteSetting(clienttools::setting::serverSsl, u"True"_s);
    // An empty header is stored as an empty string, apart from a missing one.
    writePageSetup(
        {{pagesetup::header, QString()}, {pagesetup::footer, u"&d"_s}, {pagesetup::marginTop, u"0.4"_s}});
    auto form = printRun(u"receipt"_s);

    EXPECT_EQ(
        actionLog().mid(0, 5),
        (QStringList{u"Initial set new printer to Receipts"_s, u"SetDefaultPrinter Receipts"_s,
                     u"oldPrinter Cards"_s, u"Done SetDefaultPrinter"_s, u"Initial setup IE Receipts"_s}));
    EXPECT_EQ(view->urls, QStringList{u"https://10.0.0.5:8282/orivex_docs/store/1001/receipt.html"_s});
    EXPECT_EQ(pageSetupValue(pagesetup::marginTop), u"0.4"_s);
    // Normal writes no margins, so a name that was never stored stays missing.
    EXPECT_EQ(pageSetupValue(pagesetup::marginLeft), u"<missing>"_s);
    view->completeLoad();
    ASSERT_EQ(printers->jobs.size(), 1);
    EXPECT_EQ(printers->jobs.at(0).printer, u"Receipts"_s);
    // Stored margins in inches; a missing one is the browser's 0.75.
    EXPECT_EQ(view->layouts.at(0).margins(QPageLayout::Inch), QMarginsF(0.75, 0.4, 0.75, 0.75));

    form->ColorButton1Click();
    EXPECT_EQ(printers->default_, u"Cards"_s);
    // The empty header is still an empty string after DONE, not removed.
    EXPECT_EQ(pageSetupValue(pagesetup::header), QString());
    EXPECT_EQ(pageSetupValue(pagesetup::footer), u"&d"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginTop), u"0.4"_s);
}

// "DONE" pressed while the loaded page is still being rendered: its job is queued, on the
// printer it was printed to, before the process ends.
TEST_F(PrintingTest, DoneLetsThePageBeingRenderedPrintFirst) {
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    auto form = printRun(u"receipt"_s);
    // deferRender holds the PDF back until pendingRender is called, as the engine renders in the
    // background.
    view->deferRender = true;
    view->completeLoad();
    EXPECT_TRUE(printers->jobs.isEmpty());
    // The click below runs on this thread, so this timer can only fire while DONE waits for the
    // render; the checks after it show DONE let the job be queued before ending.
    QTimer::singleShot(50, view, [this] { view->pendingRender(); });
    form->ColorButton1->click();
    EXPECT_TRUE(platform::processEnd().ended());
    ASSERT_EQ(printers->jobs.size(), 1);
    EXPECT_EQ(printers->jobs.at(0).printer, u"Receipts"_s);
    // The switch to Receipts is undone at DONE.
    EXPECT_EQ(printers->default_, u"FrontDesk"_s);
}

TEST_F(PrintingTest, OtherTypeOrNoPrinterPrintsOnTheCurrentDefaultWithNothingSwitched) {
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    writePageSetup({{pagesetup::header, u"&w"_s}});
    // The capitalised Apptcard does not match the apptcard type the Cards setting is for, so it
    // too prints on the default.
    for (const QString& type : {u"letter"_s, u"receipt"_s, u"Apptcard"_s}) {
        SCOPED_TRACE(type.toStdString());
        // Removing the log per case keeps actionLog() to this case's lines.
        QFile::remove(qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s);
        printers->jobs.clear();
        // docs_folder replaces orivex_docs in the page address.
        auto form = printRun(type, u"docs_folder=practice_docs\r\n"_s);
        // No printer switch is logged at all for these types.
        EXPECT_EQ(actionLog(), QStringList());
        EXPECT_EQ(view->urls,
                  QStringList{u"http://10.0.0.5:8282/practice_docs/store/1001/"_s + type + u".html"_s});
        view->completeLoad();
        ASSERT_EQ(printers->jobs.size(), 1);
        EXPECT_EQ(printers->jobs.at(0).printer, u"FrontDesk"_s);
        // The page set-up is left as stored, and the empty action log shows setIE was not started.
        EXPECT_EQ(pageSetupValue(pagesetup::header), u"&w"_s);
        form->ColorButton1Click();
        EXPECT_EQ(actionLog(), (QStringList{u"resetProgram"_s, u"*** Done resetProgram + close ***"_s}));
        EXPECT_TRUE(printers->defaultsSet.isEmpty());
    }
}

// A configured printer that is not installed: printing on the default instead would put a card
// on plain paper. The message names the printer; nothing is switched, changed or printed.
TEST_F(PrintingTest, PrinterNotInstalledIsNamedAndNothingPrints) {
    // A printer name not among the fake's three.
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Gone Printer"_s);
    clienttools::WriteSetting(clienttools::setting::receiptType, u"Dedicated"_s);
    writePageSetup({{pagesetup::header, u"&w"_s}, {pagesetup::marginLeft, u"0.5"_s}});
    auto form = printRun(u"receipt"_s);
    EXPECT_EQ(
        dialogLines(dialogLog()),
        QStringList{u"The printer \"Gone Printer\" set for receipts is not installed on this computer, so "
                    u"nothing was printed. Choose an installed printer on the Printers page, or install "
                    u"this one."_s});
    EXPECT_EQ(actionLog(), QStringList{u"Initial set new printer to Gone Printer"_s});
    // The page is not even requested, and the page set-up keeps its stored values.
    EXPECT_EQ(viewsMade, 0) << "the page is not even requested";
    EXPECT_TRUE(printers->defaultsSet.isEmpty());
    EXPECT_EQ(pageSetupValue(pagesetup::header), u"&w"_s);
    EXPECT_EQ(pageSetupValue(pagesetup::marginLeft), u"0.5"_s);
    form->ColorButton1Click();
    // mid(1) skips the line naming the printer; DONE then has no switch to undo.
    EXPECT_EQ(actionLog().mid(1), (QStringList{u"resetProgram"_s, u"*** Done resetProgram + close ***"_s}));
    EXPECT_TRUE(printers->jobs.isEmpty());
}

// The job goes to the run's own printer by name, whatever another run made the default
// meanwhile; a run without a configured printer prints on the user's own default.
TEST_F(PrintingTest, JobsGoToTheirPrinterByNameWhateverTheDefaultIsNow) {
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    auto card = printRun(u"apptcard"_s);
    // The next printRun replaces view, so the card's view is kept here.
    FakePrintView* cardView = view;
    printers->default_ = u"Receipts"_s; // another run's switch
    cardView->completeLoad();
    auto letter = printRun(u"letter"_s);
    view->completeLoad();
    ASSERT_EQ(printers->jobs.size(), 2);
    EXPECT_EQ(printers->jobs.at(0).printer, u"Cards"_s);
    // This process holds the switch, so its record names the user's own default.
    EXPECT_EQ(printers->jobs.at(1).printer, u"FrontDesk"_s);
}

// The page is laid out on the paper the destination holds: a card printer's card, else the
// paper of the region.
TEST_F(PrintingTest, PageIsLaidOutOnThePrintersOwnDefaultMedium) {
    // An exact 54 by 86 mm page size, reported as the Cards printer's default medium.
    const QPageSize card(QSizeF(54, 86), QPageSize::Millimeter, u"om_card_54x86mm"_s, QPageSize::ExactMatch);
    printers->media.insert(u"Cards"_s, card);
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    clienttools::WriteSetting(clienttools::setting::apptType, u"Dedicated"_s);
    auto form = printRun(u"apptcard"_s);
    view->completeLoad();
    ASSERT_EQ(view->layouts.size(), 1);
    EXPECT_TRUE(view->layouts.at(0).pageSize().isEquivalentTo(card));
    // Dedicated also zeroes the margins of the layout given to the renderer.
    EXPECT_EQ(view->layouts.at(0).margins(QPageLayout::Inch), QMarginsF(0, 0, 0, 0));
    auto receipt = printRun(u"receipt"_s); // no receipt printer: the user's default, medium unknown
    view->completeLoad();
    // The regional paper: Letter where the locale measures in US units, else A4.
    const QPageSize regional(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                                 ? QPageSize::Letter
                                 : QPageSize::A4);
    // view is now the receipt run's view, so its first layout is the receipt's.
    EXPECT_TRUE(view->layouts.at(0).pageSize().isEquivalentTo(regional));
}

// A page that never answers is refused after the time limit, with the reason, and is not
// printed when it comes after all.
TEST_F(PrintingTest, PageThatNeverAnswersIsRefusedAfterTheTimeLimit) {
    const int limit = TForm1::pageLoadLimitMs;
    // The limit is a static of the form, shortened so the wait stays short and put back once the
    // refusal is seen.
    TForm1::pageLoadLimitMs = 1000;
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    auto form = printRun(u"receipt"_s);
    EXPECT_FALSE(QFile::exists(dialogLog()));
    // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls, which lets the form's load timer
    // fire.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dialogLog()), 5000);
    TForm1::pageLoadLimitMs = limit;
    const QString refusal =
        u"The page http://10.0.0.5:8282/orivex_docs/store/1001/receipt.html did not load within "
        u"1 seconds, so nothing was printed. Check that the practice server is reachable, then "
        u"start the print again."_s;
    EXPECT_EQ(dialogLines(dialogLog()), QStringList{refusal});
    // The hanging load is stopped once.
    EXPECT_EQ(view->stops, 1);
    // A load that completes after the refusal does not print; Print Again then repeats the refusal
    // and still queues nothing.
    view->completeLoad();
    form->ColorButton2->click();
    EXPECT_EQ(dialogLines(dialogLog()), (QStringList{refusal, refusal}));
    EXPECT_TRUE(printers->jobs.isEmpty());
    form->ColorButton1->click();
    // DONE still undoes the switch to Receipts.
    EXPECT_EQ(printers->default_, u"FrontDesk"_s);
}

// Another run of the user holds a switch to Cards (a live process in the record). This run
// names the user's own default as the old printer, not the other run's Cards; its "DONE"
// leaves the default with the run still holding one; once that run has ended without
// restoring (killed), the next start puts the user's own default back.
TEST_F(PrintingTest, OverlappingAndKilledRunsGiveTheUsersOwnDefaultBack) {
    QProcess other;
    // A sleeping process supplies a live pid for the record.
    other.start(u"sleep"_s, {u"60"_s});
    ASSERT_TRUE(other.waitForStarted(5000));
    const qint64 pid = other.processId();
    // own is the user's default before any switch; the one run holds Cards and is given by its pid
    // and its start ticks, or -1 when they cannot be read.
    const QJsonObject record{
        {u"own"_s, u"FrontDesk"_s},
        {u"runs"_s, QJsonArray{QJsonObject{{u"pid"_s, pid},
                                           {u"started"_s, platform::processStartTicks(pid).value_or(-1)},
                                           {u"printer"_s, u"Cards"_s}}}}};
    // Makes the record's folder first, since it may not exist yet.
    const auto writeRecord = [&record] {
        QDir().mkpath(QFileInfo(platform::defaultSwitchRecordPath()).path());
        QFile file(platform::defaultSwitchRecordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(record).toJson());
    };
    writeRecord();
    // The default as the other run left it.
    printers->default_ = u"Cards"_s;
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);

    auto form = printRun(u"receipt"_s);
    // The old printer logged is the record's own FrontDesk, not the Cards now set.
    EXPECT_EQ(actionLog().mid(0, 4),
              (QStringList{u"Initial set new printer to Receipts"_s, u"SetDefaultPrinter Receipts"_s,
                           u"oldPrinter FrontDesk"_s, u"Done SetDefaultPrinter"_s}));
    EXPECT_EQ(printers->default_, u"Receipts"_s);
    view->completeLoad();
    EXPECT_EQ(printers->jobs.value(0).printer, u"Receipts"_s);
    // DONE leaves Cards: the other run is alive and still holds its switch.
    form->ColorButton1Click();
    EXPECT_EQ(printers->default_, u"Cards"_s) << "the other run still holds its switch";

    // Killed, the other run ends without restoring anything.
    other.kill();
    other.waitForFinished(5000);
    // The log is removed so logMessages() shows only the next start's lines.
    QFile::remove(qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s);
    // A start without an action still checks the record: finding only ended runs, it restores own
    // and deletes the record.
    TForm1 next({u"/opt/OVClientTools"_s});
    EXPECT_EQ(printers->default_, u"FrontDesk"_s);
    EXPECT_EQ(logMessages(),
              (QStringList{u"=== Load Client Tools ==="_s,
                           u"Restored default printer FrontDesk, left switched by a run that ended"_s}));
    EXPECT_FALSE(QFile::exists(platform::defaultSwitchRecordPath()));
    // A default the user chose after the killed run is not taken away.
    writeRecord();
    printers->default_ = u"Receipts"_s;
    TForm1 again({u"/opt/OVClientTools"_s});
    EXPECT_EQ(printers->default_, u"Receipts"_s);
    EXPECT_FALSE(QFile::exists(platform::defaultSwitchRecordPath()));
}

TEST_F(PrintingTest, NoDefaultPrinterStopsTheActionBeforeThePageIsRequested) {
    // No default at all: the switch stops at its first step.
    printers->default_.clear();
    clienttools::WriteSetting(clienttools::setting::apptcardPrinter, u"Cards"_s);
    auto form = printRun(u"apptcard"_s);
    EXPECT_EQ(dialogLines(dialogLog()), QStringList{platform::kNoDefaultPrinterMessage});
    EXPECT_EQ(actionLog(),
              (QStringList{u"Initial set new printer to Cards"_s, u"SetDefaultPrinter Cards"_s}));
    // No view is made and no default set.
    EXPECT_EQ(viewsMade, 0);
    EXPECT_TRUE(printers->defaultsSet.isEmpty());
}

TEST_F(PrintingTest, PrintAgainWithNothingLoadedIsAnErrorAndChangesNothing) {
    // A run without -x prints nothing, and Print Again there shows one box.
    TForm1 settingsRun({u"/opt/OVClientTools"_s});
    settingsRun.ColorButton2->click();
    EXPECT_EQ(dialogLines(dialogLog()).size(), 1);
    EXPECT_EQ(viewsMade, 0) << "a run that does not print makes no web view";

    auto form = printRun(u"receipt"_s);
    form->ColorButton2->click();
    // On the print run, Print Again before the load adds a second box.
    EXPECT_EQ(dialogLines(dialogLog()).size(), 2) << "the page has not loaded yet";
    EXPECT_TRUE(printers->jobs.isEmpty());
}

TEST_F(PrintingTest, RenderingOrQueueingFailuresAreShownAndTheRunGoesOn) {
    auto form = printRun(u"receipt"_s);
    // A failed render gives an empty PDF, shown as the first box.
    view->renderFails = true;
    view->completeLoad();
    // The render now works and the queue refuses: the PrintError's text is shown as the second
    // box.
    printers->refusal = u"Receipts is stopped"_s;
    view->renderFails = false;
    form->ColorButton2->click();
    EXPECT_EQ(dialogLines(dialogLog()),
              (QStringList{u"The page could not be printed."_s, u"Receipts is stopped"_s}));
    EXPECT_TRUE(printers->jobs.isEmpty());
    printers->refusal.clear();
    // With the refusal cleared the same Print Again queues one job.
    form->ColorButton2->click();
    EXPECT_EQ(printers->jobs.size(), 1);
}

TEST_F(PrintingTest, ServerSslByTheTruthReading) {
    const struct {
        QString stored;
        QString scheme;
    } cases[] = {{u"True"_s, u"https"_s}, {u"true"_s, u"https"_s}, {u"1"_s, u"https"_s},
                 {u"False"_s, u"http"_s}, {u"0"_s, u"http"_s},     {QString(), u"http"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // True, true and 1 read as true; False, 0 and an empty value as false.
        clienttools::WriteSetting(clienttools::setting::serverSsl, c.stored);
        auto form = printRun(u"receipt"_s);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->urls.value(0), c.scheme + u"://10.0.0.5:8282/orivex_docs/store/1001/receipt.html"_s);
    }
    // Any other text is a conversion error: the page is not requested.
    clienttools::WriteSetting(clienttools::setting::serverSsl, u"yes"_s);
    // view is cleared so a view left from a case above cannot pass the check.
    view = nullptr;
    auto form = printRun(u"receipt"_s);
    EXPECT_EQ(view, nullptr);
    // The conversion error is shown as one box and the page is never requested.
    EXPECT_EQ(dialogLines(dialogLog()).size(), 1);
}

TEST(PrintRulesTest, PageAddressAndDefaultPrinterEntry) {
    // Arguments are ssl, server, docs folder, patient and type; nothing is encoded, so a blank in
    // the folder stays a blank.
    EXPECT_EQ(clienttools::pageAddress(true, u"S"_s, u"orivex_docs"_s, u"P"_s, u"receipt"_s),
              u"https://S/orivex_docs/store/P/receipt.html"_s);
    EXPECT_EQ(clienttools::pageAddress(false, u"host:8080"_s, u"d f"_s, u"7"_s, u"apptcard"_s),
              u"http://host:8080/d f/store/7/apptcard.html"_s);
    // Empty parts leave empty segments in the address rather than failing.
    EXPECT_EQ(clienttools::pageAddress(false, QString(), u"orivex_docs"_s, QString(), QString()),
              u"http:///orivex_docs/store//.html"_s);
    // The entry is the name, a comma, then driver and port run together.
    EXPECT_EQ(clienttools::defaultPrinterEntry(u"Front Desk"_s, QString(), QString()), u"Front Desk,"_s);
    EXPECT_EQ(clienttools::defaultPrinterEntry(u"Lab"_s, u"winspool"_s, u"Ne01:"_s), u"Lab,winspoolNe01:"_s);
}

TEST_F(PrintingTest, SetIeAndResetIeByPrintType) {
    const struct {
        QString printType;
        QList<std::pair<QString, QString>> before;
        QStringList afterSet; // header, footer, bottom, top, left, right
        QStringList afterReset;
    } cases[] = {
        {u"Dedicated"_s,
         {{pagesetup::header, u"H"_s},
          {pagesetup::footer, u"F"_s},
          {pagesetup::marginBottom, u"0.1"_s},
          {pagesetup::marginTop, u"0.2"_s},
          {pagesetup::marginLeft, u"0.3"_s},
          {pagesetup::marginRight, u"0.4"_s}},
         {QString(), QString(), u"0"_s, u"0"_s, u"0"_s, u"0"_s},
         {u"H"_s, u"F"_s, u"0.1"_s, u"0.2"_s, u"0.3"_s, u"0.4"_s}},
        {u"Dedicated"_s,
         {},
         {QString(), QString(), u"0"_s, u"0"_s, u"0"_s, u"0"_s},
         {QString(), QString(), u"0"_s, u"0"_s, u"0"_s, u"0"_s}},
        {u"dedicated"_s,
         {{pagesetup::header, u"H"_s}, {pagesetup::marginTop, u"0.2"_s}},
         {QString(), QString(), u"<missing>"_s, u"0.2"_s, u"<missing>"_s, u"<missing>"_s},
         {u"H"_s, QString(), u"<missing>"_s, u"0.2"_s, u"<missing>"_s, u"<missing>"_s}},
        {QString(),
         {{pagesetup::footer, u"F"_s}},
         {QString(), QString(), u"<missing>"_s, u"<missing>"_s, u"<missing>"_s, u"<missing>"_s},
         {QString(), u"F"_s, u"<missing>"_s, u"<missing>"_s, u"<missing>"_s, u"<missing>"_s}},
    };
    // The order of the expected lists in the table.
    const QStringList names{pagesetup::header,    pagesetup::footer,     pagesetup::marginBottom,
                            pagesetup::marginTop, pagesetup::marginLeft, pagesetup::marginRight};
    const auto values = [&names] {
        QStringList result;
        for (const QString& name : names)
            result.append(pageSetupValue(name));
        return result;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printType.toStdString());
        // A fresh memory store per case, so no case sees another's values.
        platform::setUserStore(platform::makeMemoryStore());
        writePageSetup(c.before);
        TForm1 form({u"/opt/OVClientTools"_s});
        // setIE blanks the header and footer for every type but zeroes the margins only for
        // Dedicated as written: dedicated in lower case and an empty type leave them. resetIE
        // restores the values found; a header or footer that was missing comes back as an empty
        // string, and margins Dedicated wrote where none were stored stay 0.
        form.printType = c.printType;
        form.setIE();
        EXPECT_EQ(values(), c.afterSet);
        form.resetIE();
        EXPECT_EQ(values(), c.afterReset);
    }
    // Back to the default store for the tests that follow.
    platform::setUserStore(nullptr);
}

// A store in which the page set-up key cannot be opened or made.
class NoPageSetupStore final : public platform::UserStore {
public:
    // Reports the page set-up key as one that cannot be opened and forwards every other key to an
    // in-memory store.
    std::optional<platform::StoreKey> openKey(const QString& key, bool create) override {
        return key == platform::kPageSetupKey ? std::nullopt : inner_->openKey(key, create);
    }
    // Writing to the page set-up key fails with a StoreError; other keys pass through.
    void writeString(const QString& key, const QString& name, const QString& value) override {
        if (key == platform::kPageSetupKey)
            throw platform::StoreError(u"refused"_s);
        inner_->writeString(key, name, value);
    }

private:
    std::unique_ptr<platform::UserStore> inner_ = platform::makeMemoryStore();
};

TEST_F(PrintingTest, UnusablePageSetUpKeyLeavesThePageSetUpAlone) {
    platform::setUserStore(std::make_unique<NoPageSetupStore>());
    // The new store does not hold what SetUp wrote, so logging is enabled again in it.
    clienttools::WriteSetting(clienttools::setting::loggingEnabled, u"True"_s);
    clienttools::WriteSetting(clienttools::setting::receiptPrinter, u"Receipts"_s);
    clienttools::WriteSetting(clienttools::setting::receiptType, u"Dedicated"_s);
    auto form = printRun(u"receipt"_s);
    // mid(4) skips the four switch lines; setIE logs no OK line and the print goes on.
    EXPECT_EQ(actionLog().mid(4),
              (QStringList{u"Initial setup IE Receipts"_s, u"Start setIE"_s, u"Done setIE"_s}));
    view->completeLoad();
    EXPECT_EQ(printers->jobs.size(), 1);
    form->ColorButton1Click();
    // resetIE likewise ends without a box.
    EXPECT_EQ(actionLog().mid(actionLog().indexOf(u"Start resetIE"_s)),
              (QStringList{u"Start resetIE"_s, u"Done resetIE"_s, u"*** Done resetProgram + close ***"_s}));
    EXPECT_FALSE(QFile::exists(dialogLog()));
    platform::setUserStore(nullptr);
}

TEST_F(PrintingTest, CurrentDefaultPrinterFollowsTheApplicationSelection) {
    TForm1 form({u"/opt/OVClientTools"_s});
    // Unset: the first question selects the default; the first printer is a valid answer.
    EXPECT_EQ(form.CurrentDefaultPrinter(), u"FrontDesk"_s);
    // Once set, the selection stays until it is set to the default again.
    printers->default_ = u"Receipts"_s;
    // The default moved to Receipts, but the selection still answers FrontDesk.
    EXPECT_EQ(form.CurrentDefaultPrinter(), u"FrontDesk"_s);
    platform::printerSelection().setToDefault();
    EXPECT_EQ(form.CurrentDefaultPrinter(), u"Receipts"_s);
    // A default the list does not hold, or none at all, is the "no default printer" error.
    for (const QString& missing : {u"Elsewhere"_s, QString()}) {
        // Resetting makes the next question read the default again.
        platform::resetPrinterSelection();
        printers->default_ = missing;
        EXPECT_THROW(form.CurrentDefaultPrinter(), platform::NoDefaultPrinterError);
    }
}

TEST(PrinterPlatformTest, LpoptionsDefaultLine) {
    const struct {
        QString before;
        QString name;
        QString after;
    } cases[] = {
        {QString(), u"Cards"_s, u"Default Cards\n"_s},
        {u"Default FrontDesk\n"_s, u"Cards"_s, u"Dest FrontDesk\nDefault Cards\n"_s},
        {u"Dest Cards media=A5 sides=one-sided\nDefault FrontDesk copies=2\n"_s, u"Cards"_s,
         u"Default Cards media=A5 sides=one-sided\nDest FrontDesk copies=2\n"_s},
        {u"Dest Cards/labels media=A6\n"_s, u"Cards"_s, u"Dest Cards/labels media=A6\nDefault Cards\n"_s},
        {u"Default Cards\n"_s, u"Cards"_s, u"Default Cards\n"_s},
    };
    // With no file a Default line is added; an earlier Default becomes a Dest line keeping its
    // options, and a Dest line of the chosen printer becomes the Default in place with its
    // options; the instance Cards/labels is another destination, so a new Default line is
    // appended; a printer already default changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(platform::lpoptionsWithDefault(c.before, c.name), c.after) << c.before.toStdString();
}

// Switches and their undoing: the default lines come back as they were found, a line a switch
// added goes, and lines the user changed meanwhile stay.
TEST(PrinterPlatformTest, LpoptionsRestoredToTheDefaultLinesFound) {
    const QString userOwn = u"Dest Cards media=A5\nDefault FrontDesk copies=2\nDest Receipts\n"_s;
    const struct {
        const char* what;
        QString found;
        QStringList switches;
        QString changedMeanwhile; // appended after the switches
        QString restored;
    } cases[] = {
        {"no file", QString(), {u"Cards"_s}, QString(), QString()},
        {"two runs, no file", QString(), {u"Cards"_s, u"Receipts"_s}, QString(), QString()},
        {"own lines", userOwn, {u"Cards"_s}, QString(), userOwn},
        {"two runs, own lines", userOwn, {u"Receipts"_s, u"Labels"_s}, QString(), userOwn},
        {"a dest without options that was there",
         u"Dest Cards\nDefault FrontDesk\n"_s,
         {u"Cards"_s},
         QString(),
         u"Dest Cards\nDefault FrontDesk\n"_s},
        {"changed meanwhile",
         QString(),
         {u"Cards"_s},
         u"Dest Receipts sides=one-sided\n"_s,
         u"Dest Receipts sides=one-sided\n"_s},
    };
    for (const auto& c : cases) {
        // Applies the switches one after another to the found text, then appends the meanwhile
        // change, before restoring against what was found. In the last case, no file plus a switch
        // to Cards gives one Default Cards line; restoring drops it and keeps the Dest Receipts
        // line added afterwards.
        QString now = c.found;
        for (const QString& printer : c.switches)
            now = platform::lpoptionsWithDefault(now, printer);
        now += c.changedMeanwhile;
        EXPECT_EQ(platform::lpoptionsRestored(now, c.found), c.restored) << c.what;
    }
}

TEST(PrinterPlatformTest, StoredMarginsInInches) {
    const struct {
        QString stored;
        double inches;
    } cases[] = {{u"0"_s, 0},       {u"0.750000"_s, 0.75}, {u"0,5"_s, 0.5}, {u" 1 "_s, 1},
                 {QString(), 0.75}, {u"wide"_s, 0.75},     {u"-1"_s, 0.75}};
    // A comma decimal separator and surrounding blanks are accepted; an empty, non-numeric or
    // negative value falls back to 0.75.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(platform::pageSetupMargin(c.stored), c.inches) << c.stored.toStdString();
}

// The print system's library is opened on first use; without it every request that needs it
// fails with an error that says what is missing, and nothing else is affected.
TEST(PrinterPlatformTest, AMissingPrintSystemLibraryIsAPrintErrorNamingIt) {
    // The library is given by name, so it is opened on first use and here is never found.
    const auto printers = platform::makeCupsPrinters(u"libcups-not-installed.so.2"_s);
    const std::function<void()> requests[] = {
        [&] { printers->names(); },
        [&] { printers->defaultPrinter(); },
        [&] { printers->printPdf(u"Cards"_s, u"/tmp/none.pdf"_s, u"card"_s); },
    };
    // Each request must throw PrintError; an exception of another type leaves this try and fails
    // the test.
    for (const auto& request : requests) {
        try {
            request();
            ADD_FAILURE() << "no error";
        } catch (const platform::PrintError& e) {
            EXPECT_TRUE(e.message().contains(u"libcups-not-installed.so.2"_s)) << e.what();
            EXPECT_TRUE(e.message().startsWith(u"The print system (CUPS) is not available: "_s)) << e.what();
        }
    }
}

} // namespace
} // namespace printingtest
