#include "rendering/kernels/DevelopTonePass.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/PixelBlock.h"
#include "rendering/kernels/LabColor.h"
#include "rendering/kernels/LowFrequencyMask.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopTonePass";
} // namespace

ToneParameters ToneParameters::fromAdjustments(double highlights, double shadows) {
    ToneParameters parameters;
    parameters.highlights = 2.0f * static_cast<float>(std::clamp(highlights / 100, -1.0, 1.0));
    parameters.shadows = 2.0f * static_cast<float>(std::clamp(shadows / 100, -1.0, 1.0));
    return parameters;
}

RgbaImagePtr DevelopTonePass::apply(const RgbaImagePtr& image, const DevelopAdjustments& adjustments,
                                            int threads) const {
    return apply(image, adjustments.highlights, adjustments.shadows, threads);
}

RgbaImagePtr DevelopTonePass::apply(const RgbaImagePtr& image, double highlights, double shadows,
                                            int threads) const {
    return renderTexture(image, highlights, shadows, threads).texture;
}

PassTexture DevelopTonePass::renderTexture(const RgbaImagePtr& image, double highlights, double shadows,
                                                   int threads) const {
    if (ToneValues{highlights, shadows}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    const auto parameters = ToneParameters::fromAdjustments(highlights, shadows);
    return runDevelopPass<DevelopTonePassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) { render(in, out, parameters, threads); });
}

RgbaImagePtr DevelopTonePass::applyScaled(const RgbaImagePtr& image, double highlights, double shadows,
                                          double pixelScale, int threads) const {
    if (ToneValues{highlights, shadows}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName).texture;
    }
    auto parameters = ToneParameters::fromAdjustments(highlights, shadows);
    if (pixelScale > 0 && pixelScale < 1) {
        parameters.maskSigma = kMaskSigma * pixelScale;
    }
    return runDevelopPass<DevelopTonePassError>(image, threads, kPassName, [&](ConstImageView in, ImageView out) {
               render(in, out, parameters, threads);
           }).texture;
}

RgbaImagePtr DevelopTonePass::lowFrequencyImage(const RgbaImage& image, int threads) {
    auto result = RgbaImage::create(image.extent());
    if (image.extent().isEmpty()) {
        return result;
    }
    const LowFrequencyMask mask(image.view(), kMaskSigma, threads);
    parallelForRows(image.height(), threads, minRowsForWidth(image.width()), [&](int first, int end) {
        std::vector<float> luma(static_cast<size_t>(image.width()));
        for (int y = first; y < end; ++y) {
            mask.row(y, luma.data());
            float* out = result->row(y);
            for (int x = 0; x < image.width(); ++x) {
                const float value = luma[static_cast<size_t>(x)];
                out[4 * x] = value;
                out[4 * x + 1] = value;
                out[4 * x + 2] = value;
                out[4 * x + 3] = 1.0f;
            }
        }
    });
    return result;
}

