#pragma once

// Straightforward double-precision versions of the pass formulas, for comparison with the
// optimised kernels.

#include "PassTestImages.h"

#include <algorithm>
#include <cmath>

namespace tavrin::test::reference {

struct Lab {
    double l, a, b;
};

inline Lab toLab(const Pixel& p) {
    const double r = std::clamp(p[0], 0.0, 1.0), g = std::clamp(p[1], 0.0, 1.0), b = std::clamp(p[2], 0.0, 1.0);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > 0.0088564516 ? std::cbrt(std::max(t, 0.0)) : 7.787037 * t + 0.13793103; };
    return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

inline Pixel fromLab(const Lab& lab, double alpha) {
    const double fy = (lab.l + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    auto g = [](double f) { return f * f * f > 0.0088564516 ? f * f * f : (f - 0.13793103) / 7.787037; };
    const double x = 0.95047 * g(fx), y = g(fy), z = 1.08883 * g(fz);
    return Pixel{std::clamp(3.2404542 * x - 1.5371385 * y - 0.4985314 * z, 0.0, 1.0),
                 std::clamp(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z, 0.0, 1.0),
                 std::clamp(0.0556434 * x - 0.2040259 * y + 1.0572252 * z, 0.0, 1.0), alpha};
}

inline Pixel clampedPixel(const RgbaImage& image, int x, int y) {
    return pixelAt(image, std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1));
}

} // namespace tavrin::test::reference
