#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavrin {

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    QString fileName;
    QString mimeType;
    QByteArray fileData;
};

// "Boundary-" and a fresh upper-case UUID.
QString makeMultipartBoundary();

// The body bytes, CR LF line endings. Quotes, CR and LF in names and file names are
// percent-encoded, so that a file name can neither end its header nor start a part of its own.
QByteArray makeMultipartBody(const QString& boundary, const QList<MultipartPart>& parts);

} // namespace tavrin
