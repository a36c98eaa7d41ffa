#include "printing/printrules.h"

namespace clienttools {

QString pageAddress(bool ssl, const QString& server, const QString& docsFolder, const QString& patientId,
                    const QString& type) {
    const QString scheme = ssl ? QStringLiteral("https") : QStringLiteral("http");
    return scheme + u"://" + server + u'/' + docsFolder + u"/store/" + patientId + u'/' + type + u".html";
}

QString defaultPrinterEntry(const QString& device, const QString& driver, const QString& port) {
    return device + u',' + driver + port;
}

} // namespace clienttools
