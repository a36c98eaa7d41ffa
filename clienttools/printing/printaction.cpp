#include "ui/mainform.h"

#include "app/log.h"
#include "printing/printrules.h"
#include "printing/printview.h"
#include "settings/settings.h"

#include "platform/guard.h"
#include "platform/printers.h"
#include "platform/printerswitch.h"
#include "platform/processend.h"
#include "platform/requestpolicy.h"
#include "platform/userstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace clienttools {

namespace {

const QString kNothingToPrint = QStringLiteral("There is no page to print.");
const QString kRenderFailed = QStringLiteral("The page could not be printed.");
const QString kPageNotLoaded = QStringLiteral("The page could not be loaded: ");
const QString kPrinterNotInstalled =
    QStringLiteral("The printer \"%1\" set for %2 is not installed on this computer, so nothing was printed. "
                   "Choose an installed printer on the Printers page, or install this one.");
const QString kPageNoAnswer =
    QStringLiteral("The page %1 did not load within %2 seconds, so nothing was printed. Check that the "
                   "practice server is reachable, then start the print again.");

// Pages handed to the engine for rendering whose job is not queued yet. The engine renders
// in the background; ending the process before it delivers would lose the print silently.
int pendingPrints = 0;
constexpr int kPendingPrintWaitMs = 30000;

// Lets the engine deliver what it is rendering and the job be queued, taking no user input
// meanwhile; bounded, so that an engine that never answers cannot keep the process alive.
void waitForPendingPrints() {
    if (pendingPrints == 0)
        return;
    const QDeadlineTimer deadline(kPendingPrintWaitMs);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pendingPrints == 0 || deadline.hasExpired())
            loop.quit();
    });
    check.start(20);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

PrintView* printView(QWidget* widget) {
    return qobject_cast<PrintView*>(widget);
}

// The user's own default: while other runs hold a switch, the one they recorded.
QString userDefaultPrinter() {
    const QString own = platform::defaultPrinterSwitch().ownDefault();
    return own.isEmpty() ? platform::printers().defaultPrinter() : own;
}

// Hands the rendered page to the print system; runs when the engine delivers it, so it has
// its own guard.
void queuePdf(const QByteArray& pdf, const QString& printer, const QString& title) {
    platform::guard([&] {
        if (pdf.isEmpty())
            throw platform::PrintError(kRenderFailed);
        QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("orivex-print-XXXXXX.pdf")));
        if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
            throw platform::IoError(
                QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        platform::printers().printPdf(printer, file.fileName(), title);
    });
}

// The queue of the printer a page goes to, read on a worker while the page loads, so that the
// print takes no longer for it. A stopped queue takes the job but prints nothing: the person at
// the desk is told in the print window (no box: the run goes on) and the log says so too.
class QueueWatch final : public QObject {
public:
    QueueWatch(TForm1* form, const QString& configuredPrinter) : QObject(form->PanelBrowser) {
        auto reading = std::make_shared<Reading>();
        thread_.reset(QThread::create([source = platform::sharedPrinters(), configuredPrinter, reading] {
            try {
                QString printer = configuredPrinter;
                if (printer.isEmpty())
                    printer = platform::defaultPrinterSwitch().ownDefault();
                if (printer.isEmpty())
                    printer = source->defaultPrinter();
                reading->printer = printer;
                if (!printer.isEmpty())
                    reading->state = source->queueState(printer);
            } catch (const platform::Error&) {
                // Only a notice: a print system that does not answer is told by the print itself.
            }
        }));
        connect(thread_.get(), &QThread::finished, this, [form, reading] {
            if (reading->state && reading->state->stopped)
                showStoppedQueue(form, stoppedQueueNotice(reading->printer, *reading->state));
        });
        thread_->start();
    }
    ~QueueWatch() override {
        // The read gives up within kCupsAnswerLimitMs; one that overran is left to the process's end.
        if (!thread_->wait(QDeadlineTimer(platform::kCupsAnswerLimitMs + 2000)))
            (void)thread_.release();
    }

private:
    struct Reading {
        QString printer;
        std::optional<platform::QueueState> state;
    };

