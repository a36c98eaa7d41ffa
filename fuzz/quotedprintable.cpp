// Quoted-printable on any bytes: the client's encoding decodes back to the bytes, by the client's
// decoder and by the stand-in's own; encoded lines are printable ASCII of at most 76
// characters; decoding any text never makes it longer (but for the stand-in's CR LF line
// breaks), and the stand-in's decoder either decodes it or refuses it with its own error.
#include "fuzzcheck.h"

#include "platform/http.h"
#include "serverform.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QByteArray encoded = platform::quotedPrintableEncode(input);
    FUZZ_CHECK(platform::quotedPrintableDecode(encoded) == input);
    FUZZ_CHECK(decodeQuotedPrintable(encoded) == input);
    for (const QByteArray& line : encoded.split('\n')) {
        const QByteArray content = line.endsWith('\r') ? line.chopped(1) : line;
        FUZZ_CHECK(content.size() <= 76);
        for (const char c : content)
            FUZZ_CHECK((c >= 32 && c <= 126) || c == '\t');
    }
    FUZZ_CHECK(platform::quotedPrintableDecode(input).size() <= input.size());
    // The stand-in writes each hard line break as CR LF, so a bare LF may come back one byte longer.
    try {
        FUZZ_CHECK(decodeQuotedPrintable(input).size() <= input.size() + input.count('\n'));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
