#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/LookRows.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

namespace tavrin {

// The adjustment value the exposure pass reads. Neutral: the pass leaves the picture as it is,
// so the chain skips it.
struct ExposureValues {
    double exposureEV = 0;

    static ExposureValues fromAdjustments(const DevelopAdjustments& a) { return {a.exposureEV}; }
    bool isNeutral() const { return exposureEV == 0; }
};

struct ExposureParameters {
    float black = 0.0f;
    float scale = 1.0f;

    // black 0, scale 2^EV computed in single precision.
    static ExposureParameters fromExposure(double exposureEV);
};

// Scales linear RGB by 2^EV, without clamping; or exposes it through the curve of a look, which
// also rolls off what the exposure pushes above white (DefaultLook::curve). Alpha is untouched.
class DevelopExposurePass {
public:
    // The input itself when the value is 0, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, double exposureEV, int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double exposureEV, int threads = kAllPassThreads) const;
    // Every colour value through the curve (the exposure is the curve's gain); the input itself
    // when the curve changes nothing of 0…1.
    RgbaImagePtr apply(const RgbaImagePtr& image, const LookCurve& curve, int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size; the output may be the input itself.
    static void render(ConstImageView input, ImageView output, const ExposureParameters& parameters, int threads);
    static void render(ConstImageView input, ImageView output, const LookCurve& curve, int threads);
};

} // namespace tavrin
