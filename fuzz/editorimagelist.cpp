// The document editor's reading of an image list (imglist.txt) and of the upload reply, on any
// bytes: the list never names more images than it has lines, and once the stand-in's writer has
// added an upload to whatever list it found, the editor lists that image.
#include "fuzzcheck.h"

#include "campaigns/editor/imagerules.h"
#include "platform/error.h"
#include "serverpages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString folder = QStringLiteral("http://practice/images/img1/");
    const QStringList listed = campaigns::imageListAddresses(input, folder);
    FUZZ_CHECK(listed.size() <= input.count('\n') + input.count('\r') + 1);

    const QByteArray written = imageListWithInternal(input, QStringLiteral("added.png"));
    FUZZ_CHECK(campaigns::imageListAddresses(written, folder).contains(folder + QStringLiteral("added.png")));

    try {
        campaigns::readUploadReply(input);
    } catch (const platform::Error&) {
        // a reply without "folder" or "filename" is refused with the member's name
    }
    return 0;
}
