#pragma once

#include <algorithm>

// Pointwise kernels work on blocks of pixels in planar form, so that their arithmetic
// vectorises: split interleaved RGBA into R, G and B, compute, and join again with the
// source's alpha. Always inlined, so that they take part in a caller's AVX2 clone.
namespace tavrin::pixelblock {

inline constexpr int kBlock = 64;

[[gnu::always_inline]] inline void split(const float* src, float* r, float* g, float* b, int count) {
    for (int i = 0; i < count; ++i) {
        r[i] = src[4 * i];
        g[i] = src[4 * i + 1];
        b[i] = src[4 * i + 2];
    }
}

// `dst` may be `src` (in-place passes): each pixel's alpha is read before it is written.
[[gnu::always_inline]] inline void join(const float* r, const float* g, const float* b, const float* src, float* dst,
                                        int count) {
    for (int i = 0; i < count; ++i) {
        const float alpha = src[4 * i + 3];
        dst[4 * i] = r[i];
        dst[4 * i + 1] = g[i];
        dst[4 * i + 2] = b[i];
        dst[4 * i + 3] = alpha;
    }
}

} // namespace tavrin::pixelblock
