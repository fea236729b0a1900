#pragma once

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

} // namespace tavrin
