#include "rendering/kernels/DevelopLevelsPass.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/PixelBlock.h"
#include "rendering/kernels/LabColor.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopLevelsPass";
} // namespace

LevelsParameters LevelsParameters::fromAdjustments(double blacks, double whites) {
    LevelsParameters parameters;
    parameters.blackPoint = static_cast<float>(std::clamp(blacks, 0.0, 100.0));
    parameters.whitePoint = static_cast<float>(std::clamp(100.0 - whites, 0.0, 100.0));
    return parameters;
}

RgbaImagePtr DevelopLevelsPass::apply(const RgbaImagePtr& image, double blacks, double whites,
                                              int threads) const {
    if (LevelsValues{blacks, whites}.isNeutral()) {
        return image;
    }
    return renderTexture(image, blacks, whites, threads).texture;
}

PassTexture DevelopLevelsPass::renderTexture(const RgbaImagePtr& image, double blacks, double whites,
                                                     int threads) const {
    if (LevelsValues{blacks, whites}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    const auto parameters = LevelsParameters::fromAdjustments(blacks, whites);
    return runDevelopPass<DevelopLevelsPassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) { render(in, out, parameters, threads); });
}

namespace {

using pixelblock::kBlock;

// One block of pixels in planar form, so that the per-pixel arithmetic vectorises. The pass
// always uses gamma 1; only another gamma needs the (scalar) power.
template <bool kUnitGamma>
[[gnu::always_inline]] inline void levelsBlock(float* __restrict r, float* __restrict g, float* __restrict b, int count,
                                               const LevelsParameters& p) {
    const float blackPoint = p.blackPoint;
    const float inverseRange = 1.0f / std::max(p.whitePoint - p.blackPoint, 0.0001f);
    for (int i = 0; i < count; ++i) {
        float l, a, bb;
        lab::fromRgb(r[i], g[i], b[i], l, a, bb);
        const float normalised = (l - blackPoint) * inverseRange;
        const float curved = kUnitGamma ? normalised : std::pow(std::max(normalised, 0.0f), p.invGamma);
        const float lOut = l <= blackPoint ? 0.0f : 100.0f * curved;
        const float ratio = lOut / (l > 0.01f ? l : 0.01f);
        lab::toRgb(lOut, a * ratio, bb * ratio, r[i], g[i], b[i]);
    }
}

TAVRIN_KERNEL_CLONES
void levelsRows(ConstImageView input, ImageView output, const LevelsParameters& parameters, int first, int end) {
    float r[kBlock], g[kBlock], b[kBlock];
    for (int y = first; y < end; ++y) {
        const float* in = input.row(y);
        float* out = output.row(y);
        for (int x0 = 0; x0 < input.width; x0 += kBlock) {
            const int count = std::min(kBlock, input.width - x0);
            const float* src = in + 4 * x0;
            pixelblock::split(src, r, g, b, count);
            if (parameters.invGamma == 1.0f) {
                levelsBlock<true>(r, g, b, count, parameters);
            } else {
                levelsBlock<false>(r, g, b, count, parameters);
            }
            pixelblock::join(r, g, b, src, out + 4 * x0, count);
        }
    }
}

} // namespace

void DevelopLevelsPass::render(ConstImageView input, ImageView output, const LevelsParameters& parameters,
                                       int threads) {
    parallelForRows(input.height, threads, minRowsForWidth(input.width),
                    [&](int first, int end) { levelsRows(input, output, parameters, first, end); });
}

} // namespace tavrin
