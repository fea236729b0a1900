#pragma once

#include "rendering/DefaultLook.h"
#include "rendering/RawDecoding.h"
#include "rendering/kernels/LookRows.h"

#include <QtGlobal>

#include <array>
#include <optional>

namespace tavrin {

// The first steps of the develop chain for a camera file, per pixel and in their order: the
// decode's camera values at a white balance (each channel scaled by `gains`, target scale over
// the scale the decoder applied, and clipped at the sensor's white, as the decoder clips),
// converted to linear sRGB by the matrix and held to 0…1, then exposed and given the default look
// (`look`: the lift, the Exposure adjustment, the highlight shoulder). Every picture of a camera
// file goes through it: the render's input at any balance and exposure, and the 8-bit neutral
// picture the decoder gives (previews, cache files, Learn).
struct CameraToLinear {
    std::array<float, 3> gains{1, 1, 1};
    std::array<std::array<float, 3>, 3> matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    DefaultLook look;

    // The conversion of a decode to the white balance of `multipliers` (R, G, B, G2; none: the
    // as-shot balance) and the look.
    static CameraToLinear forDecode(const RawCameraDecode& decode,
                                    const std::optional<std::array<float, 4>>& multipliers, const DefaultLook& look);
    // `count` pixels of 16-bit (or 0…1 float) camera values, four samples each, to float RGBA
    // with alpha 1.
    void convert(const quint16* camera, float* out, int count) const;
    void convert(const float* camera, float* out, int count) const;

private:
    CameraRowConversion rowConversion(float toUnit) const;
};

} // namespace tavrin
