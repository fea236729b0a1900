#include "rendering/kernels/DevelopNoisePass.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/PixelBlock.h"
#include "rendering/kernels/RowRing.h"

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

// A row of the working picture in planar form: luma, then the two colour differences, each
// `width` floats (alpha needs no smoothing: the output takes it from the input).
struct PlanarRow {
    float* y;
    float* u;
    float* v;
};

using pixelblock::kBlock;

// Clamped RGB to planar (Y, U, V) for one row, a block of pixels at a time so that the
// interleaved reads vectorise.
TAVRIN_KERNEL_CLONES
void rgbRowToYuv(const float* __restrict in, float* __restrict luma, float* __restrict blueDifference,
                 float* __restrict redDifference, int width) {
    float r[kBlock], g[kBlock], b[kBlock];
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int count = std::min(kBlock, width - x0);
        pixelblock::split(in + 4 * x0, r, g, b, count);
        for (int i = 0; i < count; ++i) {
            const float red = std::clamp(r[i], 0.0f, 1.0f);
            const float green = std::clamp(g[i], 0.0f, 1.0f);
            const float blue = std::clamp(b[i], 0.0f, 1.0f);
            const float l = 0.2126f * red + 0.7152f * green + 0.0722f * blue;
            luma[x0 + i] = l;
            blueDifference[x0 + i] = blue - l;
            redDifference[x0 + i] = red - l;
        }
    }
}

// One channel of one level: the vertical [1 2 1] of three rows into the middle of `vertical`,
// whose `pad` values each side are then mirrored; the horizontal [1 2 1] with holes `step`
// apart completes the smooth part, and the detail is soft-thresholded and added back.
TAVRIN_KERNEL_CLONES
void levelChannel(const float* __restrict above, const float* __restrict centre, const float* __restrict below,
                  float* __restrict vertical, float* __restrict out, int width, int step, float threshold) {
    float* middle = vertical + step;
    for (int x = 0; x < width; ++x) {
        middle[x] = 2.0f * centre[x] + above[x] + below[x];
    }
    for (int k = 1; k <= step; ++k) {
        middle[-k] = middle[k];
        middle[width - 1 + k] = middle[width - 1 - k];
    }
    const float* left = vertical;
    const float* right = vertical + 2 * step;
    for (int x = 0; x < width; ++x) {
        const float smooth = (2.0f * middle[x] + left[x] + right[x]) * (1.0f / 16.0f);
        const float detail = centre[x] - smooth;
        const float magnitude = std::max(std::abs(detail) - threshold, 0.0f);
        out[x] = smooth + (detail >= 0.0f ? magnitude : -magnitude);
    }
}

TAVRIN_KERNEL_CLONES
void yuvRowToRgb(const float* __restrict luma, const float* __restrict blueDifference,
                 const float* __restrict redDifference, const float* __restrict input, float* __restrict out,
                 int width) {
    float r[kBlock], g[kBlock], b[kBlock];
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int count = std::min(kBlock, width - x0);
        for (int i = 0; i < count; ++i) {
            const float y = luma[x0 + i], u = blueDifference[x0 + i], v = redDifference[x0 + i];
            const float red = y + v;
            const float blue = y + u;
            const float green = (y - 0.2126f * red - 0.0722f * blue) / 0.7152f;
            r[i] = std::clamp(red, 0.0f, 1.0f);
            g[i] = std::clamp(green, 0.0f, 1.0f);
            b[i] = std::clamp(blue, 0.0f, 1.0f);
        }
        // Alpha is never smoothed; it leaves exactly as it came.
        pixelblock::join(r, g, b, input + 4 * x0, out + 4 * x0, count);
    }
}

constexpr int kLevels = NoiseStrengths::kLevelCount;

// The rows of one stage of the wavelet kept while a band of the picture is walked down: stage 0
// holds the input converted to YUV, stage k the result of level k - 1. Level k reads its stage's
// rows `step` apart, so the stage keeps the last 2·step + 1 rows it made. Rows are made in
// increasing order only.
struct StageRing {
    RowRing rows; // each row three planes of `width` floats
    int next = 0; // the next row to make
    int width = 0;

    void reset(int step, int rowWidth, int firstRow) {
        rows.reset(step, 3 * static_cast<size_t>(rowWidth));
        width = rowWidth;
        next = firstRow;
    }
    PlanarRow row(int r) {
        float* base = rows.row(r);
        return PlanarRow{base, base + width, base + 2 * static_cast<size_t>(width)};
    }
};

