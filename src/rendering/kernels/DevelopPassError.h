#pragma once

#include "core/Error.h"

namespace tavrin {

// The two failures every develop pass reports. On the CPU the second one cannot occur; it is
// kept so that callers handle the same cases whatever runs the passes.
enum class DevelopPassErrorCase { passUnavailable, computeEncoderUnavailable };

// The failure of one develop pass. Each pass has its own subclass; the description names the
// pass ("CPU color processing is unavailable on this device.").
class DevelopPassError : public Error {
public:
    DevelopPassErrorCase errorCase() const { return case_; }

protected:
    DevelopPassError(const QString& typeName, const QString& word, DevelopPassErrorCase errorCase);

private:
    DevelopPassErrorCase case_;
};

#define TAVRIN_DEVELOP_PASS_ERROR(Name, word)                                                                          \
    class Name : public DevelopPassError {                                                                             \
    public:                                                                                                            \
        explicit Name(DevelopPassErrorCase errorCase)                                                                  \
            : DevelopPassError(QStringLiteral(#Name), QStringLiteral(word), errorCase) {}                              \
    };

TAVRIN_DEVELOP_PASS_ERROR(DevelopExposurePassError, "exposure")
TAVRIN_DEVELOP_PASS_ERROR(DevelopTonePassError, "tone")
TAVRIN_DEVELOP_PASS_ERROR(DevelopLevelsPassError, "levels")
TAVRIN_DEVELOP_PASS_ERROR(DevelopColorPassError, "color")
TAVRIN_DEVELOP_PASS_ERROR(DevelopNoisePassError, "noise")
TAVRIN_DEVELOP_PASS_ERROR(DevelopSharpenPassError, "sharpen")
TAVRIN_DEVELOP_PASS_ERROR(DevelopPresencePassError, "presence")

#undef TAVRIN_DEVELOP_PASS_ERROR

} // namespace tavrin
