#include "learn/engine/AdjustmentEstimationService.h"

#include <cmath>
#include <limits>

namespace tavrin {

double AdjustmentEstimationService::exposureForEV(double exposureEV) {
    // The inverse of developAdjustments' mapping: 4.2 EV per unit upwards, 1.75 downwards.
    return exposureEV >= 0 ? exposureEV / (0.35 * 12) : exposureEV / (0.35 * 5);
}

double AdjustmentEstimationService::temperatureForOffsetK(double temperatureOffsetK) {
    return temperatureOffsetK / 2400;
}

double AdjustmentEstimationService::tintForOffset(double tint) {
    return tint / 70;
}

LearnInterpretationAdjustmentEstimate AdjustmentEstimationService::estimate(const LearnImageComparison& c) {
    const double d = c.averageDifference;
    // A poor match damps every shift.
    const double k = heldWithin(1 - 1.8 * d, 0.25, 1);
    LearnInterpretationAdjustmentEstimate e;
    e.exposure = heldWithin(c.exposureShiftEV ? exposureForEV(*c.exposureShiftEV)
                                              : 0.6 * k * (1.2 * c.lumaShift + 0.15 * (d - 0.2)),
                            -0.6, 0.6);
    e.highlights = heldWithin(0.9 * k * c.brightQuarterShift, -0.35, 0.35);
    e.shadows = heldWithin(0.9 * k * c.darkQuarterShift, -0.35, 0.35);
    e.contrast = heldWithin(k * c.deviationShift, -0.35, 0.35);
    // A white balance read against the render's own response is the estimate that
    // developAdjustments turns into exactly those offsets. Without it the 8-bit balances stand in:
    // the statistics read the sample's third byte as red, so a warmer edit has a negative
    // red-blue shift (the minus sign belongs to that reading), and a positive tint renders
    // magenta, so an edit with more green in it asks for a negative one.
    e.temperature = heldWithin(c.temperatureShiftK ? temperatureForOffsetK(*c.temperatureShiftK)
                                                   : -0.85 * k * c.redBlueShift,
                               -0.2, 0.2);
    e.tint = heldWithin(c.tintShift ? tintForOffset(*c.tintShift) : -0.9 * k * c.greenShift, -0.25, 0.25);
    e.saturation = heldWithin(0.55 * k * c.chromaShift, -0.18, 0.18);
    e.sharpening = 0;
    e.confidence = heldWithin((c.score / 100) * (1 - 0.7 * d), 0, 1);
    return e;
}

DevelopAdjustments AdjustmentEstimationService::developAdjustments(const LearnInterpretationAdjustmentEstimate& e) {
    double gain = 0;
    if (e.exposure <= -1) {
        gain = -5;
    } else if (e.exposure > 1) {
        gain = 12;
    } else if (e.exposure >= 0) {
        gain = 12 * e.exposure;
    } else {
        gain = 5 * e.exposure;
    }
    const double highlights = 55 * e.highlights;
    const double shadows = 55 * e.shadows;
    return DevelopAdjustments(heldWithin(0.35 * gain, -5, 12),  // exposureEV
                              2400 * e.temperature,              // temperatureOffsetK
                              70 * e.tint,                       // tint
                              100 * e.contrast,                  // contrast
                              highlights >= 0 ? highlights : 0,  // highlights
                              shadows >= 0 ? shadows : 0,        // shadows
                              0,                                 // whites
                              0,                                 // blacks
                              1 + 0.24 * e.saturation,           // saturation
                              0,                                 // texture
                              0,                                 // clarity
                              0,                                 // luminanceNoiseReduction
                              0,                                 // colorNoiseReduction
                              200,                               // sharpening
                              0.5,                               // sharpenRadius
                              80,                                // sharpenDetail
                              0,                                 // sharpenMask
                              0,                                 // angleDegrees
                              DevelopCropRect::full());
}

QString AdjustmentEstimationService::summary(const LearnInterpretationAdjustmentEstimate& e) {
    return QStringLiteral("WB %1, Tint %2, Exposure %3, Contrast %4, Highlights %5, Shadows %6, Saturation %7")
        .arg(signedPercent(e.temperature), signedPercent(e.tint), signedPercent(e.exposure),
             signedPercent(e.contrast), signedPercent(e.highlights), signedPercent(e.shadows),
             signedPercent(e.saturation));
}

QString AdjustmentEstimationService::signedPercent(double value) {
    const QString sign = value < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const double percent = std::round(std::abs(value) * 100);
    QString digits;
    if (std::isfinite(percent) && percent < static_cast<double>(std::numeric_limits<qint64>::max())) {
        digits = QString::number(static_cast<qint64>(percent));
    } else {
        digits = QString::number(percent, 'f', 0);
    }
    return sign + digits + QStringLiteral("%");
}

} // namespace tavrin
