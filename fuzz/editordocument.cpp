// The document editor's stored texts ("images:FOLDER|b64:BASE64" or plain HTML) on any bytes:
// any text reads, a text that is not the Base64 form is its own HTML, and what the editor
// stores reads back as the HTML and folder it stored.
#include "fuzzcheck.h"

#include "campaigns/editor/documentrules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const campaigns::StoredDocument read = campaigns::decodeStoredDocument(text);
    if (read.damaged || !text.contains(QStringLiteral("|b64:")))
        FUZZ_CHECK(read.html == text);

    // A folder name never holds the separator; the rest of the input is the document.
    const QString folder = text.left(text.indexOf(u'\n')).left(32).remove(u'|');
    const campaigns::StoredDocument back =
        campaigns::decodeStoredDocument(campaigns::encodeStoredDocument(text, folder));
    FUZZ_CHECK(!back.damaged);
    FUZZ_CHECK(back.html == text);
    FUZZ_CHECK(back.imagesFolder == folder);
    return 0;
}
