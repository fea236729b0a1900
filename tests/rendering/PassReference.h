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

// The tone pass's overlay, iteration by iteration: `opacity`² iterations against the inverted
// surroundings `b`, each at `weight(inverted surroundings' lightness, 0…100)`. With `moving`, the
// iterations after the second blend against the surroundings as the earlier ones left a flat
// region of them; without, every iteration blends against the surroundings as they are.
template <class Weight>
void toneOverlay(Lab& a, const Lab& b, double opacity, const Weight& weight, double c, bool moving) {
    double aL = a.l / 100, aA = a.a / 128, aB = a.b / 128;
    const double bA = b.a / 128, bB = b.b / 128;
    auto sign = [](double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); };
    auto lightness = [&](double la, double bL, double t) {
        la = std::clamp(la, 0.0, 1.0);
        const double lb = std::clamp((bL - 0.5) * sign(opacity) * sign(1 - la) + 0.5, 0.0, 1.0);
        const double blend = la > 0.5 ? 1 - (1 - 2 * (la - 0.5)) * (1 - lb) : 2 * la * lb;
        return std::clamp(la * (1 - t) + blend * t, 0.0, 1.0);
    };
    double flat = 1 - b.l / 100; // a flat region of the surroundings
    int iteration = 0;
    for (double remaining = opacity * opacity; remaining > 0; remaining -= 1, ++iteration) {
        const double bL = moving && iteration >= 2 ? 1 - flat : b.l / 100;
        const double la = std::clamp(aL, 0.0, 1.0);
        const double lref = std::abs(la) > 1e-6 ? 1 / std::abs(la) : 1e6;
        const double href = std::abs(1 - la) > 1e-6 ? 1 / std::abs(1 - la) : 1e6;
        const double t = std::min(remaining, 1.0) * weight(bL * 100);
        aL = lightness(la, bL, t);
        flat = lightness(flat, bL, t);
        const double k = aL * lref * c + (1 - aL) * href * (1 - c);
        aA = std::clamp(aA * (1 - t) + (aA + bA) * k * t, -1.0, 1.0);
        aB = std::clamp(aB * (1 - t) + (aB + bB) * k * t, -1.0, 1.0);
    }
    a = Lab{aL * 100, aA * 128, aB * 128};
}

// The tone pass on one pixel whose low-frequency image has the grey `maskValue`. `asWritten`:
// every overlay iteration against the surroundings as they are, as the formula is written;
// otherwise as the pass runs it, the overlays that pull tones towards the middle (Highlights
// below 0, Shadows above 0) blending their iterations after the second against the surroundings
// as the earlier ones left them.
inline Pixel tone(const Pixel& p, double maskValue, double highlights, double shadows, bool asWritten = false) {
    const double h = 2 * std::clamp(highlights / 100, -1.0, 1.0), s = 2 * std::clamp(shadows / 100, -1.0, 1.0);
    Lab io = toLab(p);
    Lab m = toLab(Pixel{maskValue, maskValue, maskValue, 1});
    m.l = 100 - m.l;
    const auto highlightWeight = [](double inverse) { return std::clamp(1 - 0.01 * inverse / 0.5, 0.0, 1.0); };
    const auto shadowWeight = [](double inverse) { return std::clamp(0.01 * inverse / 0.5 - 1, 0.0, 1.0); };
    toneOverlay(io, m, -h, highlightWeight, 0.5, !asWritten && h < 0);
    toneOverlay(io, m, s, shadowWeight, 1.0, !asWritten && s > 0);
    return fromLab(io, p[3]);
}

inline Pixel clampedPixel(const RgbaImage& image, int x, int y) {
    return pixelAt(image, std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1));
}

} // namespace tavrin::test::reference
