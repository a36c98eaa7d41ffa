#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace campaigns {

// The address of a document's images folder on the practice web server.
QString imageFolderAddress(const QString& webBase, const QString& folder);
// The folder's image list file.
inline const QString kImageListFile = QStringLiteral("imglist.txt");
// Where an image is uploaded.
QString imageUploadAddress(const QString& webBase);

// The addresses of the images an image list names: the folder's own images first (their
// names after the folder address), in key order, then those kept elsewhere as they are. A
// count that is not a whole number counts as none, one past the lines the section has is held
// to them; a missing key gives an empty name.
QStringList imageListAddresses(const QByteArray& imageList, const QString& folderAddress);
// The image manager's list: two images to a row, 140 pixels wide.
QString imageListHtml(const QStringList& addresses);

// The upload's form: the file, the action, and the folder once the document has one.
QList<platform::FormPart> imageUploadParts(const QString& filePath, const QString& imagesFolder);

struct UploadedImage {
    QString folder;
    QString filename;
};
// The server's reply: nullopt for a body that is empty or not a JSON object (ignored); an
// error naming the member when "folder" or "filename" is missing.
std::optional<UploadedImage> readUploadReply(const QByteArray& body);

// The declaration that makes an image the background of a block.
QString backgroundDeclaration(const QString& address);

// What the user reads when an upload fails.
inline const QString kUploadFailed = QStringLiteral("Error encountered during Post: ");
// The file dialog's filter.
inline const QString kImageFileFilter =
    QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif);;All Files (*.*)");

} // namespace campaigns
