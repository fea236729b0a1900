#pragma once

#include "rendering/kernels/LookRows.h"

#include <optional>

// The default look: how the light a file records becomes the picture every road shows before
// and under the edits (Develop's canvas, drag frames and histogram, the cache files, export and
// Learn). Its one home: the decodes and the render's input conversion all apply this class.
namespace tavrin {

// A fixed brightness, the Exposure adjustment, then one tone curve; never anything measured from
// the picture, so two exposures of one scene keep their order.
//
// Linear light relative to the source's white, v (0…1), is lifted by the source's baseline B and
// the exposure E: s = 2^(B+E) · v. The curve keeps s as it is up to kShoulderStart (so mid-tones
// and shadows move by exactly 2^E and keep the exposure differences of the files) and above it
// rolls off along a rational shoulder, Reinhard's x / (1 + x) form scaled to meet the straight part
// with slope 1 and to end at display white exactly where the source clips, s = W:
//
//     T(s) = s                                     for s <= k
//     T(s) = k + (s - k) / (1 + (s - k) · c)       for s > k,  c = (W - 1) / ((1 - k) (W - k))
//
// with k = kShoulderStart and W = 2^(B + max(E, 0)). Exposure acts before the shoulder: raising
// it moves the shoulder's end with the source's white, so what the file holds rolls off instead
// of clipping; lowering it darkens the whole picture under the unchanged curve. Where nothing
// reaches above display white (W <= 1) the look is the straight line 2^(B+E) · v. The result is
// linear light (0…1) in sRGB primaries.
class DefaultLook {
public:
    // The lift of camera files: it brings a camera's linear data to the mean brightness of the
    // camera's own JPEG.
    static constexpr double kDefaultBaselineExposure = 1.3;
    // Where the shoulder starts, in output linear light (sRGB 188 of 255).
    static constexpr double kShoulderStart = 0.5;

    // The baseline of a camera file: the default lift plus the file's own BaselineExposure tag
    // (DNG), which adds to it: a tag of 0 renders like no tag. A damaged tag is held to ±4 EV.
    static double cameraBaseline(std::optional<double> fileBaselineExposure);

    // `baselineExposure`: the source's lift in EV (cameraBaseline for a camera file, 0 for a
    // picture that is display-referred already); `exposureEV`: the Exposure adjustment.
    explicit DefaultLook(double baselineExposure = 0, double exposureEV = 0);

    double baselineExposure() const { return baselineExposure_; }
    double exposureEV() const { return exposureEV_; }
    // Whether the look leaves every value of 0…1 as it is.
    bool isIdentity() const { return curve_.isIdentity(); }
    // The curve as the row conversions apply it.
    const LookCurve& curve() const { return curve_; }

    // v: linear light relative to the source's white; below 0 (and NaN) counts as 0, above 1 as 1.
    float operator()(float v) const { return curve_(v); }

private:
    double baselineExposure_;
    double exposureEV_;
    LookCurve curve_;
};

} // namespace tavrin
