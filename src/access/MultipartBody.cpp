/*
 * Builds a multipart form-data body by hand, one header block and raw byte payload per part, ended
 * by a closing delimiter.
 */
#include "access/MultipartBody.h"

#include "core/Identifiers.h"

namespace tavrin {

namespace {

// Percent-encodes quote, CR and LF, so a value such as a"b becomes a%22b and cannot end the quoted
// parameter or start a new header line.
QByteArray headerParameter(const QString& value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

} // namespace

QString makeMultipartBoundary() { return QStringLiteral("Boundary-") + uuidText(makeUuid()); }

QByteArray makeMultipartBody(const QString& boundary, const QList<MultipartPart>& parts) {
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    for (const MultipartPart& part : parts) {
        body += "--" + b + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + headerParameter(part.name) + "\"; filename=\"" +
                headerParameter(part.fileName) + "\"\r\n";
        body += "Content-Type: " + headerParameter(part.mimeType) + "\r\n\r\n";
        body += part.fileData;
        body += "\r\n";
    }
    // With an empty list of parts, the body is only this closing line.
    body += "--" + b + "--\r\n";
    return body;
}

} // namespace tavrin
