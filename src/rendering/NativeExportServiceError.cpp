#include "rendering/NativeExportServiceError.h"

namespace tavrin {

namespace {

QString withReason(const QString& message, int systemError) {
    return systemError == 0 ? message : message + QLatin1Char(' ') + systemErrorText(systemError) + QLatin1Char('.');
}

QString messageFor(NativeExportServiceError::Case errorCase, const QUrl& url) {
    using C = NativeExportServiceError::Case;
    const QString path = url.path();
    switch (errorCase) {
    case C::rawFilterUnavailable:
        return QStringLiteral("Unable to create a RAW filter for %1.").arg(path);
    case C::outputImageUnavailable:
        return QStringLiteral("The RAW filter did not produce an output image for %1.").arg(path);
    case C::destinationCreationFailed:
        return QStringLiteral("Unable to create a JPEG destination at %1.").arg(path);
    case C::destinationFinalizationFailed:
        return QStringLiteral("Unable to finalize the JPEG export at %1.").arg(path);
    case C::invalidInputURL:
        return QStringLiteral("The supplied input URL is invalid.");
    case C::imageCreationFailed:
        return QStringLiteral("Unable to render the RAW image into a Core Graphics image.");
    }
    return QString();
}

} // namespace

NativeExportServiceError::NativeExportServiceError(Case errorCase, QUrl url, int systemError)
    : Error(kNativeExportErrorDomain, static_cast<int>(errorCase) + 1,
            withReason(messageFor(errorCase, url), systemError)),
      case_(errorCase), url_(std::move(url)) {}

NativeExportServiceError NativeExportServiceError::rawFilterUnavailable(const QUrl& source) {
    return {Case::rawFilterUnavailable, source};
}
NativeExportServiceError NativeExportServiceError::outputImageUnavailable(const QUrl& source) {
    return {Case::outputImageUnavailable, source};
}
NativeExportServiceError NativeExportServiceError::destinationCreationFailed(const QUrl& destination,
                                                                           int systemError) {
    return {Case::destinationCreationFailed, destination, systemError};
}
NativeExportServiceError NativeExportServiceError::destinationFinalizationFailed(const QUrl& destination,
                                                                               int systemError) {
    return {Case::destinationFinalizationFailed, destination, systemError};
}
NativeExportServiceError NativeExportServiceError::invalidInputURL() { return {Case::invalidInputURL, QUrl()}; }
NativeExportServiceError NativeExportServiceError::imageCreationFailed() {
    return {Case::imageCreationFailed, QUrl()};
}

} // namespace tavrin
