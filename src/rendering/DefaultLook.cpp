#include "rendering/DefaultLook.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

double DefaultLook::cameraBaseline(std::optional<double> fileBaselineExposure) {
    if (!fileBaselineExposure || !std::isfinite(*fileBaselineExposure)) {
        return kDefaultBaselineExposure;
    }
    // A damaged tag must not blow the picture out or black it: real files stay within a few EV.
    return kDefaultBaselineExposure + std::clamp(*fileBaselineExposure, -4.0, 4.0);
}

DefaultLook::DefaultLook(double baselineExposure, double exposureEV)
    : baselineExposure_(std::isfinite(baselineExposure) ? baselineExposure : 0.0),
      exposureEV_(std::isfinite(exposureEV) ? exposureEV : 0.0) {
    curve_.gain = static_cast<float>(std::exp2(baselineExposure_ + exposureEV_));
    // Where the source's white lands: lowering the exposure keeps the curve of 0 EV.
    const double white = std::exp2(baselineExposure_ + std::max(exposureEV_, 0.0));
    if (white <= 1.0) {
        // Nothing reaches above display white: nothing to roll off either.
        curve_.knee = std::numeric_limits<float>::infinity();
        curve_.shoulder = 0.0f;
        return;
    }
    const double k = kShoulderStart;
    curve_.knee = static_cast<float>(k);
    curve_.shoulder = static_cast<float>((white - 1.0) / ((1.0 - k) * (white - k)));
}

} // namespace tavrin
