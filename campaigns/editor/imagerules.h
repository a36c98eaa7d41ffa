#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
// The name a screen reader reads for an image: the file name of its address.
QString imageName(const QString& address);
// The image manager's list: two images to a row, 140 pixels wide, each with its name as its
// text. The addresses come from the server's list and are data: each is escaped into its
// attribute.
QString imageListHtml(const QStringList& addresses);

// The upload's form: the file, the action, and the folder once the document has one.
QList<platform::FormPart> imageUploadParts(const QString& filePath, const QString& imagesFolder);

struct UploadedImage {
    QString folder;
    QString filename;
};
// The server's reply. A body that is empty, not a JSON object, or names no folder or address as
// text did not confirm the upload: an error saying so with what the server sent; a missing
// member is an error naming it.
UploadedImage readUploadReply(const QByteArray& body);

// The declaration that makes an image the background of a block; the address stays inside
// its CSS string whatever it holds.
QString backgroundDeclaration(const QString& address);

// What the user reads when an upload fails.
inline const QString kUploadFailed = QStringLiteral("Error encountered during Post: ");
// ... and when the server answers without confirming it (%1: what it sent).
inline const QString kUploadNotConfirmed =
    QStringLiteral("The server did not confirm the upload, so no image was put in (it sent %1). The file "
                   "may be on the server already: press OK to try again, or choose the image from the list.");
// The file dialog's filter.
inline const QString kImageFileFilter =
    QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif);;All Files (*.*)");

} // namespace campaigns
