#include "rendering/kernels/GeometryRows.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/ParallelRows.h"
#include "rendering/kernels/SrgbCurve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

// Pixels handled together: their positions and weights are worked out for the whole block first,
// in a loop that vectorises, then the pixels are read and blended.
constexpr int kBlock = 64;

// Four channels of one pixel as one vector.
typedef float Pixel4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pixel4 loadPixel(const float* p) {
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Linear light 0…1, sampled at 16 bits, to the sRGB curve in 8 bits. 32-bit entries, so that a
// vector of indices is looked up at once.
constexpr int kEncodeSize = 1 << 16;

const std::array<std::uint32_t, kEncodeSize>& encodeTable() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint32_t, kEncodeSize>>();
        for (int i = 0; i < kEncodeSize; ++i) {
            const double v = double(i) / (kEncodeSize - 1);
            const double e = srgbFromLinear(v);
            (*t)[std::size_t(i)] = static_cast<std::uint32_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
        }
        return t;
    }();
    return *table;
}

// NaN and values below 0 give 0, values above 1 give 1. Two selects, which vectorise.
[[gnu::always_inline]] inline float unit(float v) {
    const float positive = v > 0.0f ? v : 0.0f;
    return positive < 1.0f ? positive : 1.0f;
}

[[gnu::always_inline]] inline int encodeIndex(float linear) {
    return static_cast<int>(unit(linear) * float(kEncodeSize - 1) + 0.5f);
}

TAVRIN_KERNEL_CLONES
void sampleBlock(ConstImageView source, float sx0, float sy0, float stepX, float stepY, int first, int count,
                 float* __restrict out) {
    const float maxX = float(source.width - 1);
    const float maxY = float(source.height - 1);
    int left[kBlock], top[kBlock], right[kBlock], bottom[kBlock];
    float fx[kBlock], fy[kBlock];
    for (int i = 0; i < count; ++i) {
        const float position = float(first + i);
        float x = sx0 + stepX * position;
        float y = sy0 + stepY * position;
        x = x > 0 ? (x < maxX ? x : maxX) : 0; // also turns NaN into 0
        y = y > 0 ? (y < maxY ? y : maxY) : 0;
        const int x0 = static_cast<int>(x);
        const int y0 = static_cast<int>(y);
        left[i] = x0;
        top[i] = y0;
        right[i] = std::min(x0 + 1, source.width - 1);
        bottom[i] = std::min(y0 + 1, source.height - 1);
        fx[i] = x - float(x0);
        fy[i] = y - float(y0);
    }
    for (int i = 0; i < count; ++i) {
        const float* upper = source.row(top[i]);
        const float* lower = source.row(bottom[i]);
        const Pixel4 a = loadPixel(upper + 4 * left[i]);
        const Pixel4 b = loadPixel(upper + 4 * right[i]);
        const Pixel4 c = loadPixel(lower + 4 * left[i]);
        const Pixel4 d = loadPixel(lower + 4 * right[i]);
        const Pixel4 upperValue = a + (b - a) * fx[i];
        const Pixel4 lowerValue = c + (d - c) * fx[i];
        const Pixel4 value = upperValue + (lowerValue - upperValue) * fy[i];
        std::memcpy(out + 4 * i, &value, sizeof value);
    }
}

