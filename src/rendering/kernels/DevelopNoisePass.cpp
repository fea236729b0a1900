#include "rendering/kernels/DevelopNoisePass.h"

#include "rendering/kernels/KernelTarget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopNoisePass";
} // namespace

NoiseStrengths NoiseStrengths::fromAmounts(double luminanceAmount, double colorAmount) {
    auto strength = [](double amount, float exponent, float scale) {
        const double fraction = amount / 100;
        if (!(fraction > 0)) {
            return 0.0f;
        }
        return std::pow(static_cast<float>(std::min(fraction, 1.0)), exponent) * scale;
    };
    return NoiseStrengths{strength(luminanceAmount, 1.35f, 0.015f), strength(colorAmount, 1.2f, 0.022f)};
}

RgbaImagePtr DevelopNoisePass::apply(const RgbaImagePtr& image, double luminanceAmount, double colorAmount,
                                             int threads) const {
    if (NoiseValues{luminanceAmount, colorAmount}.isNeutral()) {
        return image;
    }
    return renderTexture(image, luminanceAmount, colorAmount, threads).texture;
}

PassTexture DevelopNoisePass::renderTexture(const RgbaImagePtr& image, double luminanceAmount,
                                                    double colorAmount, int threads) const {
    if (NoiseValues{luminanceAmount, colorAmount}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    const auto strengths = NoiseStrengths::fromAmounts(luminanceAmount, colorAmount);
    return runDevelopPass<DevelopNoisePassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) { render(in, out, strengths, threads); });
}

namespace {

int reflectCoordinate(int c, int n) {
    if (n <= 1) {
        return 0;
    }
    if (c < 0) {
        return -c;
    }
    if (c >= n) {
        return 2 * (n - 1) - c;
    }
    return c;
}

// Clamped RGB to (Y, U, V, alpha) for one row.
TAVRIN_KERNEL_CLONES
void rgbRowToYuv(const float* __restrict in, float* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        const float r = std::clamp(in[4 * x], 0.0f, 1.0f);
        const float g = std::clamp(in[4 * x + 1], 0.0f, 1.0f);
        const float b = std::clamp(in[4 * x + 2], 0.0f, 1.0f);
        const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        out[4 * x] = luma;
        out[4 * x + 1] = b - luma;
        out[4 * x + 2] = r - luma;
        out[4 * x + 3] = in[4 * x + 3];
    }
}

// One level's view of the image: the YUV working buffer, or (level 0) the RGB input converted
// row by row on the way in.
struct LevelJob {
    ConstImageView source;
    bool sourceIsRgb = false;
    ImageView destination;
    ConstImageView input; // for the alpha of the last level
    int level = 0;
    float thresholds[4] = {0, 0, 0, 0};
    bool toRgb = false;
};

struct LevelRowScratch {
    std::vector<float> vertical; // one row of vertical sums with mirrored pads
    std::vector<float> values; // the level's result for one row (last level only)
    std::vector<float> converted[3];
    int convertedRow[3] = {-1, -1, -1};

    // Level 0 reads converted input rows; the three last used stay cached as the band walks
    // down, so each input row is converted about once per band.
    void convertedRows(const LevelJob& job, const int (&rows)[3], const float* (&out)[3]) {
        bool keep[3] = {false, false, false};
        for (int slot = 0; slot < 3; ++slot) {
            for (const int row : rows) {
                keep[slot] = keep[slot] || convertedRow[slot] == row;
            }
        }
        for (int i = 0; i < 3; ++i) {
            int found = -1;
            for (int slot = 0; slot < 3; ++slot) {
                if (convertedRow[slot] == rows[i]) {
                    found = slot;
                }
            }
            if (found < 0) {
                for (int slot = 0; slot < 3 && found < 0; ++slot) {
                    if (!keep[slot]) {
                        found = slot;
                    }
                }
                rgbRowToYuv(job.source.row(rows[i]), converted[found].data(), job.source.width);
                convertedRow[found] = rows[i];
                keep[found] = true;
            }
            out[i] = converted[found].data();
        }
    }
};

// Vertical [1 2 1] of three source rows into the middle of `vertical`, whose `pad` pixels each
// side are then mirrored.
TAVRIN_KERNEL_CLONES
void verticalSums(const float* __restrict above, const float* __restrict centre, const float* __restrict below,
                  float* __restrict vertical, int width, int pad) {
    float* middle = vertical + 4 * pad;
    const int floats = 4 * width;
    for (int i = 0; i < floats; ++i) {
        middle[i] = 2.0f * centre[i] + above[i] + below[i];
    }
    for (int k = 1; k <= pad; ++k) {
        for (int c = 0; c < 4; ++c) {
            middle[4 * -k + c] = middle[4 * k + c];
            middle[4 * (width - 1 + k) + c] = middle[4 * (width - 1 - k) + c];
        }
    }
}

