/*
 * Reduces noise by wavelet shrinkage over NoiseStrengths::kLevelCount levels. Each level smooths
 * its source with a separable [1 2 1] kernel whose taps lie 2^level pixels apart, then
 * soft-thresholds the detail (source minus smooth) per channel and writes smooth plus the shrunk
 * detail. Level 0 reads the RGB input and converts it to clamped Y, U, V rows on the fly. Later
 * levels alternate between the output and one pooled buffer. The last level converts back to RGB
 * and copies the input's alpha. The thresholds are fromAmounts' strengths times a per-level
 * factor, and alpha's threshold is zero.
 */
#include "rendering/kernels/MetalDevelopNoiseService.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

NoiseStrengths NoiseStrengths::fromAmounts(double luminanceAmount, double colorAmount) {
    auto strength = [](double amount, float exponent, float scale) {
        const double fraction = amount / 100;
        // The negated test sends zero, negative and NaN amounts to a strength of 0.
        if (!(fraction > 0)) {
            return 0.0f;
        }
        // Amounts above 100 are capped at a fraction of 1. A luminance amount of 50 gives 0.5^1.35
        // ≈ 0.392, times 0.015 ≈ 0.0059.
        return std::pow(static_cast<float>(std::min(fraction, 1.0)), exponent) * scale;
    };
    return NoiseStrengths{strength(luminanceAmount, 1.35f, 0.015f), strength(colorAmount, 1.2f, 0.022f)};
}

RgbaImagePtr MetalDevelopNoiseService::apply(const RgbaImagePtr& image, double luminanceAmount, double colorAmount,
                                             int threads) const {
    if (luminanceAmount == 0 && colorAmount == 0) {
        return image;
    }
    return renderTexture(image, luminanceAmount, colorAmount, threads).texture;
}

PassTexture MetalDevelopNoiseService::renderTexture(const RgbaImagePtr& image, double luminanceAmount,
                                                    double colorAmount, int threads) const {
    if (luminanceAmount == 0 && colorAmount == 0 && image) {
        return passthroughTexture(*image, threads);
    }
    const auto strengths = NoiseStrengths::fromAmounts(luminanceAmount, colorAmount);
    return runDevelopPass<MetalDevelopNoiseServiceError>(image, threads, [&](ConstImageView in, ImageView out) {
        render(in, out, strengths, threads);
    });
}

namespace {

// Mirrors without repeating the edge pixel, so with n = 5, c = -2 maps to 2 and c = 6 maps to 2.
// There is only one reflection, so c must lie within n - 1 past either edge, which the callers'
// step clamp ensures.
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
void rgbRowToYuv(const float* __restrict in, float* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        const float r = std::clamp(in[4 * x], 0.0f, 1.0f);
        const float g = std::clamp(in[4 * x + 1], 0.0f, 1.0f);
        const float b = std::clamp(in[4 * x + 2], 0.0f, 1.0f);
        // U and V are the blue and red differences from luma, which the last level inverts.
        const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        out[4 * x] = luma;
        out[4 * x + 1] = b - luma;
        out[4 * x + 2] = r - luma;
        out[4 * x + 3] = in[4 * x + 3];
    }
}

// Where a level's rows come from: the YUV working buffer, or (level 0) the RGB input converted
// row by row on the way in.
struct LevelSource {
    ConstImageView view;
    bool isRgb = false;
};

struct LevelRowScratch {
    std::vector<float> vertical, above, centre, below;
    void resize(size_t floats) {
        vertical.resize(floats);
        above.resize(floats);
        centre.resize(floats);
        below.resize(floats);
    }
};