TAVRIN_KERNEL_CLONES
void encodeBlock(const float* __restrict in, std::uint8_t* __restrict out, int count, const std::uint32_t* table) {
    // Planar first: the clamping, the indices and the look-ups then each run as one vector loop.
    float channel[4][kBlock];
    for (int i = 0; i < count; ++i) {
        channel[0][i] = in[4 * i];
        channel[1][i] = in[4 * i + 1];
        channel[2][i] = in[4 * i + 2];
        channel[3][i] = in[4 * i + 3];
    }
    int index[3][kBlock];
    std::uint32_t encoded[3][kBlock];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < count; ++i) {
            index[c][i] = encodeIndex(channel[c][i]);
        }
        for (int i = 0; i < count; ++i) {
            encoded[c][i] = table[index[c][i]];
        }
    }
    int translucent = 0;
    for (int i = 0; i < count; ++i) {
        translucent |= unit(channel[3][i]) != 1.0f ? 1 : 0;
    }
    if (translucent == 0) {
        // Whole pixels as words, bytes in memory order R, G, B, A.
        std::uint32_t words[kBlock];
        for (int i = 0; i < count; ++i) {
            words[i] = encoded[0][i] | encoded[1][i] << 8 | encoded[2][i] << 16 | 0xff000000u;
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, words, sizeof(std::uint32_t) * std::size_t(count));
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        const float alpha = unit(channel[3][i]);
        if (alpha == 1.0f) {
            for (int c = 0; c < 3; ++c) {
                out[4 * i + c] = static_cast<std::uint8_t>(encoded[c][i]);
            }
            out[4 * i + 3] = 255;
        } else {
            // Premultiplied in the encoded values, as an 8-bit bitmap stores them.
            for (int c = 0; c < 3; ++c) {
                out[4 * i + c] = static_cast<std::uint8_t>(std::lround(float(encoded[c][i]) * alpha));
            }
            out[4 * i + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
}

} // namespace

void straightenRows(ConstImageView input, double radians, const PixelRect& rect, int threads,
                    const StraightenedRowSink& emitRow) {
    const int w = input.width;
    const int h = input.height;
    if (w <= 0 || h <= 0 || rect.isEmpty()) {
        return;
    }
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double aspect = std::max(double(w) / h, double(h) / w);
    const double scale = std::abs(c) + aspect * std::abs(s);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // Output pixel centre q (relative to the centre) comes from input c + R(-angle) q / scale,
    // in coordinates whose y grows downward.
    const double a00 = c / scale, a01 = -s / scale;
    const double a10 = s / scale, a11 = c / scale;
    const float stepX = float(a00), stepY = float(a10);
    // A tilted row reads short runs of many input rows. A few output rows are made together, a
    // tile of columns at a time, so that the input rows of a tile stay in the cache from one
    // output row to the next.
    constexpr int kRowsTogether = 16;
    constexpr int kTileColumns = 512;
    parallelForRows(rect.height, threads, kRowsTogether, [&](int first, int end) {
        thread_local std::vector<float> rows;
        rows.resize(std::size_t(rect.width) * 4 * kRowsTogether);
        for (int top = first; top < end; top += kRowsTogether) {
            RowWorkCancellation::checkpoint();
            const int count = std::min(kRowsTogether, end - top);
            for (int x0 = 0; x0 < rect.width; x0 += kTileColumns) {
                const int columns = std::min(kTileColumns, rect.width - x0);
                for (int i = 0; i < count; ++i) {
                    const double qy = rect.y + top + i + 0.5 - cy;
                    const double qx0 = rect.x + 0.5 - cx;
                    // Source position of the row's first pixel; each step right adds (a00, a10).
                    const float sx0 = float(cx + a00 * qx0 + a01 * qy - 0.5);
                    const float sy0 = float(cy + a10 * qx0 + a11 * qy - 0.5);
                    float* row = rows.data() + std::size_t(i) * std::size_t(rect.width) * 4;
                    for (int b = x0; b < x0 + columns; b += kBlock) {
                        sampleBlock(input, sx0, sy0, stepX, stepY, b, std::min(kBlock, x0 + columns - b), row + 4 * b);
                    }
                }
            }
            for (int i = 0; i < count; ++i) {
                emitRow(top + i, rows.data() + std::size_t(i) * std::size_t(rect.width) * 4);
            }
        }
    });
}

void encodeRowSRGB8(const float* in, std::uint8_t* out, int width) {
    const std::uint32_t* table = encodeTable().data();
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        encodeBlock(in + 4 * x0, out + 4 * x0, std::min(kBlock, width - x0), table);
    }
}

} // namespace tavrin
