/*
 * Builds NativeExportServiceError values: each named factory passes its case, path and optional
 * system error number to one private constructor, which fixes the domain, derives the numeric code
 * from the case and composes the message from a per-case template plus, when given, the system's
 * text for that number.
 */
#include "rendering/NativeExportServiceError.h"

namespace tavrin {

namespace {

// Zero stands for "no system error" and leaves the message as it is; otherwise a space, the
// system's text and a full stop are appended.
QString withReason(const QString& message, int systemError) {
    return systemError == 0 ? message : message + QLatin1Char(' ') + systemErrorText(systemError) + QLatin1Char('.');
}

// The path fills the %1 of the cases that name a file; the invalidInputPath and
// imageCreationFailed texts ignore it.
QString messageFor(NativeExportServiceError::Case errorCase, const QString& path) {
    using C = NativeExportServiceError::Case;
    switch (errorCase) {
    case C::rawFilterUnavailable:
        return QStringLiteral("Unable to create a RAW filter for %1.").arg(path);
    case C::outputImageUnavailable:
        return QStringLiteral("The RAW filter did not produce an output image for %1.").arg(path);
    case C::destinationCreationFailed:
        return QStringLiteral("Unable to create a JPEG destination at %1.").arg(path);
    case C::destinationFinalizationFailed:
        return QStringLiteral("Unable to finalize the JPEG export at %1.").arg(path);
    case C::invalidInputPath:
        return QStringLiteral("The supplied input URL is invalid.");
    case C::imageCreationFailed:
        return QStringLiteral("Unable to render the RAW image into a Core Graphics image.");
    }
    return QString();
}

} // namespace

// The code is the case's position plus one, so destinationCreationFailed (position 2) gives code
// 3. The base class is built before path_, so the message reads path before it is moved into the
// member.
NativeExportServiceError::NativeExportServiceError(Case errorCase, QString path, int systemError)
    : Error(kNativeExportErrorDomain, static_cast<int>(errorCase) + 1,
            withReason(messageFor(errorCase, path), systemError)),
      case_(errorCase), path_(std::move(path)) {}

NativeExportServiceError NativeExportServiceError::rawFilterUnavailable(const QString& source) {
    return {Case::rawFilterUnavailable, source};
}
NativeExportServiceError NativeExportServiceError::outputImageUnavailable(const QString& source) {
    return {Case::outputImageUnavailable, source};
}
NativeExportServiceError NativeExportServiceError::destinationCreationFailed(const QString& destination,
                                                                           int systemError) {
    return {Case::destinationCreationFailed, destination, systemError};
}
NativeExportServiceError NativeExportServiceError::destinationFinalizationFailed(const QString& destination,
                                                                               int systemError) {
    return {Case::destinationFinalizationFailed, destination, systemError};
}
// These two carry an empty path, so errors of the same case compare equal.
NativeExportServiceError NativeExportServiceError::invalidInputPath() { return {Case::invalidInputPath, QString()}; }
NativeExportServiceError NativeExportServiceError::imageCreationFailed() {
    return {Case::imageCreationFailed, QString()};
}

} // namespace tavrin
