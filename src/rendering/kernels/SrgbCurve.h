#pragma once

#include <array>
#include <cmath>

namespace tavrin {

// The sRGB transfer curve in double precision, for the lookup tables built from it.

// Linear light (0…1) to its sRGB encoding (0…1).
inline double srgbFromLinear(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// An sRGB encoding (0…1) to linear light (0…1).
inline double linearFromSrgb(double e) {
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// 8-bit sRGB levels to linear light: the one table every reading of 8-bit pictures takes.
inline const std::array<float, 256>& linearFromSrgb8() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[std::size_t(i)] = static_cast<float>(linearFromSrgb(i / 255.0));
        }
        return t;
    }();
    return table;
}

} // namespace tavrin
