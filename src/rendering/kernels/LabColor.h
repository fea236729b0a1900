#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// CIE L*a*b* (D65) of linear sRGB, shared by the levels and tone passes. Inline and branch-free
// so that the loops calling it vectorise.
namespace tavrin::lab {

inline constexpr float kEpsilon = 0.0088564516f;
inline constexpr float kKappaSlope = 7.787037f;
inline constexpr float kOffset = 0.13793103f;
inline constexpr float kWhiteX = 0.95047f;
inline constexpr float kWhiteY = 1.0f;
inline constexpr float kWhiteZ = 1.08883f;

// Cube root for t in about [0.008, 2], relative error below 1e-6: a bit-level first guess of
// t^(-1/3) refined by three Newton steps, which need no division; std::cbrt does not vectorise.
inline float cubeRoot(float t) {
    const auto bits = std::bit_cast<std::int32_t>(t);
    float r = std::bit_cast<float>(0x54a2fa8c - static_cast<std::int32_t>(static_cast<float>(bits) * (1.0f / 3.0f)));
    const float third = t * (1.0f / 3.0f);
    // Written out: a loop here keeps the callers' loops from vectorising.
    r = r * ((4.0f / 3.0f) - third * r * r * r);
    r = r * ((4.0f / 3.0f) - third * r * r * r);
    r = r * ((4.0f / 3.0f) - third * r * r * r);
    return t * r * r;
}

inline float pivot(float t) {
    const float root = cubeRoot(std::max(t, kEpsilon));
    return t > kEpsilon ? root : kKappaSlope * t + kOffset;
}

inline float inversePivot(float f) {
    const float cube = f * f * f;
    return cube > kEpsilon ? cube : (f - kOffset) * (1.0f / kKappaSlope);
}

// Linear RGB (clamped to 0…1 first) to L*, a*, b*.
inline void fromRgb(float r, float g, float b, float& lOut, float& aOut, float& bOut) {
    r = std::clamp(r, 0.0f, 1.0f);
    g = std::clamp(g, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    // Divisions by constants as multiplications: the same to float rounding, and cheaper.
    const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) * (1.0f / kWhiteX);
    const float y = (0.2126729f * r + 0.7151522f * g + 0.0721750f * b) * (1.0f / kWhiteY);
    const float z = (0.0193339f * r + 0.1191920f * g + 0.9503041f * b) * (1.0f / kWhiteZ);
    const float fx = pivot(x);
    const float fy = pivot(y);
    const float fz = pivot(z);
    lOut = 116.0f * fy - 16.0f;
    aOut = 500.0f * (fx - fy);
    bOut = 200.0f * (fy - fz);
}

// L*, a*, b* to linear RGB, clamped to 0…1.
inline void toRgb(float l, float a, float b, float& rOut, float& gOut, float& bOut) {
    const float fy = (l + 16.0f) * (1.0f / 116.0f);
    const float fx = fy + a * (1.0f / 500.0f);
    const float fz = fy - b * (1.0f / 200.0f);
    const float x = kWhiteX * inversePivot(fx);
    const float y = kWhiteY * inversePivot(fy);
    const float z = kWhiteZ * inversePivot(fz);
    rOut = std::clamp(3.2404542f * x - 1.5371385f * y - 0.4985314f * z, 0.0f, 1.0f);
    gOut = std::clamp(-0.9692660f * x + 1.8760108f * y + 0.0415560f * z, 0.0f, 1.0f);
    bOut = std::clamp(0.0556434f * x - 0.2040259f * y + 1.0572252f * z, 0.0f, 1.0f);
}

} // namespace tavrin::lab
