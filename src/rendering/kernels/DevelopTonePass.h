#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

namespace tavrin {

// The adjustment values the tone pass reads. Neutral: the chain skips the pass (a run with
// them gives a copy of the input).
struct ToneValues {
    double highlights = 0;
    double shadows = 0;

    static ToneValues fromAdjustments(const DevelopAdjustments& a) { return {a.highlights, a.shadows}; }
    bool isNeutral() const { return highlights == 0 && shadows == 0; }
};

struct ToneParameters {
    float highlights = 0.0f; // 2 × (highlights / 100 clamped to -1…1)
    float shadows = 0.0f; // 2 × (shadows / 100 clamped to -1…1)
    float compress = 0.5f;
    float whitepoint = 1.0f;
    float shadowsCCorrect = 1.0f;
    float highlightsCCorrect = 0.5f;
    float lowApproximation = 0.000001f;
    // Standard deviation, in pixels, of the blur behind the low-frequency image: kMaskSigma, scaled
    // with the picture when the chain runs on a reduced copy of it.
    double maskSigma = 80.0;

    static ToneParameters fromAdjustments(double highlights, double shadows);
};

// Highlights and shadows: each pixel's L*a*b* lightness is overlay-blended towards or away from
// a heavily blurred, colourless copy of the image, highlights where the surroundings are light,
// shadows where they are dark, with chroma corrected alongside. Tones keep their order: where
// the overlay pulls them towards the middle (Highlights below 0, Shadows above 0) and repeats
// beyond its second iteration, the further iterations blend against the surroundings as the
// earlier ones left them.
class DevelopTonePass {
public:
    // Standard deviation, in pixels, of the blur behind the low-frequency image.
    static constexpr double kMaskSigma = 80.0;

    // Reads `highlights` and `shadows`. There is no shortcut for neutral values: they give a
    // new copy of the input.
    RgbaImagePtr apply(const RgbaImagePtr& image, const DevelopAdjustments& adjustments,
                       int threads = kAllPassThreads) const;
    RgbaImagePtr apply(const RgbaImagePtr& image, double highlights, double shadows,
                       int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double highlights, double shadows,
                              int threads = kAllPassThreads) const;
    // On a picture scaled by `pixelScale` (its pixels per full-size pixel): the blur's radius
    // scales with it, so the result matches the full-size one scaled down.
    RgbaImagePtr applyScaled(const RgbaImagePtr& image, double highlights, double shadows, double pixelScale,
                             int threads = kAllPassThreads) const;

    // The low-frequency image: edge-extended, blurred with σ = 80, desaturated, cropped back.
    static RgbaImagePtr lowFrequencyImage(const RgbaImage& image, int threads = kAllPassThreads);

    // Into a caller's buffer of the same size; the output may be the input itself.
    static void render(ConstImageView input, ImageView output, const ToneParameters& parameters, int threads);
};

} // namespace tavrin
