// Quoted-printable on any bytes: decoding the encoding gives the bytes back; encoded lines are
// printable ASCII of at most 76 characters; decoding any text never makes it longer.
#include "fuzzcheck.h"

#include "platform/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QByteArray encoded = platform::quotedPrintableEncode(input);
    FUZZ_CHECK(platform::quotedPrintableDecode(encoded) == input);
    for (const QByteArray& line : encoded.split('\n')) {
        const QByteArray content = line.endsWith('\r') ? line.chopped(1) : line;
        FUZZ_CHECK(content.size() <= 76);
        for (const char c : content)
            FUZZ_CHECK((c >= 32 && c <= 126) || c == '\t');
    }
    FUZZ_CHECK(platform::quotedPrintableDecode(input).size() <= input.size());
    return 0;
}
