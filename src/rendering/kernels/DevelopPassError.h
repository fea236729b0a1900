#pragma once

#include "core/Error.h"

namespace tavrin {

// The two failures every develop pass reports. On the CPU the second one cannot occur; it is
// kept so that callers handle the same cases whatever runs the passes.
enum class DevelopPassErrorCase { metalUnavailable, computeEncoderUnavailable };

// The failure of one develop pass. Each pass has its own subclass; the description names the
// pass ("CPU color processing is unavailable on this device.").
class DevelopPassError : public Error {
public:
    DevelopPassErrorCase errorCase() const { return case_; }
    // The pass's word in its messages: "exposure", "tone", "levels", "color", "noise",
    // "sharpen" or "presence".
    const QString& passWord() const { return word_; }

protected:
    DevelopPassError(const QString& typeName, const QString& word, DevelopPassErrorCase errorCase);

private:
    DevelopPassErrorCase case_;
    QString word_;
};

#define TAVRIN_DEVELOP_PASS_ERROR(Name, word)                                                                          \
    class Name : public DevelopPassError {                                                                             \
    public:                                                                                                            \
        explicit Name(DevelopPassErrorCase errorCase)                                                                  \
            : DevelopPassError(QStringLiteral(#Name), QStringLiteral(word), errorCase) {}                              \
    };

TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopExposureServiceError, "exposure")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopToneServiceError, "tone")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopLevelsServiceError, "levels")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopColorServiceError, "color")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopNoiseServiceError, "noise")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopSharpenServiceError, "sharpen")
TAVRIN_DEVELOP_PASS_ERROR(MetalDevelopPresenceServiceError, "presence")

#undef TAVRIN_DEVELOP_PASS_ERROR

} // namespace tavrin
