#pragma once

#include <QtGlobal>

#include <array>

namespace tavrin {

// The default look's curve as the rows below apply it (DefaultLook::curve): the light is
// held to 0…1, scaled by `gain`, and rolled off above `knee` along knee + u / (1 + u · shoulder);
// an infinite knee leaves the straight line.
struct LookCurve {
    float gain = 1.0f;
    float knee = 1.0f;
    float shoulder = 0.0f;

    // Whether the curve leaves every value of 0…1 as it is.
    bool isIdentity() const { return gain == 1.0f && !(knee < 1.0f); }
    // One value through the curve; NaN counts as 0.
    float operator()(float v) const {
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        const float s = v * gain;
        const float d = s - knee;
        const float u = d > 0.0f ? d : 0.0f;
        return s - u + u / (1.0f + u * shoulder);
    }
};

// Camera values through the render's input conversion, `count` pixels of four samples (the
// fourth unused): each channel scaled by `scale` and clipped at the sensor's white (1), converted
// by `matrix` (row by row: output channel from camera channels) and given the curve; alpha 1.
// 16-bit samples or 0…1 floats.
struct CameraRowConversion {
    std::array<float, 3> scale{1, 1, 1};
    std::array<std::array<float, 3>, 3> matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    LookCurve curve;
};
void convertCameraRow(const quint16* camera, float* out, int count, const CameraRowConversion& conversion);
void convertCameraRow(const float* camera, float* out, int count, const CameraRowConversion& conversion);

// Linear RGBA through the curve, `count` pixels; alpha kept. The output may be the input.
void lookRow(const float* in, float* out, int count, const LookCurve& curve);

} // namespace tavrin
