/*
 * Pure rules of the print action, kept apart from the window and the web engine: they build the
 * document store's address, pick the printer switch from the document type, list the page set-up
 * values to write, word the notice for a stopped queue and choose the paper. Only printPaper asks
 * the print system; stoppedQueueNotice builds its reason with queueReason.
 */
#include "printing/printrules.h"

#include "platform/printers.h"

#include <QLocale>

namespace clienttools {

QString pageAddress(bool ssl, const QString& server, const QString& docsFolder, const QString& patientId,
                    const QString& type) {
    const QString scheme = ssl ? QStringLiteral("https") : QStringLiteral("http");
    return scheme + u"://" + server + u'/' + docsFolder + u"/store/" + patientId + u'/' + type + u".html";
}

QString defaultPrinterEntry(const QString& device, const QString& driver, const QString& port) {
    // Example: device "Card", driver "winspool" and port "Ne01:" give "Card,winspoolNe01:".
    return device + u',' + driver + port;
}

PrintPlan planPrint(const QString& type, const QString& apptPrinter, const QString& apptType,
                    const QString& receiptPrinter, const QString& receiptType) {
    // An unknown type, or a known one whose printer is empty, falls through to the empty plan, so
    // the page goes to the user's own default printer.
    if (type == kTypeApptcard && !apptPrinter.isEmpty())
        return {apptPrinter, QStringLiteral("appointment cards"), apptType};
    if (type == kTypeReceipt && !receiptPrinter.isEmpty())
        return {receiptPrinter, QStringLiteral("receipts"), receiptType};
    return {};
}

std::vector<std::pair<QString, QString>> pageSetupWrites(const QString& printType) {
    std::vector<std::pair<QString, QString>> writes;
    if (printType == kPrintTypeDedicated) {
        for (const QString& margin : {platform::pagesetup::marginBottom, platform::pagesetup::marginTop,
                                      platform::pagesetup::marginLeft, platform::pagesetup::marginRight})
            writes.emplace_back(margin, QStringLiteral("0"));
    }
    // Header and footer are cleared for every print type, and always after any margins.
    writes.emplace_back(platform::pagesetup::header, QString());
    writes.emplace_back(platform::pagesetup::footer, QString());
    return writes;
}

QString queueReason(const platform::QueueState& state) {
    QStringList parts;
    if (!state.message.isEmpty())
        parts << u'"' + state.message + u'"';
    if (!state.reasons.isEmpty())
        parts << u'(' + state.reasons.join(QStringLiteral(", ")) + u')';
    return parts.isEmpty() ? QStringLiteral("no reason") : parts.join(u' ');
}

QString waitingJobs(const platform::QueueState& state) {
    if (state.waitingJobs == 0)
        return {};
    // Exactly one waiting job takes the singular wording; the held count is added only when above
    // zero.
    QString text = state.waitingJobs == 1
                       ? QStringLiteral("1 job waits in its queue")
                       : QStringLiteral("%1 jobs wait in its queue").arg(state.waitingJobs);
    if (state.heldJobs > 0)
        text += QStringLiteral(" (%1 held)").arg(state.heldJobs);
    return text;
}

QString stoppedQueueNotice(const QString& printer, const platform::QueueState& state) {
    return QStringLiteral("The printer \"%1\" is stopped, so nothing prints on it: CUPS gives %2. This print "
                          "is queued and comes out once the printer is enabled again: put the printer "
                          "right, then enable it (cupsenable %1, or the desktop's printer settings).")
        .arg(printer, queueReason(state));
}

QPageSize printPaper(const QString& printer) {
    if (const std::optional<QPageSize> media = platform::printers().defaultMedia(printer))
        return *media;
    // Without a default medium for the printer, a US imperial locale gets Letter and every other
    // locale A4.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

} // namespace clienttools
