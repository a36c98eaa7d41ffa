#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One part of a multipart/form-data body as it arrived, with the headers the request log
// and the handlers look at. Quoted-printable parts are decoded into content.
struct ReceivedPart {
    QString name;
    QString fileName;
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray transferEncoding;
    QByteArray content;
};

// Quoted-printable as MIME defines it (hex escapes, soft line breaks, blanks at line ends
// dropped), decoded by the stand-in's own code so that it checks the client's encoder instead
// of sharing its faults. Throws std::runtime_error on text no encoder may write: a stray "=",
// a raw byte outside printable ASCII, a line longer than 76 characters.
QByteArray decodeQuotedPrintable(QByteArrayView text);

// The boundary named by a multipart Content-Type header; empty when there is none.
QByteArray multipartBoundary(const QByteArray& contentType);

// Splits a body at the boundary; throws std::runtime_error on a body that is not well formed.
QList<ReceivedPart> parseMultipart(const QByteArray& body, const QByteArray& boundary);

// The first part of that name, or nullptr.
const ReceivedPart* findPart(const QList<ReceivedPart>& parts, const QString& name);
