/*
 * Reads multipart/form-data request bodies. multipartBoundary takes the boundary from the
 * Content-Type header, and parseMultipart cuts the body at each delimiter line and hands every
 * piece to parsePart. parsePart reads the part's headers, takes name and filename from
 * Content-Disposition and runs quoted-printable content through decodeQuotedPrintable. Any
 * malformed input throws std::runtime_error, so no partial list of parts is returned. findPart
 * then picks a part out by name.
 */
#include "serverform.h"

#include <QRegularExpression>

#include <stdexcept>
#include <string_view>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One encoded line without its line break, appended decoded; false when it ends in a soft break.
bool decodeQuotedPrintableLine(std::string_view line, QByteArray& out) {
    // The length is checked before trailing blanks are dropped, so those blanks count toward the
    // 76.
    if (line.size() > 76)
        throw std::runtime_error("quoted-printable line longer than 76 characters");
    // Blanks at the end of a line were added on the way and are not part of the text.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    const bool soft = !line.empty() && line.back() == '=';
    if (soft)
        line.remove_suffix(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '=') {
            // For =41, high is 4 and low is 1, giving byte 65. Lowercase hex is accepted too, and
            // an = with fewer than two characters after it throws.
            const int high = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
            const int low = high >= 0 && i + 2 < line.size() ? hexDigit(line[i + 2]) : -1;
            if (low < 0)
                throw std::runtime_error("quoted-printable \"=\" not followed by two hex digits");
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if ((c >= 33 && c <= 126) || c == ' ' || c == '\t') {
            out += static_cast<char>(c);
        } else {
            throw std::runtime_error("quoted-printable text holds a byte that must be encoded");
        }
    }
    return !soft;
}

} // namespace

// Lines are split at LF and a CR before the LF is dropped; each hard break is written back as
// CRLF, but the last piece, after the final LF, gets none. For ab= then CRLF then cd, the soft
// break joins the two lines into abcd.
QByteArray decodeQuotedPrintable(QByteArrayView text) {
    const std::string_view all(text.data(), std::size_t(text.size()));
    QByteArray out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = all.find('\n', pos);
        std::string_view line =
            all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Only a CR followed by LF is removed. A CR at the very end of the text stays and is
        // rejected as a raw byte.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool hardBreak = decodeQuotedPrintableLine(line, out);
        if (end == std::string_view::npos)
            return out;
        if (hardBreak)
            out += "\r\n";
        pos = end + 1;
    }
}

namespace {

// A Content-Disposition parameter: quoted (with the %22, %0D and %0A escapes browsers and
// libcurl use for those characters) or bare.
std::optional<QString> dispositionParameter(const QByteArray& header, const char* key) {
    // The key must follow a semicolon, so the leading form-data token is never taken as a key, and
    // filename never matches name.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(;\s*([A-Za-z*]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]*)))re"));
    const QString text = QString::fromUtf8(header);
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(1).compare(QLatin1String(key), Qt::CaseInsensitive) != 0)
            continue;
        if (match.capturedStart(2) < 0)
            return match.captured(3);
        QString value = match.captured(2);
        // Backslash escapes are undone before the percent escapes, so a\"b%22c becomes a"b"c. A
        // bare value is returned untouched.
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""))
            .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        value.replace(QStringLiteral("%22"), QStringLiteral("\""))
            .replace(QStringLiteral("%0D"), QStringLiteral("\r"))
            .replace(QStringLiteral("%0A"), QStringLiteral("\n"));
        return value;
    }
    return std::nullopt;
}

ReceivedPart parsePart(QByteArrayView raw) {
    // Headers end at the first blank line. Header lines are split at LF and trimmed, which also
    // removes their CR.
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        throw std::runtime_error("multipart part without a blank line after its headers");
    ReceivedPart part;
    part.content = raw.sliced(split + 4).toByteArray();
    bool disposition = false;
    for (const QByteArray& line : raw.first(split).toByteArray().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (key == "content-disposition") {
            disposition = true;
            // A missing name becomes an empty string. A second Content-Disposition overwrites
            // name, while hasFileName stays set once a filename has been seen.
            part.name = dispositionParameter(value, "name").value_or(QString());
            if (const auto fileName = dispositionParameter(value, "filename")) {
                part.hasFileName = true;
                part.fileName = *fileName;
            }
        } else if (key == "content-type") {
            part.contentType = value;
        } else if (key == "content-transfer-encoding") {
            part.transferEncoding = value;
        }
    }
    if (!disposition)
        throw std::runtime_error("multipart part without Content-Disposition");
    // Decoding waits until all headers are read, so the order of the headers does not matter.
    if (part.transferEncoding.compare("quoted-printable", Qt::CaseInsensitive) == 0)
        part.content = decodeQuotedPrintable(part.content);
    return part;
}

} // namespace

// The boundary is read with the same parameter parser, so multipart/form-data; boundary=XyZ gives
// XyZ, whether or not the value is quoted.
QByteArray multipartBoundary(const QByteArray& contentType) {
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    const auto boundary = dispositionParameter(contentType, "boundary");
    return boundary ? boundary->toUtf8() : QByteArray();
}

QList<ReceivedPart> parseMultipart(const QByteArray& body, const QByteArray& boundary) {
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (boundary.isEmpty() || pos < 0)
        throw std::runtime_error("multipart body without its boundary");
    QList<ReceivedPart> parts;
    // Text before the first delimiter is skipped. After each delimiter, -- ends the body and
    // anything after it is ignored, while CRLF starts a part. A part ends at the CRLF before the
    // next delimiter; that CRLF belongs to the delimiter, not to the content.
    for (;;) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            throw std::runtime_error("multipart boundary not followed by a line break");
        pos += 2;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
        if (next < 0)
            throw std::runtime_error("multipart body ends inside a part");
        parts.append(parsePart(QByteArrayView(body).sliced(pos, next - pos)));
        // pos lands on the next delimiter itself, which the top of the loop steps over.
        pos = next + 2;
    }
}

// The returned pointer refers into parts and is valid only while that list is unchanged.
const ReceivedPart* findPart(const QList<ReceivedPart>& parts, const QString& name) {
    for (const ReceivedPart& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}