// Horizontal [1 2 1] with holes `step` apart completes the smooth part; the detail is
// soft-thresholded per channel and added back.
TAVRIN_KERNEL_CLONES
void thresholdRow(const float* __restrict vertical, const float* __restrict source, float* __restrict out, int width,
                  int step, const float* thresholds) {
    const float* left = vertical;
    const float* middle = vertical + 4 * step;
    const float* right = vertical + 8 * step;
    const float t0 = thresholds[0], t1 = thresholds[1], t2 = thresholds[2], t3 = thresholds[3];
    for (int x = 0; x < width; ++x) {
        const float t[4] = {t0, t1, t2, t3};
        for (int c = 0; c < 4; ++c) {
            const int i = 4 * x + c;
            const float smooth = (2.0f * middle[i] + left[i] + right[i]) * (1.0f / 16.0f);
            const float detail = source[i] - smooth;
            const float magnitude = std::max(std::abs(detail) - t[c], 0.0f);
            out[i] = smooth + (detail >= 0.0f ? magnitude : -magnitude);
        }
    }
}

TAVRIN_KERNEL_CLONES
void yuvRowToRgb(const float* __restrict yuv, const float* __restrict input, float* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        const float y = yuv[4 * x], u = yuv[4 * x + 1], v = yuv[4 * x + 2];
        const float r = y + v;
        const float b = y + u;
        const float g = (y - 0.2126f * r - 0.0722f * b) / 0.7152f;
        out[4 * x] = std::clamp(r, 0.0f, 1.0f);
        out[4 * x + 1] = std::clamp(g, 0.0f, 1.0f);
        out[4 * x + 2] = std::clamp(b, 0.0f, 1.0f);
        // Alpha's threshold is 0, which leaves it as it was; copy it exactly.
        out[4 * x + 3] = input[4 * x + 3];
    }
}

void levelRows(const LevelJob& job, int first, int end, LevelRowScratch& scratch) {
    const int width = job.source.width;
    const int height = job.source.height;
    const int verticalStep = std::min(1 << job.level, height - 1);
    const int horizontalStep = std::min(1 << job.level, width - 1);
    scratch.vertical.resize(static_cast<size_t>(width + 2 * horizontalStep) * 4);
    if (job.sourceIsRgb) {
        for (auto& row : scratch.converted) {
            row.resize(static_cast<size_t>(width) * 4);
        }
        std::fill(std::begin(scratch.convertedRow), std::end(scratch.convertedRow), -1);
    }
    if (job.toRgb) {
        scratch.values.resize(static_cast<size_t>(width) * 4);
    }
    for (int y = first; y < end; ++y) {
        const int yAbove = reflectCoordinate(y - verticalStep, height);
        const int yBelow = reflectCoordinate(y + verticalStep, height);
        const float* rows[3];
        if (job.sourceIsRgb) {
            scratch.convertedRows(job, {yAbove, y, yBelow}, rows);
        } else {
            rows[0] = job.source.row(yAbove);
            rows[1] = job.source.row(y);
            rows[2] = job.source.row(yBelow);
        }
        const float* above = rows[0];
        const float* centre = rows[1];
        const float* below = rows[2];
        verticalSums(above, centre, below, scratch.vertical.data(), width, horizontalStep);
        if (job.toRgb) {
            thresholdRow(scratch.vertical.data(), centre, scratch.values.data(), width, horizontalStep, job.thresholds);
            yuvRowToRgb(scratch.values.data(), job.input.row(y), job.destination.row(y), width);
        } else {
            thresholdRow(scratch.vertical.data(), centre, job.destination.row(y), width, horizontalStep,
                         job.thresholds);
        }
    }
}

} // namespace

void DevelopNoisePass::render(ConstImageView input, ImageView output, const NoiseStrengths& strengths,
                                      int threads) {
    if (input.width <= 0 || input.height <= 0) {
        return;
    }
    // Levels alternate between the output and one pooled buffer; level 0 reads the input and
    // the last level writes RGB into the output.
    PooledBuffer spare = ImageBufferPool::shared().acquire(static_cast<size_t>(input.width) * input.height * 4);
    const ImageView other{spare.data(), input.width, input.height, static_cast<std::ptrdiff_t>(input.width) * 4};
    const int levels = NoiseStrengths::kLevelCount;
    const int minRows = std::max(4, minRowsForWidth(input.width));
    for (int level = 0; level < levels; ++level) {
        LevelJob job;
        job.source = level == 0 ? input : ((level % 2 == 1) ? ConstImageView(output) : ConstImageView(other));
        job.sourceIsRgb = level == 0;
        job.destination = (level % 2 == 0) ? output : other;
        job.input = input;
        job.level = level;
        const float factor = NoiseStrengths::kLevelFactors[static_cast<size_t>(level)];
        job.thresholds[0] = strengths.luminance * factor;
        job.thresholds[1] = strengths.color * factor;
        job.thresholds[2] = strengths.color * factor;
        job.thresholds[3] = 0.0f;
        job.toRgb = level == levels - 1;
        parallelForRows(input.height, threads, minRows, [&](int first, int end) {
            thread_local LevelRowScratch scratch;
            levelRows(job, first, end, scratch);
        });
    }
}

} // namespace tavrin
