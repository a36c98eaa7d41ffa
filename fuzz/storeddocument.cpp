// Stored document texts ("images:FOLDER|b64:BASE64" or plain HTML) on any bytes: any text
// reads, and a document stored in the Base64 form reads back as it was written.
#include "fuzzcheck.h"

#include "serverpages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    storedDocumentHtml(QString::fromUtf8(input));

    const QString html = QString::fromUtf8(input);
    const QString stored =
        QStringLiteral("images:img20240101|b64:") + QString::fromLatin1(html.toUtf8().toBase64());
    FUZZ_CHECK(storedDocumentHtml(stored) == html);
    return 0;
}