namespace {

using pixelblock::kBlock;

// L*a*b* of a block of pixels, scaled to unit ranges (L / 100, a* and b* / 128).
struct UnitLab {
    float l[kBlock], a[kBlock], b[kBlock];
};

// One overlay iteration on lightness `la` (0…1) against the inverted surroundings `inverse`
// at weight `t`.
[[gnu::always_inline]] inline float overlayLightness(float la, float inverse, float opacitySign, float t) {
    const float away = 1.0f - la;
    const float awaySign = away > 0.0f ? 1.0f : (away < 0.0f ? -1.0f : 0.0f);
    const float lb = std::clamp((inverse - 0.5f) * opacitySign * awaySign + 0.5f, 0.0f, 1.0f);
    const float blend = la > 0.5f ? 1.0f - (1.0f - 2.0f * (la - 0.5f)) * (1.0f - lb) : 2.0f * la * lb;
    return std::clamp(la * (1.0f - t) + blend * t, 0.0f, 1.0f);
}

// The iterations that blend against the surroundings as they are. An overlay that pulls tones
// towards the middle (Highlights below 0, Shadows above 0) and repeats more often blends its
// further iterations against the surroundings as the earlier ones left them (what those
// iterations make of a flat region of the surroundings' lightness): repeated against
// surroundings that kept their lightness, it pulls a tone past the middle, the further the
// brighter (the darker) the region, and turns tones over, so that a white cloud at Highlights
// -100 ends darker than the grey beside it. Up to here the result is the formula's own.
constexpr int kIterationsAgainstTheSurroundings = 2;

// The overlay blend of `pixel` with `mask` for a block; `weightOf(inverse)` gives the transform
// weight for an inverted surroundings' lightness. The iteration count depends only on the
// opacity, so the iterations form the outer loop and each one vectorises over the block.
template <class Weight>
[[gnu::always_inline]] inline void overlay(UnitLab& pixel, const UnitLab& mask, int count, float opacity,
                                           bool pullsToTheMiddle, const Weight& weightOf, float colourCorrection,
                                           float epsilon) {
    const float opacitySign = opacity > 0.0f ? 1.0f : (opacity < 0.0f ? -1.0f : 0.0f);
    // The inverted surroundings each iteration blends against, their weight, and the lightness a
    // flat region of the surroundings has reached.
    float inverse[kBlock], transform[kBlock], flat[kBlock];
    for (int i = 0; i < count; ++i) {
        inverse[i] = mask.l[i];
        transform[i] = weightOf(mask.l[i]);
        flat[i] = 1.0f - mask.l[i];
    }
    int iteration = 0;
    for (float remaining = opacity * opacity; remaining > 0.0f; remaining -= 1.0f, ++iteration) {
        const float chunk = std::min(remaining, 1.0f);
        if (pullsToTheMiddle && iteration >= kIterationsAgainstTheSurroundings) {
            for (int i = 0; i < count; ++i) {
                inverse[i] = 1.0f - flat[i];
                transform[i] = weightOf(inverse[i]);
            }
        }
        for (int i = 0; i < count; ++i) {
            const float t = chunk * transform[i];
            const float la = std::clamp(pixel.l[i], 0.0f, 1.0f);
            // la lies in 0…1, so both references are positive.
            const float lref = 1.0f / std::max(la, epsilon);
            const float href = 1.0f / std::max(1.0f - la, epsilon);
            const float l = overlayLightness(la, inverse[i], opacitySign, t);
            const float k = l * lref * colourCorrection + (1.0f - l) * href * (1.0f - colourCorrection);
            pixel.l[i] = l;
            pixel.a[i] = std::clamp(pixel.a[i] * (1.0f - t) + (pixel.a[i] + mask.a[i]) * k * t, -1.0f, 1.0f);
            pixel.b[i] = std::clamp(pixel.b[i] * (1.0f - t) + (pixel.b[i] + mask.b[i]) * k * t, -1.0f, 1.0f);
        }
        if (pullsToTheMiddle && remaining > 1.0f) {
            for (int i = 0; i < count; ++i) {
                flat[i] = overlayLightness(flat[i], inverse[i], opacitySign, chunk * transform[i]);
            }
        }
    }
}

TAVRIN_KERNEL_CLONES
void toneRow(const float* in, const float* maskRow, float* out, int width, const ToneParameters& p) {
    UnitLab pixel, mask;
    float r[kBlock], g[kBlock], b[kBlock];
    const float spread = 1.0f - p.compress;
    const float inverseWhitepoint = 1.0f / p.whitepoint;
    // The weights of an inverted surroundings' lightness (unit range): the highlights act where
    // the surroundings are light, the shadows where they are dark.
    const auto highlightWeight = [&](float inverse) { return std::clamp(1.0f - inverse / spread, 0.0f, 1.0f); };
    const auto shadowWeight = [&](float inverse) {
        return std::clamp(inverse / spread - p.compress / spread, 0.0f, 1.0f);
    };
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int count = std::min(kBlock, width - x0);
        const float* src = in + 4 * x0;
        pixelblock::split(src, r, g, b, count);
        const float* greys = maskRow + x0;
        for (int i = 0; i < count; ++i) {
            float l, a, bb;
            lab::fromRgb(r[i], g[i], b[i], l, a, bb);
            l = l > 0.0f ? l * inverseWhitepoint : l;
            pixel.l[i] = l * 0.01f;
            pixel.a[i] = a * (1.0f / 128.0f);
            pixel.b[i] = bb * (1.0f / 128.0f);

            const float grey = greys[i];
            lab::fromRgb(grey, grey, grey, l, a, bb);
            l = 100.0f - l;
            l = l > 0.0f ? l * inverseWhitepoint : l;
            mask.l[i] = l * 0.01f;
            mask.a[i] = a * (1.0f / 128.0f);
            mask.b[i] = bb * (1.0f / 128.0f);
        }
        overlay(pixel, mask, count, -p.highlights, p.highlights < 0.0f, highlightWeight, 1.0f - p.highlightsCCorrect,
                p.lowApproximation);
        overlay(pixel, mask, count, p.shadows, p.shadows > 0.0f, shadowWeight, p.shadowsCCorrect, p.lowApproximation);
        for (int i = 0; i < count; ++i) {
            lab::toRgb(pixel.l[i] * 100.0f, pixel.a[i] * 128.0f, pixel.b[i] * 128.0f, r[i], g[i], b[i]);
        }
        pixelblock::join(r, g, b, src, out + 4 * x0, count);
    }
}

} // namespace

void DevelopTonePass::render(ConstImageView input, ImageView output, const ToneParameters& parameters,
                                     int threads) {
    if (input.width <= 0 || input.height <= 0) {
        return;
    }
    const LowFrequencyMask mask(input, parameters.maskSigma, threads);
    parallelForRows(input.height, threads, minRowsForWidth(input.width), [&](int first, int end) {
        thread_local std::vector<float> maskRow;
        maskRow.resize(static_cast<size_t>(input.width));
        for (int y = first; y < end; ++y) {
            mask.row(y, maskRow.data());
            toneRow(input.row(y), maskRow.data(), output.row(y), input.width, parameters);
        }
    });
}

} // namespace tavrin
