#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

#include <array>

namespace tavrin {

// The adjustment values the noise pass reads. Neutral: the pass leaves the picture as it is,
// so the chain skips it.
struct NoiseValues {
    double luminanceAmount = 0;
    double colorAmount = 0;

    static NoiseValues fromAdjustments(const DevelopAdjustments& a) {
        return {a.luminanceNoiseReduction, a.colorNoiseReduction};
    }
    bool isNeutral() const { return luminanceAmount == 0 && colorAmount == 0; }
};

// The thresholds of the wavelet levels, from the two noise-reduction amounts.
struct NoiseStrengths {
    float luminance = 0.0f;
    float color = 0.0f;

    static constexpr int kLevelCount = 5;
    static constexpr std::array<float, kLevelCount> kLevelFactors = {0.8002f, 0.2735f, 0.1202f, 0.0585f, 0.0291f};

    // (min(amount / 100, 1))^1.35 × 0.015 for luminance, ^1.2 × 0.022 for colour, 0 for amounts
    // at or below 0; single precision.
    static NoiseStrengths fromAmounts(double luminanceAmount, double colorAmount);
};

// Wavelet noise reduction: luma and two colour differences, five à-trous levels of a [1 2 1]
// blur with holes 1, 2, 4, 8 and 16 pixels apart and mirrored edges, detail soft-thresholded
// per channel, back to RGB. RGB is clamped to 0…1 on the way in and out; alpha is kept.
class DevelopNoisePass {
public:
    // The input itself when both amounts are 0, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, double luminanceAmount, double colorAmount,
                       int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double luminanceAmount, double colorAmount,
                              int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size, which must not overlap the input.
    static void render(ConstImageView input, ImageView output, const NoiseStrengths& strengths, int threads);
};

} // namespace tavrin