// Everything a thread keeps while it walks a band: a ring per stage and one padded row for the
// vertical sums.
struct NoiseScratch {
    StageRing stages[kLevels];
    std::vector<float> vertical;
};

struct NoiseJob {
    ConstImageView input;
    ImageView output;
    int verticalSteps[kLevels];
    int horizontalSteps[kLevels];
    float thresholds[kLevels][2]; // luma, colour
};

void makeStageRows(const NoiseJob& job, NoiseScratch& s, int stage, int last);

// Row y of level `level` into `out`, from its stage's rows `step` above, at and below y (made
// first when missing).
void levelRow(const NoiseJob& job, NoiseScratch& s, int level, int y, const PlanarRow& out) {
    const int width = job.input.width;
    const int height = job.input.height;
    const int step = job.verticalSteps[level];
    makeStageRows(job, s, level, std::min(height - 1, y + step));
    StageRing& source = s.stages[level];
    const PlanarRow above = source.row(reflectCoordinate(y - step, height));
    const PlanarRow centre = source.row(y);
    const PlanarRow below = source.row(reflectCoordinate(y + step, height));
    const int across = job.horizontalSteps[level];
    levelChannel(above.y, centre.y, below.y, s.vertical.data(), out.y, width, across, job.thresholds[level][0]);
    levelChannel(above.u, centre.u, below.u, s.vertical.data(), out.u, width, across, job.thresholds[level][1]);
    levelChannel(above.v, centre.v, below.v, s.vertical.data(), out.v, width, across, job.thresholds[level][1]);
}

// Makes stage `stage` up to row `last` (inclusive), making the rows of the stage before it that
// they read first.
void makeStageRows(const NoiseJob& job, NoiseScratch& s, int stage, int last) {
    StageRing& ring = s.stages[stage];
    for (; ring.next <= last; ++ring.next) {
        const int y = ring.next;
        const PlanarRow out = ring.row(y);
        if (stage == 0) {
            rgbRowToYuv(job.input.row(y), out.y, out.u, out.v, job.input.width);
        } else {
            levelRow(job, s, stage - 1, y, out);
        }
    }
}

// The output rows [first, end): each stage starts as far above the band as the levels after it
// read, so a band needs nothing of its neighbours.
void renderBand(const NoiseJob& job, NoiseScratch& s, int first, int end) {
    const int width = job.input.width;
    int reach = 0; // rows above a row of the last level that a stage's rows are read for
    for (int stage = kLevels - 1; stage >= 0; --stage) {
        reach += job.verticalSteps[stage];
        s.stages[stage].reset(job.verticalSteps[stage], width, std::max(0, first - reach));
    }
    s.vertical.resize(static_cast<size_t>(width + 2 * job.horizontalSteps[kLevels - 1]));
    thread_local std::vector<float> values;
    values.resize(static_cast<size_t>(width) * 3);
    const PlanarRow result{values.data(), values.data() + width, values.data() + 2 * static_cast<size_t>(width)};
    for (int y = first; y < end; ++y) {
        RowWorkCancellation::checkpoint();
        levelRow(job, s, kLevels - 1, y, result);
        yuvRowToRgb(result.y, result.u, result.v, job.input.row(y), job.output.row(y), width);
    }
}

} // namespace

void DevelopNoisePass::render(ConstImageView input, ImageView output, const NoiseStrengths& strengths,
                                      int threads) {
    if (input.width <= 0 || input.height <= 0) {
        return;
    }
    // The five levels run together, row by row down each band, so the picture is read once and
    // written once; in between, each level's rows stay in the cache until the next level has
    // read them.
    NoiseJob job{input, output, {}, {}, {}};
    for (int level = 0; level < kLevels; ++level) {
        job.verticalSteps[level] = std::min(1 << level, input.height - 1);
        job.horizontalSteps[level] = std::min(1 << level, input.width - 1);
        const float factor = NoiseStrengths::kLevelFactors[static_cast<size_t>(level)];
        job.thresholds[level][0] = strengths.luminance * factor;
        job.thresholds[level][1] = strengths.color * factor;
    }
    // Each band makes its stages' rows above it again: bands of at least 128 rows keep that small.
    parallelForRows(input.height, threads, std::max(128, minRowsForWidth(input.width)), [&](int first, int end) {
        thread_local NoiseScratch scratch;
        renderBand(job, scratch, first, end);
    });
}

} // namespace tavrin
