#pragma once

#include "core/DevelopAdjustments.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/ParallelRows.h"

#include <functional>
#include <string>

namespace tavrin {

// The adjustment values the sharpen pass reads. Neutral (an amount of 0 or less, or not a
// number): the pass leaves the picture as it is, so the chain skips it.
struct SharpenValues {
    double amount = 0;
    double radius = 0.5;
    double detail = 80;
    double mask = 0;

    static SharpenValues fromAdjustments(const DevelopAdjustments& a) {
        return {a.sharpening, a.sharpenRadius, a.sharpenDetail, a.sharpenMask};
    }
    bool isNeutral() const { return !(amount > 0); }
};

struct SharpenParameters {
    float radius = 0.5f; // at least 0.3
    float amount = 200.0f; // at least 1
    float detail = 80.0f; // 0…100
    float mask = 0.0f; // 0…100
    unsigned width = 0;
    unsigned height = 0;

    static SharpenParameters fromAdjustments(double amount, double radius, double detail, double mask, int width,
                                             int height);
};

// Unsharp mask on luminance in 16-bit units: the difference between a pixel's luminance and a
// Gaussian blur of its (2r + 1)² window, amplified by the amount, softened below a threshold
// that the detail lowers, and restricted to edges by the mask. Reads beyond the borders repeat
// the edge pixels.
class DevelopSharpenPass {
public:
    static constexpr float kLuminanceScale = 65535.0f;
    static constexpr float kMaskContrastScale = 25.0f / 131072.0f;
    static constexpr float kDetailThresholdAtZero = 2000.0f;
    static constexpr float kDetailThresholdAtFull = 0.0f;

    // The result as a texture; an amount of 0 or less gives a passthrough copy.
    PassTexture renderTexture(const RgbaImagePtr& image, double amount, double radius, double detail, double mask,
                              int threads = kAllPassThreads) const;

    // Into a caller's buffer of the same size, which must not overlap the input.
    static void render(ConstImageView input, ImageView output, const SharpenParameters& parameters, int threads);

    // Row by row, for a caller that converts the result as it is made instead of keeping a
    // full-size copy: `emitRow(y, pixels)` gets every output row once (width × 4 floats, valid
    // during the call only), from the pass's threads, in no particular order.
    using RowSink = std::function<void(int y, const float* pixels)>;
    static void render(ConstImageView input, const SharpenParameters& parameters, int threads, const RowSink& emitRow);
};

} // namespace tavrin
