// The stand-in's multipart reader on any request: the first line is the Content-Type header,
// the rest the body. It returns parts or throws its own error; no part holds more than the body
// (a quoted-printable part may come back one byte longer per bare LF: the stand-in writes hard
// line breaks as CR LF).
#include "fuzzcheck.h"

#include "serverform.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.first(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.sliced(newline + 1);
    const QByteArray boundary = multipartBoundary(contentType);
    try {
        const QList<ReceivedPart> parts = parseMultipart(body, boundary);
        FUZZ_CHECK(!boundary.isEmpty());
        for (const ReceivedPart& part : parts) {
            FUZZ_CHECK(part.content.size() <= body.size() + body.count('\n'));
            FUZZ_CHECK(findPart(parts, part.name) != nullptr);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