    static void showStoppedQueue(TForm1* form, const QString& notice) {
        auto* label = form->PanelBrowser->findChild<QLabel*>(kQueueNoticeName);
        if (!label) {
            label = new QLabel(form->PanelBrowser);
            label->setObjectName(kQueueNoticeName);
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
            label->setAccessibleName(QStringLiteral("Printer stopped"));
            if (auto* column = qobject_cast<QBoxLayout*>(form->PanelBrowser->layout()))
                column->insertWidget(0, label); // above the page
            else
                form->PanelBrowser->layout()->addWidget(label);
        }
        label->setText(notice);
        label->show();
        platform::guard([&notice] { WriteLog(notice); });
    }

    static inline const QString kQueueNoticeName = QStringLiteral("LabelPrinterState");
    std::unique_ptr<QThread> thread_;
};

} // namespace

void ClientToolsRun::printAction(const QString& type, const QString& patientId, const QString& docsFolder) {
    const PrintPlan plan = planPrint(type, apptPrinter, apptType, receiptPrinter, receiptType);
    if (!plan.printer.isEmpty()) {
        WriteLog(QStringLiteral("Initial set new printer to ") + plan.printer);
        // Printing on whatever is the default instead would put a card on plain paper.
        if (!platform::printers().names().contains(plan.printer))
            throw platform::PrintError(kPrinterNotInstalled.arg(plan.printer, plan.kind));
        SetDefaultPrinter(plan.printer);
        printPrinter = plan.printer;
        printType = plan.printType;
        WriteLog(QStringLiteral("Initial setup IE ") + plan.printer);
        setIE();
    }

    const bool ssl = truthReading(ReadSetting(setting::serverSsl));
    showPrintPage(pageAddress(ssl, serverIP, docsFolder, patientId, type));
}

