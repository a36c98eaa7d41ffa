#pragma once

#include <QString>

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

} // namespace clienttools
