#include "learn/engine/LearnInterpretationError.h"

namespace tavrin {

using Code = LearnInterpretationError::Code;

LearnInterpretationError::LearnInterpretationError(Code code, const QString& description)
    : Error(kInterpretationErrorDomain, static_cast<int>(code), description) {}

LearnInterpretationError LearnInterpretationError::imageDecodingFailed(const QString& path) {
    return {Code::imageDecodingFailed, QStringLiteral("Unable to decode image at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::resizeContextUnavailable() {
    return {Code::resizeContextUnavailable, QStringLiteral("Unable to create a resize context.")};
}
LearnInterpretationError LearnInterpretationError::jpegDestinationUnavailable(const QString& path) {
    return {Code::jpegDestinationUnavailable, QStringLiteral("Unable to create a JPEG destination at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::jpegFinalizationFailed(const QString& path) {
    return {Code::jpegFinalizationFailed, QStringLiteral("Unable to finalize the JPEG output at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::previewDecodingFailed(const QString& path) {
    return {Code::previewDecodingFailed, QStringLiteral("Unable to decode preview image at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::analysisContextUnavailable() {
    return {Code::analysisContextUnavailable, QStringLiteral("Unable to create an analysis context.")};
}
LearnInterpretationError LearnInterpretationError::sampledPixelsUnavailable() {
    return {Code::sampledPixelsUnavailable, QStringLiteral("Unable to access the sampled pixel buffer.")};
}
LearnInterpretationError LearnInterpretationError::interpretedRenderFailed() {
    return {Code::interpretedRenderFailed, QStringLiteral("Unable to render the interpreted preview.")};
}
LearnInterpretationError LearnInterpretationError::interpretedDestinationUnavailable(const QString& path) {
    return {Code::interpretedDestinationUnavailable,
            QStringLiteral("Unable to create the interpreted JPEG at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::interpretedFinalizationFailed(const QString& path) {
    return {Code::interpretedFinalizationFailed,
            QStringLiteral("Unable to finalize the interpreted JPEG at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::pixelDimensionsUnavailable(const QString& path) {
    return {Code::pixelDimensionsUnavailable, QStringLiteral("Unable to read pixel dimensions at %1.").arg(path)};
}
LearnInterpretationError LearnInterpretationError::displayedPixelDimensionsUnavailable(const QString& path) {
    return {Code::displayedPixelDimensionsUnavailable,
            QStringLiteral("Unable to read displayed pixel dimensions at %1.").arg(path)};
}

} // namespace tavrin
