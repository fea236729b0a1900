#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

namespace tavrin {

// The adjustment values the presence pass reads. Neutral: the pass leaves the picture as it is,
// so the chain skips it.
struct PresenceValues {
    double texture = 0;
    double clarity = 0;

    static PresenceValues fromAdjustments(const DevelopAdjustments& a) { return {a.texture, a.clarity}; }
    bool isNeutral() const { return texture == 0 && clarity == 0; }
};

struct PresenceParameters {
    unsigned width = 0;
    unsigned height = 0;
    float textureAmount = 0.0f; // (texture / 100) × 5
    float clarityAmount = 0.0f; // (clarity / 100) × 1.25
    float textureRadius = 1.0f;
    float clarityRadius = 8.0f;

    static PresenceParameters fromAdjustments(double texture, double clarity, int width, int height);
};

// Clarity pushes each pixel's luminance away from a Gaussian-weighted average over the disc of
// radius 8 around it; texture pushes its RGB away from the weighted average of its eight
// neighbours; both most strongly in the midtones. Negative values pull toward those averages
// instead, never past them, so they soften detail. Reads beyond the borders repeat edge pixels.
class DevelopPresencePass {
public:
    // The input itself when both values are 0, else a new image at the origin.
    RgbaImagePtr apply(const RgbaImagePtr& image, double texture, double clarity, int threads = kAllPassThreads) const;
    PassTexture renderTexture(const RgbaImagePtr& image, double texture, double clarity,
                              int threads = kAllPassThreads) const;
    // On a picture scaled by `pixelScale` (its pixels per full-size pixel): the clarity surround
    // shrinks with it and texture weakens with it (the finest detail it works on is mostly
    // averaged away by the scaling), so the result matches the full-size one scaled down.
    RgbaImagePtr applyScaled(const RgbaImagePtr& image, double texture, double clarity, double pixelScale,
                             int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size, which must not overlap the input.
    static void render(ConstImageView input, ImageView output, const PresenceParameters& parameters, int threads);
};

} // namespace tavrin
