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

// Exposes a picture through the curve of a look (DefaultLook::curve): the exposure is the curve's
// gain, and what it pushes above white rolls off. Alpha is untouched. The chain exposes a picture
// handed to it this way; a file's render takes the same curve in its input conversion.
class DevelopExposurePass {
public:
    // Every colour value through the curve; the input itself when the curve changes nothing of
    // 0…1, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, const LookCurve& curve, int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size; the output may be the input itself.
    static void render(ConstImageView input, ImageView output, const LookCurve& curve, int threads);
};

} // namespace tavrin