void TForm1::showPrintPage(const QString& address) {
    platform::setPracticeWebServer(QUrl(address));
    if (!WebBrowser1) {
        WebBrowser1 = createPrintView(PanelBrowser);
        if (!PanelBrowser->layout()) {
            auto* layout = new QVBoxLayout(PanelBrowser);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        PanelBrowser->layout()->addWidget(WebBrowser1);
        printView(WebBrowser1)->setLoadFinishedHandler([this] {
            pageTimer.stop();
            // A page refused for taking too long is not printed when it comes after all.
            if (pageRefusal.isEmpty())
                platform::guard([this] { WebBrowser1NavigateComplete2(); });
        });
        pageTimer.setSingleShot(true);
        connect(&pageTimer, &QTimer::timeout, this, [this] {
            pageRefusal = kPageNoAnswer.arg(printAddress).arg(pageLoadLimitMs / 1000);
            printView(WebBrowser1)->stop();
            platform::guard([this] { throw platform::PrintError(pageRefusal); });
        });
    }
    const QUrl url(address);
    printAddress = address;
    pageRefusal.clear();
    printView(WebBrowser1)->navigate(url);
    pageTimer.start(pageLoadLimitMs);
    new QueueWatch(this, printPrinter);
}

void ClientToolsRun::SetDefaultPrinter(const QString& name, bool restoring) {
    WriteLog(QStringLiteral("SetDefaultPrinter ") + name);
    oldPrinter = CurrentDefaultPrinter();
    // While another run holds a switch, the default now is its printer, not the user's own.
    if (const QString own = platform::defaultPrinterSwitch().ownDefault(); !own.isEmpty())
        oldPrinter = own;
    WriteLog(QStringLiteral("oldPrinter ") + oldPrinter);
    addMemoLine(QStringLiteral("Default printer: ") + oldPrinter);
    platform::PrinterSelection& selection = platform::printerSelection();
    selection.setToDefault();
    // The switch is recorded, so that overlapping runs and a run that is killed never leave
    // the user with another run's temporary default.
    if (restoring) {
        if (holdsSwitch)
            platform::defaultPrinterSwitch().release();
        holdsSwitch = false;
    } else if (selection.list().contains(name)) {
        platform::defaultPrinterSwitch().hold(name);
        holdsSwitch = true;
    }
    WriteLog(QStringLiteral("Done SetDefaultPrinter"));
}

QString ClientToolsRun::CurrentDefaultPrinter() {
    platform::PrinterSelection& selection = platform::printerSelection();
    const int index = selection.index();
    return index < 0 ? QString() : selection.list().value(index);
}

void ClientToolsRun::setIE() {
    WriteLog(QStringLiteral("Start setIE"));
    platform::UserStore& store = platform::userStore();
    if (const auto key = store.openKey(platform::kPageSetupKey, true)) {
        WriteLog(QStringLiteral("OK to setIE"));
        oldFooter = key->readString(platform::pagesetup::footer);
        oldHeader = key->readString(platform::pagesetup::header);
        if (printType == kPrintTypeDedicated) {
            oldMarginBottom = key->readString(platform::pagesetup::marginBottom);
            oldMarginTop = key->readString(platform::pagesetup::marginTop);
            oldMarginLeft = key->readString(platform::pagesetup::marginLeft);
            oldMarginRight = key->readString(platform::pagesetup::marginRight);
        }
        for (const auto& [name, value] : pageSetupWrites(printType))
            store.writeString(platform::kPageSetupKey, name, value);
    }
    WriteLog(QStringLiteral("Done setIE"));
}

void ClientToolsRun::resetIE() {
    WriteLog(QStringLiteral("Start resetIE"));
    platform::UserStore& store = platform::userStore();
    if (store.openKey(platform::kPageSetupKey, true)) {
        // A value that was empty before is left as the print made it.
        const auto restore = [&store](const QString& name, const QString& saved) {
            if (!saved.isEmpty())
                store.writeString(platform::kPageSetupKey, name, saved);
        };
        restore(platform::pagesetup::footer, oldFooter);
        restore(platform::pagesetup::header, oldHeader);
        if (printType == kPrintTypeDedicated) {
            restore(platform::pagesetup::marginBottom, oldMarginBottom);
            restore(platform::pagesetup::marginTop, oldMarginTop);
            restore(platform::pagesetup::marginLeft, oldMarginLeft);
            restore(platform::pagesetup::marginRight, oldMarginRight);
        }
    }
    WriteLog(QStringLiteral("Done resetIE"));
}

// Prints on the user's default printer with the stored margins. The engine prints no header
// or footer of its own, so a page set-up with empty ones is followed exactly.
void TForm1::PrintLoadedPage() {
    PrintView* view = printView(WebBrowser1);
    if (!pageRefusal.isEmpty())
        throw platform::PrintError(pageRefusal);
    if (!view || !view->hasPage())
        throw platform::PrintError(kNothingToPrint);
    // An error page would otherwise come out of the card printer as if it were the card.
    if (const QString error = view->loadError(); !error.isEmpty())
        throw platform::PrintError(kPageNotLoaded + error);
    // By name: another run may have switched the default meanwhile.
    const QString printer = printPrinter.isEmpty() ? userDefaultPrinter() : printPrinter;
    if (printer.isEmpty())
        throw platform::NoDefaultPrinterError(platform::kNoDefaultPrinterMessage);
    const platform::PageSetup setup = platform::readPageSetup();
    const QPageLayout layout(printPaper(printer), QPageLayout::Portrait, setup.marginsInches,
                             QPageLayout::Inch, QMarginsF(0, 0, 0, 0));
    const QString title = view->pageTitle();
    ++pendingPrints;
    view->printToPdf(layout, [printer, title](const QByteArray& pdf) {
        queuePdf(pdf, printer, title);
        --pendingPrints;
    });
}

void TForm1::WebBrowser1NavigateComplete2() {
    PrintLoadedPage();
}

void TForm1::ColorButton2Click() {
    PrintLoadedPage();
}

void ClientToolsRun::resetProgram() {
    if (ending)
        return;
    ending = true;
    // A failure on the way leaves the run able to end again ("DONE" once more).
    auto notEnded = qScopeGuard([this] { ending = false; });
    WriteLog(QStringLiteral("resetProgram"));
    if (!oldPrinter.isEmpty()) {
        WriteLog(QStringLiteral("resetProgram oldPrinter ") + oldPrinter);
        SetDefaultPrinter(oldPrinter, true);
        resetIE();
    }
    WriteLog(QStringLiteral("*** Done resetProgram + close ***"));
    // A print already rendering was asked for before "DONE" and is its job's to finish.
    waitForPendingPrints();
    notEnded.dismiss();
    platform::processEnd().exit(0);
}

} // namespace clienttools