// One level over rows [first, end): the vertical [1 2 1] of the source, then the horizontal
// one, the soft threshold of the detail, and the write of smooth + shrunk detail. The last
// level writes RGB with the input's alpha instead of YUV.
void levelRows(const LevelSource& source, ImageView destination, ConstImageView input, int level, const float thresholds[4],
               bool toRgb, int first, int end, LevelRowScratch& scratch) {
    const int width = source.view.width;
    const int height = source.view.height;
    // The step doubles per level (1, 2, 4, …) and is clamped to size - 1 so that one reflection
    // always lands inside. A single-row image gets step 0, and the reflection returns row 0.
    const int verticalStep = std::min(1 << level, height - 1);
    const int horizontalStep = std::min(1 << level, width - 1);
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    // The scratch is thread-local and reused across calls, so it is resized for this width on
    // every call.
    scratch.resize(rowFloats);
    float* vertical = scratch.vertical.data();

    for (int y = first; y < end; ++y) {
        const float* above;
        const float* centre;
        const float* below;
        const int yAbove = reflectCoordinate(y - verticalStep, height);
        const int yBelow = reflectCoordinate(y + verticalStep, height);
        // At level 0 each row is converted from RGB up to three times, once for each output row
        // that reads it.
        if (source.isRgb) {
            rgbRowToYuv(source.view.row(yAbove), scratch.above.data(), width);
            rgbRowToYuv(source.view.row(y), scratch.centre.data(), width);
            rgbRowToYuv(source.view.row(yBelow), scratch.below.data(), width);
            above = scratch.above.data();
            centre = scratch.centre.data();
            below = scratch.below.data();
        } else {
            above = source.view.row(yAbove);
            centre = source.view.row(y);
            below = source.view.row(yBelow);
        }
        for (size_t i = 0; i < rowFloats; ++i) {
            // The vertical taps sum to 4. The horizontal pass below sums another 4, hence the
            // division by 16.
            vertical[i] = 2.0f * centre[i] + above[i] + below[i];
        }

        float* out = destination.row(y);
        const float* inputRow = input.row(y);
        auto writePixel = [&](int x, int xLeft, int xRight) {
            float value[4];
            for (int c = 0; c < 4; ++c) {
                const float smooth = (2.0f * vertical[4 * x + c] + vertical[4 * xLeft + c] + vertical[4 * xRight + c]) / 16.0f;
                const float detail = centre[4 * x + c] - smooth;
                // Soft threshold: detail 0.010 with threshold 0.004 keeps 0.006 of its sign, and
                // any detail smaller than the threshold leaves just the smooth value.
                const float magnitude = std::max(std::abs(detail) - thresholds[c], 0.0f);
                value[c] = smooth + (detail >= 0.0f ? magnitude : -magnitude);
            }
            if (toRgb) {
                const float r = value[0] + value[2];
                const float b = value[0] + value[1];
                // Solves Y = 0.2126 r + 0.7152 g + 0.0722 b for g once r and b are recovered from
                // V and U.
                const float g = (value[0] - 0.2126f * r - 0.0722f * b) / 0.7152f;
                out[4 * x] = std::clamp(r, 0.0f, 1.0f);
                out[4 * x + 1] = std::clamp(g, 0.0f, 1.0f);
                out[4 * x + 2] = std::clamp(b, 0.0f, 1.0f);
                // Alpha's threshold is 0, which leaves it as it was; copy it exactly.
                out[4 * x + 3] = inputRow[4 * x + 3];
            } else {
                for (int c = 0; c < 4; ++c) {
                    out[4 * x + c] = value[c];
                }
            }
        };
        // Mirrored columns only near the two edges; the middle runs without reflection.
        const int innerFirst = std::min(horizontalStep, width);
        // With width 10 and step 4, only columns 4 and 5 have both neighbours inside. When the
        // width is at most twice the step, the middle loop is empty.
        const int innerEnd = std::max(innerFirst, width - horizontalStep);
        for (int x = 0; x < innerFirst; ++x) {
            writePixel(x, reflectCoordinate(x - horizontalStep, width), reflectCoordinate(x + horizontalStep, width));
        }
        for (int x = innerFirst; x < innerEnd; ++x) {
            writePixel(x, x - horizontalStep, x + horizontalStep);
        }
        for (int x = innerEnd; x < width; ++x) {
            writePixel(x, reflectCoordinate(x - horizontalStep, width), reflectCoordinate(x + horizontalStep, width));
        }
    }
}

} // namespace

void MetalDevelopNoiseService::render(ConstImageView input, ImageView output, const NoiseStrengths& strengths,
                                      int threads) {
    // An empty image leaves the output untouched.
    if (input.width <= 0 || input.height <= 0) {
        return;
    }
    // Levels alternate between the output and one pooled buffer; level 0 reads the input and
    // the last level writes RGB into the output.
    PooledBuffer spare = ImageBufferPool::shared().acquire(static_cast<size_t>(input.width) * input.height * 4);
    // The spare buffer is packed, with a stride of exactly width·4 floats, whatever the stride of
    // the output.
    const ImageView other{spare.data(), input.width, input.height, static_cast<std::ptrdiff_t>(input.width) * 4};
    const int levels = NoiseStrengths::kLevelCount;
    // At least 4 rows per chunk.
    const int minRows = std::max(4, minRowsForWidth(input.width));
    for (int level = 0; level < levels; ++level) {
        LevelSource source;
        if (level == 0) {
            source = LevelSource{input, true};
        } else {
            // Even levels write the output and odd levels the spare buffer, so each level reads
            // what the previous one wrote. The last level's RGB ends up in the output when
            // kLevelCount is odd.
            source = LevelSource{(level % 2 == 1) ? ConstImageView(output) : ConstImageView(other), false};
        }
        const ImageView destination = (level % 2 == 0) ? output : other;
        const float factor = NoiseStrengths::kLevelFactors[static_cast<size_t>(level)];
        // U and V share the colour threshold. Alpha's threshold of 0 passes it through.
        const float thresholds[4] = {strengths.luminance * factor, strengths.color * factor,
                                     strengths.color * factor, 0.0f};
        const bool last = level == levels - 1;
        // Every level reads rows up to 2^level away that other chunks wrote. parallelForRows
        // returns only after all its chunks have finished, which makes one level complete before
        // the next starts.
        parallelForRows(input.height, threads, minRows, [&](int first, int end) {
            thread_local LevelRowScratch scratch;
            levelRows(source, destination, input, level, thresholds, last, first, end, scratch);
        });
    }
}

} // namespace tavrin
