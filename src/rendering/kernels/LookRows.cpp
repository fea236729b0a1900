/*
 * Applies the look's curve to rows of four-float pixels. convertCameraRow first scales and clips
 * camera samples and mixes them by the matrix, while lookRow takes RGB that is already linear.
 * Both convertCameraRow overloads share one inlined template, so each clone builds its own loop
 * for its sample type.
 */
#include "rendering/kernels/LookRows.h"

#include "rendering/kernels/KernelTarget.h"

#include <algorithm>

namespace tavrin {

namespace {

template <class Sample>
[[gnu::always_inline]] inline void convertRow(const Sample* __restrict camera, float* __restrict out, int count,
                                              const CameraRowConversion& k) {
    const float g0 = k.scale[0], g1 = k.scale[1], g2 = k.scale[2];
    const auto& m = k.matrix;
    const LookCurve curve = k.curve;
    for (int i = 0; i < count; ++i) {
        // Each channel is clipped before the matrix, so a saturated channel mixes in at white and
        // not beyond it; the curve then clamps the mixed value to 0…1.
        const float c0 = std::min(float(camera[4 * i]) * g0, 1.0f);
        const float c1 = std::min(float(camera[4 * i + 1]) * g1, 1.0f);
        const float c2 = std::min(float(camera[4 * i + 2]) * g2, 1.0f);
        out[4 * i] = curve(m[0][0] * c0 + m[0][1] * c1 + m[0][2] * c2);
        out[4 * i + 1] = curve(m[1][0] * c0 + m[1][1] * c1 + m[1][2] * c2);
        out[4 * i + 2] = curve(m[2][0] * c0 + m[2][1] * c1 + m[2][2] * c2);
        out[4 * i + 3] = 1.0f;
    }
}

} // namespace

TAVRIN_KERNEL_CLONES
void convertCameraRow(const quint16* camera, float* out, int count, const CameraRowConversion& conversion) {
    convertRow(camera, out, count, conversion);
}

TAVRIN_KERNEL_CLONES
void convertCameraRow(const float* camera, float* out, int count, const CameraRowConversion& conversion) {
    convertRow(camera, out, count, conversion);
}

TAVRIN_KERNEL_CLONES
void lookRow(const float* in, float* out, int count, const LookCurve& curve) {
    // All three channels are read before any is written, which is what lets out be the same buffer
    // as in.
    for (int i = 0; i < count; ++i) {
        const float r = curve(in[4 * i]);
        const float g = curve(in[4 * i + 1]);
        const float b = curve(in[4 * i + 2]);
        out[4 * i] = r;
        out[4 * i + 1] = g;
        out[4 * i + 2] = b;
        out[4 * i + 3] = in[4 * i + 3];
    }
}

} // namespace tavrin
