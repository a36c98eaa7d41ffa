#pragma once

#include "platform/printers.h"

#include <QPageSize>
#include <QString>

#include <utility>
#include <vector>

namespace clienttools {

// The two kinds of document the print action switches printer and page set-up for.
inline const QString kTypeApptcard = QStringLiteral("apptcard");
inline const QString kTypeReceipt = QStringLiteral("receipt");
// The print type that also zeroes the margins.
inline const QString kPrintTypeDedicated = QStringLiteral("Dedicated");

// The page of the document store: scheme "://" server "/" docs folder "/store/" patient "/"
// type ".html", with https when the server uses SSL. Nothing is encoded or checked: the
// practice system hands over what it stores.
QString pageAddress(bool ssl, const QString& server, const QString& docsFolder, const QString& patientId,
                    const QString& type);

// The profile entry a Windows build writes to make a printer the default: device name, a
// comma, then driver and port with nothing between them. CUPS needs only the name, which the
// printers seam takes instead.
QString defaultPrinterEntry(const QString& device, const QString& driver, const QString& port);

// The printer switch of a print action, worked out before any of it happens; the run and its
// dry run both follow it (the page address is pageAddress()).
struct PrintPlan {
    // The configured printer the run makes the default for its print; empty: none is
    // configured for the kind, and the page goes to the user's own default printer.
    QString printer;
    QString kind; // "appointment cards" or "receipts"; empty for another type
    QString printType;
};
PrintPlan planPrint(const QString& type, const QString& apptPrinter, const QString& apptType,
                    const QString& receiptPrinter, const QString& receiptType);

// The page set-up values a print writes, in order (margins only for print type "Dedicated").
std::vector<std::pair<QString, QString>> pageSetupWrites(const QString& printType);

// The paper a page for the printer is laid out on: the printer's default medium, else the
// paper of the workstation's region.
QPageSize printPaper(const QString& printer);

// What CUPS gives as the reason of a queue's state: its message in double quotes and its
// reasons in brackets ("\"paper jam\" (paused)"); "no reason" when it gives neither.
QString queueReason(const platform::QueueState& state);
// "2 jobs wait in its queue (1 held)"; empty when none waits.
QString waitingJobs(const platform::QueueState& state);
// What the print window and the log say when a print goes to a stopped queue: the printer, the
// reason and what to do. The job is queued all the same and prints once the queue is enabled.
QString stoppedQueueNotice(const QString& printer, const platform::QueueState& state);

} // namespace clienttools
