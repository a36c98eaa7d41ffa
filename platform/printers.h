#pragma once

#include "platform/error.h"

#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The print system refused a request (a job, a change of the default printer).
class PrintError : public Error {
public:
    using Error::Error;
};

// Asked for the default printer when the user has none.
class NoDefaultPrinterError : public PrintError {
public:
    using PrintError::PrintError;
};
inline const QString kNoDefaultPrinterMessage = QStringLiteral("There is no default printer.");

// The print system did not answer in time (stopped, hung or not running).
class PrintSystemNotAnsweringError : public PrintError {
public:
    using PrintError::PrintError;
};
inline const QString kPrintSystemNotAnsweringMessage =
    QStringLiteral("The print system is not answering. Check that the print service (CUPS) is running, "
                   "then try again.");
// How long one request to the print system may take.
inline constexpr int kCupsAnswerLimitMs = 4000;

// The user's own printer configuration as found before a print switched the default, so that
// the default can be put back exactly.
struct UserPrinterConfig {
    bool kept = false;              // false: these printers keep no configuration of the user's
    std::optional<QByteArray> file; // the user's lpoptions; nullopt when there was none
    bool folderExisted = false;     // the folder of that file
};

// What the print system says of one printer's queue now.
struct QueueState {
    // printer-state "stopped": jobs are taken (while accepting) but nothing prints until the
    // queue is enabled again. CUPS stops a queue itself after a backend error (a jam, a printer
    // switched off) under its default error policy.
    bool stopped = false;
    bool accepting = true; // printer-is-accepting-jobs
    QString message;       // printer-state-message, as CUPS has it (may be empty)
    QStringList reasons;   // printer-state-reasons, without "none"
    int waitingJobs = 0;   // jobs not completed: pending, held or processing
    int heldJobs = 0;      // of those, the held ones
};

// The printers of the user and the user's default printer.
class Printers {
public:
    virtual ~Printers() = default;
    // Every printer installed for the user, in the order the print system lists them.
    virtual QStringList names() = 0;
    // The user's default printer; empty when there is none.
    virtual QString defaultPrinter() = 0;
    // Makes the named printer the user's default, for every program of the user. The base
    // refuses: a printers object that only lists does not change anything.
    virtual void setDefaultPrinter(const QString& name);
    // The user's own configuration of the default now. The base keeps none.
    virtual UserPrinterConfig userConfig() { return {}; }
    // Puts the user's own default printer back after switches. With a kept configuration the
    // user's lines are as found (no file where there was none); without, own is made the default.
    virtual void restoreDefaultPrinter(const QString& own, const UserPrinterConfig& found) {
        (void)found;
        setDefaultPrinter(own);
    }
    // Queues a PDF file on the named printer; returns the job's id. The base refuses.
    virtual int printPdf(const QString& printer, const QString& path, const QString& title);
    // The paper a job on the printer gets when it asks for none; nullopt when unknown.
    virtual std::optional<QPageSize> defaultMedia(const QString& printer);
    // The printer's queue now; nullopt when the print system does not say (not installed, or
    // it refused the question). The base knows none.
    virtual std::optional<QueueState> queueState(const QString& printer);
};

// Every request of the real printers is bounded by kCupsAnswerLimitMs and throws
// PrintSystemNotAnsweringError when the print system does not answer within it.
Printers& printers();
// The same object, kept alive for work that outlives a replacement (a list read in the background).
std::shared_ptr<Printers> sharedPrinters();
void setPrinters(std::unique_ptr<Printers> replacement);
// The print system's printers. The CUPS library is opened when a printer is first asked for,
// so programs that never print never load it; when it cannot be loaded, that request fails
// with a PrintError naming it.
inline const QString kCupsLibraryFile = QStringLiteral("libcups.so.2");
std::unique_ptr<Printers> makeCupsPrinters(const QString& libraryFile = kCupsLibraryFile);

// lpoptions text with name as the "Default" line: the old default becomes a plain "Dest"
// line, every other line and the name's own options are kept.
QString lpoptionsWithDefault(const QString& text, const QString& name);
// The lpoptions text now with the default lines as they were in the text found before the
// switches: a line a switch added (a printer the user had no line for, without options) goes,
// and the printer that was the default is the "Default" line again. Other lines are kept.
QString lpoptionsRestored(const QString& now, const QString& found);

// The application's one printer selection over the list of printers, as the print rules
// use it: unset until first asked for, then the position of the user's default printer.
class PrinterSelection {
public:
    // The selected position; sets it to the default printer first when unset.
    int index();
    // Re-reads the list and the user's default now and selects it; NoDefaultPrinterError
    // when there is no default or it is not in the list.
    void setToDefault();
    const QStringList& list() const { return list_; }

private:
    QStringList list_;
    int index_ = -1;
    bool set_ = false;
};

// The process-wide selection; tests reset it between cases.
PrinterSelection& printerSelection();
void resetPrinterSelection();

// The browser page set-up in the per-user store: header, footer and margins (inches).
inline const QString kPageSetupKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\PageSetup");
namespace pagesetup {
inline const QString header = QStringLiteral("header");
inline const QString footer = QStringLiteral("footer");
inline const QString marginBottom = QStringLiteral("margin_bottom");
inline const QString marginTop = QStringLiteral("margin_top");
inline const QString marginLeft = QStringLiteral("margin_left");
inline const QString marginRight = QStringLiteral("margin_right");
} // namespace pagesetup

// The margins a page is printed with, read from the page set-up key: a margin missing, empty
// or not a number is the browser's own default of 0.75 inch.
struct PageSetup {
    QString header;
    QString footer;
    QMarginsF marginsInches;
};
PageSetup readPageSetup();
// One stored margin as inches (decimal point or comma).
double pageSetupMargin(const QString& stored);

} // namespace platform
