#include "serverform.h"

#include "platform/http.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// A Content-Disposition parameter: quoted (with the %22, %0D and %0A escapes browsers and
// libcurl use for those characters) or bare.
std::optional<QString> dispositionParameter(const QByteArray& header, const char* key) {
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
    if (part.transferEncoding.compare("quoted-printable", Qt::CaseInsensitive) == 0)
        part.content = platform::quotedPrintableDecode(part.content);
    return part;
}

} // namespace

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
        pos = next + 2;
    }
}

const ReceivedPart* findPart(const QList<ReceivedPart>& parts, const QString& name) {
    for (const ReceivedPart& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}
