#include "platform/codepage.h"

#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <mutex>

namespace platform {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the page equals Latin-1. Unassigned
// positions decode as the C1 control of the same number, as Windows does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// glibc transliterates by the tables of the current LC_CTYPE locale; the "C" locale has
// none, so a UTF-8 locale is chosen once for the character type when none is set.
void ensureTransliterationLocale() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        if (current && (QByteArray(current) == "C" || QByteArray(current) == "POSIX")) {
            for (const char* name : {"C.UTF-8", "en_US.UTF-8", "en_GB.UTF-8"})
                if (std::setlocale(LC_CTYPE, name))
                    break;
        }
    });
}

} // namespace

QByteArray toWindows1252(const QString& text) {
    ensureTransliterationLocale();
    iconv_t cd = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toLatin1();
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // No transliteration known: one "?" for the whole character, as Windows writes.
            const auto lead = static_cast<unsigned char>(*inPtr);
            const size_t skip = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const size_t step = std::min(skip, inLeft);
            inPtr += step;
            inLeft -= step;
            if (outLeft > 0) {
                *outPtr++ = '?';
                --outLeft;
            }
        } else {
            break; // E2BIG cannot happen with the room given above
        }
    }
    iconv_close(cd);
    out.resize(static_cast<qsizetype>(outPtr - out.data()));
    return out;
}

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b <= 0x9F ? QChar(kHighControls[b - 0x80]) : QChar(char16_t(b)));
    }
    return text;
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

} // namespace platform
