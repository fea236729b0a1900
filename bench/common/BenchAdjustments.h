#pragma once

// A develop edit that sets every adjustment the chain has, for the benches that time a render
// with all of its passes at work.

#include "core/DevelopAdjustments.h"

namespace tavrin::bench {

// temperatureOffsetK 0 keeps a kept decode warm; any other value makes the render rebalance it.
inline DevelopAdjustments everyAdjustment(double temperatureOffsetK, double tint) {
    DevelopAdjustments a;
    a.exposureEV = 0.4;
    a.temperatureOffsetK = temperatureOffsetK;
    a.tint = tint;
    a.contrast = 20;
    a.highlights = -40;
    a.shadows = 35;
    a.whites = 10;
    a.blacks = 5;
    a.saturation = 1.15;
    a.texture = 20;
    a.clarity = 25;
    a.luminanceNoiseReduction = 30;
    a.colorNoiseReduction = 25;
    a.sharpening = 300;
    a.sharpenRadius = 1.2;
    a.sharpenDetail = 50;
    a.sharpenMask = 20;
    a.angleDegrees = 2.5;
    a.cropRect = DevelopCropRect{0.05, 0.05, 0.9, 0.9};
    return a;
}

} // namespace tavrin::bench
