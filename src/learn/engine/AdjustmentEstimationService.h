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
    // The exposure, temperature and tint are the edit's measured differences where they were
    // read (exposureShiftEV, temperatureShiftK, tintShift), as the estimate that
    // developAdjustments turns into exactly those settings, within the estimate's bounds; a poor
    // match does not damp them (the confidence says how good the match is). Without those
    // measures they fall back to the shifts of the 8-bit statistics.
    static LearnInterpretationAdjustmentEstimate estimate(const LearnImageComparison& comparison);

    // The estimate's exposure, temperature and tint whose develop settings are the arguments.
    static double exposureForEV(double exposureEV);
    static double temperatureForOffsetK(double temperatureOffsetK);
    static double tintForOffset(double tint);

    // The crop is the full frame; the estimate's sharpening and confidence are not used.
    static DevelopAdjustments developAdjustments(const LearnInterpretationAdjustmentEstimate& estimate);

    // "WB +3%, Tint -1%, Exposure +12%, Contrast +0%, Highlights -5%, Shadows +8%, Saturation +2%"
    static QString summary(const LearnInterpretationAdjustmentEstimate& estimate);

    // The sign ("-" below 0, else "+"), the percentage rounded half away from zero, and "%":
    // -0.004 gives "-0%", 0.125 gives "+13%".
    static QString signedPercent(double value);
};

} // namespace tavrin
