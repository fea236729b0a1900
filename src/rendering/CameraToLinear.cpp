#include "rendering/CameraToLinear.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

CameraToLinear CameraToLinear::forDecode(const RawCameraDecode& decode,
                                         const std::optional<std::array<float, 4>>& multipliers,
                                         const DefaultLook& look) {
    CameraToLinear conversion;
    conversion.matrix = decode.cameraToSRGB;
    conversion.look = look;
    if (multipliers) {
        // The decoder scales every channel by its multiplier over the smallest of the four.
        const auto& m = *multipliers;
        const float smallest = std::min(std::min(m[0], m[1]), std::min(m[2], m[3] > 0 ? m[3] : m[1]));
        for (std::size_t c = 0; c < 3; ++c) {
            const float target = smallest > 0 ? m[c] / smallest : 1.0f;
            const float applied = decode.appliedScale[c];
            const float gain = applied > 0 ? target / applied : 1.0f;
            conversion.gains[c] = std::isfinite(gain) && gain > 0 ? gain : 1.0f;
        }
    }
    return conversion;
}

CameraRowConversion CameraToLinear::rowConversion(float toUnit) const {
    CameraRowConversion row;
    for (std::size_t c = 0; c < 3; ++c) {
        row.scale[c] = gains[c] * toUnit;
    }
    row.matrix = matrix;
    row.curve = look.curve();
    return row;
}

void CameraToLinear::convert(const quint16* camera, float* out, int count) const {
    convertCameraRow(camera, out, count, rowConversion(1.0f / 65535.0f));
}

void CameraToLinear::convert(const float* camera, float* out, int count) const {
    convertCameraRow(camera, out, count, rowConversion(1.0f));
}

} // namespace tavrin
