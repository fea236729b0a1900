#include "rendering/kernels/DevelopSharpenPass.h"

#include "rendering/kernels/KernelRows.h"
#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/RowRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopSharpenPass";
} // namespace

SharpenParameters SharpenParameters::fromAdjustments(double amount, double radius, double detail, double mask,
                                                     int width, int height) {
    SharpenParameters parameters;
    parameters.radius = std::max(static_cast<float>(radius), 0.3f);
    parameters.amount = std::max(static_cast<float>(amount), 1.0f);
    parameters.detail = std::clamp(static_cast<float>(detail), 0.0f, 100.0f);
    parameters.mask = std::clamp(static_cast<float>(mask), 0.0f, 100.0f);
    parameters.width = static_cast<unsigned>(std::max(width, 0));
    parameters.height = static_cast<unsigned>(std::max(height, 0));
    return parameters;
}

PassTexture DevelopSharpenPass::renderTexture(const RgbaImagePtr& image, double amount, double radius,
                                                      double detail, double mask, int threads) const {
    if (SharpenValues{amount, radius, detail, mask}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    return runDevelopPass<DevelopSharpenPassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) {
            render(in, out, SharpenParameters::fromAdjustments(amount, radius, detail, mask, in.width, in.height),
                   threads);
        });
}

namespace {

TAVRIN_KERNEL_CLONES
void scaledLuminanceRow(const float* __restrict src, float* __restrict out, int width, float scale) {
    for (int x = 0; x < width; ++x) {
        out[x] = (0.2126f * src[4 * x] + 0.7152f * src[4 * x + 1] + 0.0722f * src[4 * x + 2]) * scale;
    }
}

struct SharpenRowConstants {
    float inverseThreshold, gain, maskMix, maskSlope;
    bool useMask;
};

// The unsharp mask of one row, given its blurred luminance and (for the edge mask) the scaled
// luminance of the rows two above to two below, each padded by two repeated values.
template <bool kUseMask>
[[gnu::always_inline]] inline void sharpenRowWith(const float* __restrict src, float* __restrict out,
                                                  const float* __restrict blurred, const float* const* lum, int width,
                                                  const SharpenRowConstants& k) {
    const float* up2 = lum[0];
    const float* up1 = lum[1];
    const float* centre = lum[2];
    const float* down1 = lum[3];
    const float* down2 = lum[4];
    for (int x = 0; x < width; ++x) {
        const float sourceLum = centre[x];
        const float diff = sourceLum - blurred[x];
        const float delta = std::min(std::abs(diff) * k.inverseThreshold, 1.0f) * (k.gain * diff);
        const float ratio = (sourceLum + delta) / std::max(sourceLum, 1.0f);
        float blend = 1.0f;
        if (kUseMask) {
            const float h1 = centre[x + 1] - centre[x - 1];
            const float v1 = down1[x] - up1[x];
            const float h2 = centre[x + 2] - centre[x - 2];
            const float v2 = down2[x] - up2[x];
            const float contrast =
                std::sqrt(h1 * h1 + v1 * v1 + h2 * h2 + v2 * v2) * DevelopSharpenPass::kMaskContrastScale;
            const float z = -16.0f + k.maskSlope * contrast;
            const float edge = 0.5f * (1.0f + z / std::sqrt(1.0f + z * z));
            blend = 1.0f + (edge - 1.0f) * k.maskMix;
        }
        for (int c = 0; c < 3; ++c) {
            const float value = src[4 * x + c];
            const float sharpened = std::clamp(value * ratio, 0.0f, 1.0f);
            out[4 * x + c] = value + (sharpened - value) * blend;
        }
        out[4 * x + 3] = src[4 * x + 3];
    }
}

constexpr int kMaxRadius = 64;
constexpr int kMaxTaps = 2 * kMaxRadius + 1;

TAVRIN_KERNEL_CLONES
void sharpenRow(const float* __restrict src, float* __restrict out, const float* __restrict blurred,
                const float* const* lum, int width, const SharpenRowConstants& k) {
    if (k.useMask) {
        sharpenRowWith<true>(src, out, blurred, lum, width, k);
    } else {
        sharpenRowWith<false>(src, out, blurred, lum, width, k);
    }
}

struct SharpenScratch {
    RowRing luminance; // scaled luminance rows, padded by `pad` repeated edge values each side
    RowRing blurred; // the same rows blurred across
};

// The pass over the whole image; `outputRow(y)` gives where row y goes and `rowDone(y, row)`
// is called once it is written.
template <class OutputRow, class RowDone>
void renderRows(ConstImageView input, const SharpenParameters& p, int threads, OutputRow&& outputRow,
                RowDone&& rowDone) {
    const int width = input.width;
    const int height = input.height;
    if (width <= 0 || height <= 0) {
        return;
    }
    // A radius far beyond the adjustment's range (or not a number) must not make the window
    // overflow or run for hours: the window is limited to kMaxRadius pixels each side.
    const float windowRadius = std::ceil(3.0f * p.radius);
    const int r = windowRadius >= 1.0f ? static_cast<int>(std::min(windowRadius, static_cast<float>(kMaxRadius))) : 1;
    const float sigma = std::max(p.radius, 0.1f);
    const float sigma2 = std::max(sigma * sigma, 0.0001f);
    // The window's weights exp(-(dx² + dy²) / 2σ²) factor into one tap list per direction, so
    // the blur runs as two passes of 2r + 1 taps; each pass is normalised by its own sum, and
    // together they divide by the window's sum.
    std::vector<float> taps(static_cast<size_t>(2 * r + 1));
    float tapSum = 0;
    for (int d = -r; d <= r; ++d) {
        const float w = std::exp(-static_cast<float>(d * d) / (2.0f * sigma2));
        taps[static_cast<size_t>(d + r)] = w;
        tapSum += w;
    }
    for (float& tap : taps) {
        tap /= tapSum;
    }

    const float detailMix = std::clamp(p.detail / 100.0f, 0.0f, 1.0f);
    using Pass = DevelopSharpenPass;
    const float threshold =
        Pass::kDetailThresholdAtZero + (Pass::kDetailThresholdAtFull - Pass::kDetailThresholdAtZero) * detailMix;
    const float inverseThreshold = 1.0f / std::max(threshold, 0.0001f);
    const float gain = p.amount * 0.01f;
    const float maskMix = std::clamp(p.mask / 100.0f, 0.0f, 1.0f);
    const bool useMask = maskMix > 0.0f;
    const float maskThreshold = 0.75f + (4.0f - 0.75f) * maskMix;
    const float maskSlope = 16.0f / std::max(maskThreshold, 0.0001f);

    const SharpenRowConstants constants{inverseThreshold, gain, maskMix, maskSlope, useMask};
    const int window = useMask ? std::max(r, 2) : r; // rows read above and below
    const int pad = std::max(r, 2); // repeated values beside each row
    const size_t paddedFloats = static_cast<size_t>(width + 2 * pad);

    auto produceRow = [&](SharpenScratch& s, int unclampedRow) {
        const float* src = input.row(std::clamp(unclampedRow, 0, height - 1));
        float* lum = s.luminance.row(unclampedRow);
        scaledLuminanceRow(src, lum + pad, width, DevelopSharpenPass::kLuminanceScale);
        for (int k = 0; k < pad; ++k) {
            lum[k] = lum[pad];
            lum[pad + width + k] = lum[pad + width - 1];
        }
        convolveRow(lum + (pad - r), taps.data(), 2 * r + 1, s.blurred.row(unclampedRow), width);
    };

    parallelForRows(height, threads, std::max(8, minRowsForWidth(width)), [&](int first, int end) {
        thread_local SharpenScratch s;
        thread_local std::vector<float> blurredRow;
        s.luminance.reset(window, paddedFloats);
        s.blurred.reset(window, static_cast<size_t>(width));
        blurredRow.resize(static_cast<size_t>(width));
        for (int yy = first - window; yy < first + window; ++yy) {
            produceRow(s, yy);
        }
        for (int y = first; y < end; ++y) {
            RowWorkCancellation::checkpoint();
            produceRow(s, y + window);
            const float* window[kMaxTaps];
            for (int d = -r; d <= r; ++d) {
                window[d + r] = s.blurred.row(y + d);
            }
            float* blurred = blurredRow.data();
            weightedRowSum(window, taps.data(), 2 * r + 1, blurred, width);
            const float* lum[5] = {s.luminance.row(y - 2) + pad, s.luminance.row(y - 1) + pad, s.luminance.row(y) + pad,
                                   s.luminance.row(y + 1) + pad, s.luminance.row(y + 2) + pad};
            float* out = outputRow(y);
            sharpenRow(input.row(y), out, blurred, lum, width, constants);
            rowDone(y, out);
        }
    });
}

} // namespace

void DevelopSharpenPass::render(ConstImageView input, ImageView output, const SharpenParameters& p, int threads) {
    renderRows(
        input, p, threads, [&](int y) { return output.row(y); }, [](int, const float*) {});
}

void DevelopSharpenPass::render(ConstImageView input, const SharpenParameters& p, int threads,
                                const RowSink& emitRow) {
    renderRows(
        input, p, threads,
        [&](int) {
            thread_local std::vector<float> row;
            row.resize(static_cast<size_t>(input.width) * 4);
            return row.data();
        },
        [&](int y, const float* row) { emitRow(y, row); });
}

} // namespace tavrin
