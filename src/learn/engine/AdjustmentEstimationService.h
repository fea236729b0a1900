#pragma once

#include "core/DevelopAdjustments.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/engine/LearnImageAnalysis.h"

#include <QString>

namespace tavrin {

// Turns the measured difference between an original and its edit into develop settings: the
// estimate of seven small shifts and a confidence, its mapping onto a whole set of develop
// adjustments, and a one-line summary. Pure functions; nothing fails.
class AdjustmentEstimationService {
public:
    // The exposure is the edit's measured exposure difference where the mid-tones tell it
    // (exposureShiftEV), as the estimate that developAdjustments turns into exactly that many EV;
    // a poor match does not damp it (the confidence says how good the match is). Without that
    // measure it falls back to the shift of the mean luma.
    static LearnInterpretationAdjustmentEstimate estimate(const LearnImageComparison& comparison);

    // The estimate's exposure whose develop setting is `exposureEV`.
    static double exposureForEV(double exposureEV);

    // The crop is the full frame; the estimate's sharpening and confidence are not used.
    static DevelopAdjustments developAdjustments(const LearnInterpretationAdjustmentEstimate& estimate);

    // "WB +3%, Tint -1%, Exposure +12%, Contrast +0%, Highlights -5%, Shadows +8%, Saturation +2%"
    static QString summary(const LearnInterpretationAdjustmentEstimate& estimate);

    // The sign ("-" below 0, else "+"), the percentage rounded half away from zero, and "%":
    // -0.004 gives "-0%", 0.125 gives "+13%".
    static QString signedPercent(double value);
};

} // namespace tavrin
