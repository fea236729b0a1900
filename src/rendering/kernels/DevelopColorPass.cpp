#include "rendering/kernels/DevelopColorPass.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/PixelBlock.h"

#include <algorithm>
#include <mutex>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopColorPass";
} // namespace

RgbaImagePtr DevelopColorPass::apply(const RgbaImagePtr& image, double contrast, double saturation,
                                             int threads) const {
    if (ColorValues{contrast, saturation}.isNeutral()) {
        return image;
    }
    return renderTexture(image, contrast, saturation, threads).texture;
}

PassTexture DevelopColorPass::renderTexture(const RgbaImagePtr& image, double contrast, double saturation,
                                                    int threads) const {
    if (ColorValues{contrast, saturation}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    const ColorParameters parameters{static_cast<float>(saturation)};
    return runDevelopPass<DevelopColorPassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) {
            const ContrastCurve curve = ContrastCurve::build(meanLuminance(in, threads), contrast);
            render(in, out, curve.samples.data(), parameters, threads);
        });
}

double DevelopColorPass::meanLuminance(const RgbaImage& image, int threads) {
    return meanLuminance(image.view(), threads);
}

double DevelopColorPass::meanLuminance(ConstImageView image, int threads) {
    if (image.width <= 0 || image.height <= 0) {
        return 0.5;
    }
    std::mutex mutex;
    double sums[3] = {0, 0, 0};
    parallelForRows(image.height, threads, minRowsForWidth(image.width), [&](int first, int end) {
        RowWorkCancellation::checkpoint();
        double chunk[3] = {0, 0, 0};
        for (int y = first; y < end; ++y) {
            const float* row = image.row(y);
            // Float sums per row stay exact enough; double across rows keeps large images exact.
            float rowSums[3] = {0, 0, 0};
            for (int x = 0; x < image.width; ++x) {
                rowSums[0] += row[4 * x];
                rowSums[1] += row[4 * x + 1];
                rowSums[2] += row[4 * x + 2];
            }
            for (int c = 0; c < 3; ++c) {
                chunk[c] += rowSums[c];
            }
        }
        std::lock_guard lock(mutex);
        for (int c = 0; c < 3; ++c) {
            sums[c] += chunk[c];
        }
    });
    const double count = static_cast<double>(image.width) * static_cast<double>(image.height);
    const double luminance = (0.2126 * sums[0] + 0.7152 * sums[1] + 0.0722 * sums[2]) / count;
    return std::clamp(luminance, 0.0, 1.0);
}

namespace {

using pixelblock::kBlock;

TAVRIN_KERNEL_CLONES
void colorRows(ConstImageView input, ImageView output, const float* curve, float saturation, int first, int end) {
    float r[kBlock], g[kBlock], b[kBlock], luma[kBlock], newLuma[kBlock];
    int index[kBlock];
    for (int y = first; y < end; ++y) {
        const float* in = input.row(y);
        float* out = output.row(y);
        for (int x0 = 0; x0 < input.width; x0 += kBlock) {
            const int count = std::min(kBlock, input.width - x0);
            const float* src = in + 4 * x0;
            for (int i = 0; i < count; ++i) {
                r[i] = std::clamp(src[4 * i], 0.0f, 1.0f);
                g[i] = std::clamp(src[4 * i + 1], 0.0f, 1.0f);
                b[i] = std::clamp(src[4 * i + 2], 0.0f, 1.0f);
                luma[i] = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
                // Nearest sample, halves away from zero.
                const float position = std::clamp(luma[i], 0.0f, 1.0f) * 65535.0f;
                const int whole = static_cast<int>(position);
                index[i] = std::min(whole + (position - static_cast<float>(whole) >= 0.5f ? 1 : 0), 65535);
            }
            for (int i = 0; i < count; ++i) {
                newLuma[i] = curve[index[i]];
            }
            for (int i = 0; i < count; ++i) {
                const float scale = luma[i] > 0.000001f ? newLuma[i] / luma[i] : 0.0f;
                const float sr = r[i] * scale;
                const float sg = g[i] * scale;
                const float sb = b[i] * scale;
                const float luma2 = 0.2126f * sr + 0.7152f * sg + 0.0722f * sb;
                r[i] = std::clamp(luma2 + (sr - luma2) * saturation, 0.0f, 1.0f);
                g[i] = std::clamp(luma2 + (sg - luma2) * saturation, 0.0f, 1.0f);
                b[i] = std::clamp(luma2 + (sb - luma2) * saturation, 0.0f, 1.0f);
            }
            pixelblock::join(r, g, b, src, out + 4 * x0, count);
        }
    }
}

} // namespace

void DevelopColorPass::render(ConstImageView input, ImageView output, const float* curve,
                                      const ColorParameters& parameters, int threads) {
    parallelForRows(input.height, threads, minRowsForWidth(input.width),
                    [&](int first, int end) {
                        RowWorkCancellation::checkpoint();
                        colorRows(input, output, curve, parameters.saturation, first, end);
                    });
}

} // namespace tavrin
