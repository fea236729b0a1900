/*
 * Sets Lab lightness black and white points from two slider amounts and remaps each pixel's L
 * between them, scaling a and b by the same ratio so that chroma follows lightness. With both
 * amounts at zero, apply returns the input image itself and renderTexture returns a passthrough
 * texture. Otherwise fromAdjustments builds the parameters and render walks rows in parallel. Each
 * row is split into blocks of up to 64 pixels that are copied into planar RGB, remapped by
 * levelsBlock and written back with the input's alpha.
 */
#include "rendering/kernels/MetalDevelopLevelsService.h"

#include "rendering/kernels/LabColor.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

LevelsParameters LevelsParameters::fromAdjustments(double blacks, double whites) {
    LevelsParameters parameters;
    parameters.blackPoint = static_cast<float>(std::clamp(blacks, 0.0, 100.0));
    // Whites count down from 100: whites 20 gives a white point of L 80, while blacks 10 gives a
    // black point of L 10.
    parameters.whitePoint = static_cast<float>(std::clamp(100.0 - whites, 0.0, 100.0));
    return parameters;
}

RgbaImagePtr MetalDevelopLevelsService::apply(const RgbaImagePtr& image, double blacks, double whites,
                                              int threads) const {
    if (blacks == 0 && whites == 0) {
        return image;
    }
    return renderTexture(image, blacks, whites, threads).texture;
}

PassTexture MetalDevelopLevelsService::renderTexture(const RgbaImagePtr& image, double blacks, double whites,
                                                     int threads) const {
    // A null image skips the passthrough and goes to runDevelopPass, so that it is never
    // dereferenced here.
    if (blacks == 0 && whites == 0 && image) {
        return passthroughTexture(*image, threads);
    }
    const auto parameters = LevelsParameters::fromAdjustments(blacks, whites);
    return runDevelopPass<MetalDevelopLevelsServiceError>(image, threads, [&](ConstImageView in, ImageView out) {
        render(in, out, parameters, threads);
    });
}

namespace {

constexpr int kBlock = 64;

// One block of pixels in planar form, so that the per-pixel arithmetic vectorises. The pass
// always uses gamma 1; only another gamma needs the (scalar) power.
template <bool kUnitGamma>
void levelsBlock(float* __restrict r, float* __restrict g, float* __restrict b, int count, const LevelsParameters& p) {
    const float blackPoint = p.blackPoint;
    // The floor keeps the division finite when the points meet or cross, as with blacks 60 and
    // whites 50 (white point 50).
    const float range = std::max(p.whitePoint - p.blackPoint, 0.0001f);
    for (int i = 0; i < count; ++i) {
        float l, a, bb;
        lab::fromRgb(r[i], g[i], b[i], l, a, bb);
        // With blacks 10 and whites 20 the range is 70, so L 45 normalises to 0.5 and leaves as L
        // 50 under gamma 1.
        const float normalised = (l - blackPoint) / range;
        const float curved = kUnitGamma ? normalised : std::pow(std::max(normalised, 0.0f), p.invGamma);
        // Lightness at or below the black point goes to exactly 0, rather than to the negative
        // value the unit-gamma path would give.
        const float lOut = l <= blackPoint ? 0.0f : 100.0f * curved;
        // a and b scale with lightness, so the L 45 to 50 example multiplies them by about 1.11.
        // The floor of 0.01 keeps black pixels from dividing by zero.
        const float ratio = lOut / (l > 0.01f ? l : 0.01f);
        lab::toRgb(lOut, a * ratio, bb * ratio, r[i], g[i], b[i]);
    }
}

} // namespace

void MetalDevelopLevelsService::render(ConstImageView input, ImageView output, const LevelsParameters& parameters,
                                       int threads) {
    parallelForRows(input.height, threads, minRowsForWidth(input.width), [&](int first, int end) {
        float r[kBlock], g[kBlock], b[kBlock];
        for (int y = first; y < end; ++y) {
            const float* in = input.row(y);
            float* out = output.row(y);
            for (int x0 = 0; x0 < input.width; x0 += kBlock) {
                const int count = std::min(kBlock, input.width - x0);
                const float* src = in + 4 * x0;
                for (int i = 0; i < count; ++i) {
                    r[i] = src[4 * i];
                    g[i] = src[4 * i + 1];
                    b[i] = src[4 * i + 2];
                }
                // The gamma test picks one template instance per block, which keeps the power call
                // out of the unit-gamma loop.
                if (parameters.invGamma == 1.0f) {
                    levelsBlock<true>(r, g, b, count, parameters);
                } else {
                    levelsBlock<false>(r, g, b, count, parameters);
                }
                float* dst = out + 4 * x0;
                for (int i = 0; i < count; ++i) {
                    // Alpha is read straight from the source and never goes through Lab.
                    const float alpha = src[4 * i + 3];
                    dst[4 * i] = r[i];
                    dst[4 * i + 1] = g[i];
                    dst[4 * i + 2] = b[i];
                    dst[4 * i + 3] = alpha;
                }
            }
        }
    });
}

} // namespace tavrin
