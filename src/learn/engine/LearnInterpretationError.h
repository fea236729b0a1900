#pragma once

#include "core/Error.h"

#include <QString>

namespace tavrin {

inline const QString kInterpretationErrorDomain = QStringLiteral("TavrinApp.Interpretation");

// Failures of the interpretation service, domain "TavrinApp.Interpretation"; the code is the
// case's number. Paths in the messages are local file paths.
class LearnInterpretationError : public Error {
public:
    enum class Code {
        imageDecodingFailed = 1,
        resizeContextUnavailable = 2,
        jpegDestinationUnavailable = 3,
        jpegFinalizationFailed = 4,
        previewDecodingFailed = 5,
        analysisContextUnavailable = 6,
        sampledPixelsUnavailable = 7,
        interpretedRenderFailed = 8,
        interpretedDestinationUnavailable = 9,
        interpretedFinalizationFailed = 10,
        pixelDimensionsUnavailable = 11,
        displayedPixelDimensionsUnavailable = 12,
    };

    static LearnInterpretationError imageDecodingFailed(const QString& path);
    static LearnInterpretationError resizeContextUnavailable();
    static LearnInterpretationError jpegDestinationUnavailable(const QString& path);
    static LearnInterpretationError jpegFinalizationFailed(const QString& path);
    static LearnInterpretationError previewDecodingFailed(const QString& path);
    static LearnInterpretationError analysisContextUnavailable();
    static LearnInterpretationError sampledPixelsUnavailable();
    static LearnInterpretationError interpretedRenderFailed();
    static LearnInterpretationError interpretedDestinationUnavailable(const QString& path);
    static LearnInterpretationError interpretedFinalizationFailed(const QString& path);
    static LearnInterpretationError pixelDimensionsUnavailable(const QString& path);
    static LearnInterpretationError displayedPixelDimensionsUnavailable(const QString& path);

private:
    LearnInterpretationError(Code code, const QString& description);
};

} // namespace tavrin
