#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/ContrastCurve.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

namespace tavrin {

// The adjustment values the colour pass reads. Neutral: the pass leaves the picture as it is,
// so the chain skips it.
struct ColorValues {
    double contrast = 0;
    double saturation = 1;

    static ColorValues fromAdjustments(const DevelopAdjustments& a) { return {a.contrast, a.saturation}; }
    bool isNeutral() const { return contrast == 0 && saturation == 1; }
};

struct ColorParameters {
    float saturation = 1.0f;
};

// Contrast as a tone curve on luminance pivoting around the image's mean luminance, then
// saturation around each pixel's new luminance.
class DevelopColorPass {
public:
    // The input itself when contrast is 0 and saturation 1, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, double contrast, double saturation,
                       int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double contrast, double saturation,
                              int threads = kAllPassThreads) const;

    // The mean linear Rec. 709 luminance of the image's pixels, clamped to 0…1; 0.5 for an
    // image without area.
    static double meanLuminance(const RgbaImage& image, int threads = kAllPassThreads);
    static double meanLuminance(ConstImageView image, int threads);

    // Into a caller's buffer of the same size; the output may be the input itself. `curve`
    // holds ContrastCurve::kSampleCount samples.
    static void render(ConstImageView input, ImageView output, const float* curve, const ColorParameters& parameters,
                       int threads);
};

} // namespace tavrin
