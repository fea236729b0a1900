#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

namespace tavrin {

// The adjustment values the levels pass reads. Neutral: the pass leaves the picture as it is,
// so the chain skips it.
struct LevelsValues {
    double blacks = 0;
    double whites = 0;

    static LevelsValues fromAdjustments(const DevelopAdjustments& a) { return {a.blacks, a.whites}; }
    bool isNeutral() const { return blacks == 0 && whites == 0; }
};

struct LevelsParameters {
    float blackPoint = 0.0f; // L* at and below which a pixel turns black
    float grayPoint = 50.0f; // carried, not used
    float whitePoint = 100.0f; // L* that maps to 100
    float invGamma = 1.0f;

    // blackPoint = blacks clamped to 0…100, whitePoint = 100 - whites clamped to 0…100.
    static LevelsParameters fromAdjustments(double blacks, double whites);
};

// Remaps CIE L*a*b* lightness between a black and a white point, scaling chroma alike.
class DevelopLevelsPass {
public:
    // The input itself when both values are 0, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, double blacks, double whites, int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double blacks, double whites,
                              int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size; the output may be the input itself.
    static void render(ConstImageView input, ImageView output, const LevelsParameters& parameters, int threads);
};

} // namespace tavrin
