/*
 * Builds the addresses, form parts and HTML the image manager uses, and reads what the server
 * answers. The image list file is read as an INI file: its "internal" section names images in the
 * document's folder, which listed prefixes with the folder address, and its "external" section
 * names addresses taken as they stand. imageListHtml lays those addresses out as a two-column
 * table for the panel. An upload goes as the multipart form from imageUploadParts, and
 * readUploadReply accepts only a JSON object naming both folder and filename as text, otherwise
 * throwing platform::Error with an excerpt of the body.
 */
#include "campaigns/editor/imagerules.h"

#include "campaigns/editor/documentrules.h"
#include "platform/error.h"
#include "platform/inifile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace campaigns {

namespace {

const QString kImagesPath = QStringLiteral("/orivex_docs/mailing_images/");
const QString kUploadPath = QStringLiteral("/orivex_air/php/marketing/mailing_images.php");

// The names a section lists under "0" to count - 1. A count past the lines the section has is
// held to them, so a damaged list cannot make the manager build millions of empty cells.
QStringList listed(const platform::IniFile& list, const QString& section, const QString& prefix) {
    // toInt clears whole for anything not a number, so a count of "abc" lists nothing and a
    // negative count never enters the loop. The bound counts every key, "count" itself included:
    // count "10" in a section holding count, 0 and 1 gives min(10, 3) = 3, so keys "0", "1" and
    // "2" are read and the absent "2" gives the bare prefix.
    bool whole = false;
    const qsizetype count = std::min<qsizetype>(
        list.readString(section, QStringLiteral("count")).toInt(&whole), list.keys(section).size());
    QStringList entries;
    for (qsizetype i = 0; whole && i < count; ++i)
        entries.append(prefix + list.readString(section, QString::number(i)));
    return entries;
}

// What the server sent, as the user reads it: a long answer is cut short.
QString sent(const QByteArray& body) {
    // Whitespace alone reads as empty. Otherwise only the first 200 bytes are shown, with runs of
    // whitespace collapsed, and an ellipsis marks a body that was longer.
    constexpr qsizetype kShown = 200;
    if (body.trimmed().isEmpty())
        return QStringLiteral("an empty answer");
    QString text = QString::fromUtf8(body.left(kShown)).simplified();
    if (body.size() > kShown)
        text += QStringLiteral("\u2026");
    return u'"' + text + u'"';
}

// A reply that lacks the member altogether names it; one that has it but not as non-empty text,
// such as {"folder": 7}, gets the same not-confirmed message as a body that is not an object.
QString member(const QJsonObject& reply, const QString& name, const QByteArray& body) {
    if (!reply.contains(name))
        throw platform::Error(QStringLiteral("Member '%1' not found in the server's reply").arg(name));
    const QJsonValue value = reply.value(name);
    if (!value.isString() || value.toString().isEmpty())
        throw platform::Error(kUploadNotConfirmed.arg(sent(body)));
    return value.toString();
}

} // namespace

QString imageFolderAddress(const QString& webBase, const QString& folder) {
    return webBase + kImagesPath + folder + u'/';
}

QString imageUploadAddress(const QString& webBase) {
    return webBase + kUploadPath;
}

QStringList imageListAddresses(const QByteArray& imageList, const QString& folderAddress) {
    const platform::IniFile list = platform::IniFile::fromBytes(imageList);
    return listed(list, QStringLiteral("internal"), folderAddress) +
           listed(list, QStringLiteral("external"), {});
}

QString imageListHtml(const QStringList& addresses) {
    QString html = QStringLiteral("<style>  td {padding: 2px;}  .container:hover {background-color: #F95100; "
                                  "padding: 2px;}</style><table width=\"100%\">");
    // cells counts the images in the open row, and "</tr><tr>" goes in before every third one.
    // Three addresses give two cells, the break, then one cell; an empty list gives an empty
    // table.
    int cells = 0;
    for (const QString& address : addresses) {
        if (cells == 2) {
            html += QStringLiteral("</tr><tr>");
            cells = 0;
        }
        html += QStringLiteral("<td class=\"container\" align=\"center\"><img width=\"140px\" src=\"") +
                address.toHtmlEscaped() + QStringLiteral("\" alt=\"") + imageName(address).toHtmlEscaped() +
                QStringLiteral("\"></td>");
        ++cells;
    }
    return html + QStringLiteral("</table>");
}

QList<platform::FormPart> imageUploadParts(const QString& filePath, const QString& imagesFolder) {
    // The file goes under its own file name. A document without a folder sends no folder part, and
    // the folder in the reply then becomes the document's.
    QList<platform::FormPart> parts{platform::FormPart::file("file", filePath, "application/octet-stream",
                                                             QFileInfo(filePath).fileName(), "binary"),
                                    platform::FormPart::text("action", "upload")};
    if (imagesFolder != kNoImagesFolder)
        parts.append(platform::FormPart::text("folder", imagesFolder.toUtf8()));
    return parts;
}

UploadedImage readUploadReply(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        throw platform::Error(kUploadNotConfirmed.arg(sent(body)));
    const QJsonObject reply = document.object();
    return UploadedImage{member(reply, QStringLiteral("folder"), body),
                         member(reply, QStringLiteral("filename"), body)};
}

QString imageName(const QString& address) {
    // An address ending in "/" or one QUrl cannot read yields no file name, and then the whole
    // address is used as the name.
    const QString name = QUrl(address).fileName();
    return name.isEmpty() ? address : name;
}

// The address goes into a quoted CSS string: a quote, a backslash or a line break in it would
// end the string and let the rest of the address write declarations of its own.
QString backgroundDeclaration(const QString& address) {
    QString quoted;
    quoted.reserve(address.size());
    // Quotes and backslashes get a backslash in front, and control characters become CSS hex
    // escapes ending in a space. A line break (0x0a) becomes "\a " and 0x7f becomes "\7f ", so a'b
    // comes out as a\'b.
    for (const QChar c : address) {
        if (c == u'\\' || c == u'\'' || c == u'"') {
            quoted += u'\\';
            quoted += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            quoted += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
        } else {
            quoted += c;
        }
    }
    return QStringLiteral("background-image: url('") + quoted + QStringLiteral("');");
}

} // namespace campaigns
