/*
 * Builds small float RGBA test images from a per-pixel function, a flat colour or seeded noise,
 * and reads pixels back in double precision. maxDifference and luminance709 are the shared
 * measures that the pass tests compare results with.
 */
#pragma once

#include "rendering/kernels/RgbaImage.h"

#include <array>
#include <cmath>
#include <functional>
#include <random>

namespace tavrin::test {

using Pixel = std::array<double, 4>;

inline std::shared_ptr<RgbaImage> makeImage(int width, int height, const std::function<Pixel(int, int)>& colour,
                                            int originX = 0, int originY = 0) {
    // The colour callback gets the 0-based column and row whatever the origin; its values are
    // narrowed to float when stored.
    auto image = RgbaImage::create(PixelRect{originX, originY, width, height});
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            const Pixel p = colour(x, y);
            for (int c = 0; c < 4; ++c) {
                image->pixel(x, y)[c] = static_cast<float>(p[static_cast<size_t>(c)]);
            }
        }
    }
    return image;
}

inline std::shared_ptr<RgbaImage> makeFlatImage(int width, int height, Pixel colour) {
    return makeImage(width, height, [&](int, int) { return colour; });
}

// Random colours in [low, high) with opaque-ish random alpha, reproducible by seed.
inline std::shared_ptr<RgbaImage> makeNoiseImage(int width, int height, unsigned seed, double low = 0.0,
                                                 double high = 1.0) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::uniform_real_distribution<double> alpha(0.5, 1.0);
    // The engine is captured by reference and drawn four times per pixel, in row-major order and
    // the braced list's left-to-right order. A given seed and size therefore always give the same
    // image, with alpha in [0.5, 1).
    return makeImage(width, height, [&](int, int) {
        return Pixel{value(engine), value(engine), value(engine), alpha(engine)};
    });
}

inline Pixel pixelAt(const RgbaImage& image, int x, int y) {
    const float* p = image.pixel(x, y);
    return Pixel{p[0], p[1], p[2], p[3]};
}

// The largest channel difference between an image and a per-pixel reference.
inline double maxDifference(const RgbaImage& image, const std::function<Pixel(int, int)>& reference) {
    double worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Pixel expected = reference(x, y);
            for (int c = 0; c < 4; ++c) {
                // Alpha is included, and each stored float is compared against the double
                // reference.
                worst = std::max(worst, std::abs(image.pixel(x, y)[c] - expected[static_cast<size_t>(c)]));
            }
        }
    }
    return worst;
}

inline double luminance709(const Pixel& p) {
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

} // namespace tavrin::test
