/*
 * Pins down the numbers of AdjustmentEstimationService: estimate turns a LearnImageComparison into
 * bounded, damped adjustment fractions, developAdjustments scales those fractions into
 * DevelopAdjustments units, and signedPercent and summary format them. Each test starts from a
 * perfect match and changes one or two comparison fields, so every expected value isolates one
 * mapping. Measured exposure or white balance, when present, replace the luma and colour-balance
 * shifts and skip the damping.
 */
#include "learn/engine/AdjustmentEstimationService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

namespace {

// The baseline is a score of 100 with zero shifts and no measured exposure or white balance, so
// estimate leaves only its fixed exposure offset and full confidence.
LearnImageComparison perfectMatch() {
    return LearnImageComparison{100, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

TEST(AdjustmentEstimationServiceTest, PerfectMatchGivesOnlyTheExposureOffset) {
    const LearnInterpretationAdjustmentEstimate e = AdjustmentEstimationService::estimate(perfectMatch());
    EXPECT_NEAR(e.exposure, -0.018, 1e-12);
    EXPECT_EQ(e.highlights, 0);
    EXPECT_EQ(e.shadows, 0);
    EXPECT_EQ(e.contrast, 0);
    EXPECT_EQ(e.temperature, 0);
    EXPECT_EQ(e.tint, 0);
    EXPECT_EQ(e.saturation, 0);
    EXPECT_EQ(e.sharpening, 0);
    EXPECT_EQ(e.confidence, 1);
}

TEST(AdjustmentEstimationServiceTest, DifferenceDampsTheShifts) {
    struct Case {
        double difference;
        double damping;
    };
    // The table pins the factor at 1 for no difference and 0.55 at 0.25, and shows it bottoming
    // out at 0.25 from a difference of 0.5 upward.
    for (const Case& c : {Case{0, 1}, Case{0.5, 0.25}, Case{1, 0.25}, Case{0.25, 0.55}}) {
        LearnImageComparison comparison = perfectMatch();
        comparison.averageDifference = c.difference;
        comparison.deviationShift = 0.1;
        EXPECT_NEAR(AdjustmentEstimationService::estimate(comparison).contrast, 0.1 * c.damping, 1e-12) << c.difference;
    }
}

TEST(AdjustmentEstimationServiceTest, ShiftsMapWithTheirBoundsAndSigns) {
    LearnImageComparison bright = perfectMatch();
    bright.lumaShift = 1;
    const LearnInterpretationAdjustmentEstimate brighter = AdjustmentEstimationService::estimate(bright);
    EXPECT_EQ(brighter.exposure, 0.6);  // 0.702 held
    // Positive exposure develops at 4.2 EV per unit, so the held 0.6 gives 2.52 EV.
    EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(brighter).exposureEV, 2.52, 1e-12);

    LearnImageComparison warm = perfectMatch();
    warm.redBlueShift = 0.1;
    const LearnInterpretationAdjustmentEstimate warmer = AdjustmentEstimationService::estimate(warm);
    // Temperature runs against redBlueShift at 0.85 per unit, and develops at 2400 K per unit:
    // -0.085 × 2400 = -204 K.
    EXPECT_NEAR(warmer.temperature, -0.085, 1e-12);
    EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(warmer).temperatureOffsetK, -204, 1e-9);

    // Every shift is set far past its bound, so each result below is that adjustment's limit.
    LearnImageComparison everything{100, 0, -1, 1, -1, 1, -1, 1, 1, 1, std::nullopt, std::nullopt, std::nullopt};
    const LearnInterpretationAdjustmentEstimate held = AdjustmentEstimationService::estimate(everything);
    EXPECT_EQ(held.exposure, -0.6);
    EXPECT_EQ(held.highlights, 0.35);
    EXPECT_EQ(held.shadows, -0.35);
    EXPECT_EQ(held.contrast, 0.35);
    EXPECT_EQ(held.temperature, 0.2);
    EXPECT_EQ(held.tint, -0.25); // more green in the edit: a tint towards green
    EXPECT_EQ(held.saturation, 0.18);

    LearnImageComparison fair = perfectMatch();
    fair.score = 80;
    fair.averageDifference = 0.2;
    // A lower score and a nonzero difference both lower confidence below the perfect match's 1.
    EXPECT_NEAR(AdjustmentEstimationService::estimate(fair).confidence, 0.688, 1e-12);

    // A NaN is not held back by the bounds: it passes through.
    LearnImageComparison broken = perfectMatch();
    broken.lumaShift = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(AdjustmentEstimationService::estimate(broken).exposure));
}

// A measured exposure difference sets exactly that exposure, undamped by the rest of the edit,
// within the estimate's bounds (-1.05…2.52 EV); without one the mean luma's shift stands in.
TEST(AdjustmentEstimationServiceTest, AMeasuredExposureSetsThatExposure) {
    struct Case {
        double measuredEV;
        double exposureEV;
    };
    for (const Case& c : {Case{0.5, 0.5}, Case{-0.7, -0.7}, Case{0, 0}, Case{2, 2}, Case{4, 2.52}, Case{-3, -1.05}}) {
        LearnImageComparison comparison = perfectMatch();
        // A lumaShift of -0.5 would give a negative exposure, so the positive cases prove the
        // measurement wins; the zero case shows even the fixed -0.018 offset is dropped.
        comparison.averageDifference = 0.3; // damps the other shifts, not this one
        comparison.lumaShift = -0.5;
        comparison.exposureShiftEV = c.measuredEV;
        const LearnInterpretationAdjustmentEstimate e = AdjustmentEstimationService::estimate(comparison);
        EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(e).exposureEV, c.exposureEV, 1e-9) << c.measuredEV;
    }
}

// A white balance read against the render's response sets exactly those offsets, undamped, within
// the estimate's bounds (±480 K, ±17.5 tint); without one the 8-bit balances stand in, a positive
// tint rendering magenta.
TEST(AdjustmentEstimationServiceTest, AMeasuredWhiteBalanceSetsThoseOffsets) {
    struct Case {
        double measuredK;
        double measuredTint;
        double temperatureOffsetK;
        double tint;
    };
    for (const Case& c : {Case{400, 0, 400, 0}, Case{-400, 10, -400, 10}, Case{1000, -30, 480, -17.5},
                          Case{-900, 40, -480, 17.5}}) {
        LearnImageComparison comparison = perfectMatch();
        comparison.averageDifference = 0.3; // damps the other shifts, not these
        // Nonzero balance shifts would move both offsets, so the cases with a measured zero tint
        // prove the measurement replaces them.
        comparison.redBlueShift = 0.2;
        comparison.greenShift = 0.2;
        comparison.temperatureShiftK = c.measuredK;
        comparison.tintShift = c.measuredTint;
        const DevelopAdjustments set =
            AdjustmentEstimationService::developAdjustments(AdjustmentEstimationService::estimate(comparison));
        EXPECT_NEAR(set.temperatureOffsetK, c.temperatureOffsetK, 1e-9) << c.measuredK;
        EXPECT_NEAR(set.tint, c.tint, 1e-9) << c.measuredTint;
    }

    LearnImageComparison lessGreen = perfectMatch();
    lessGreen.greenShift = -0.1;
    // Tint runs against greenShift at 0.9 per unit and develops at 70 per unit: -0.1 → 0.09 → 6.3,
    // towards magenta.
    EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(AdjustmentEstimationService::estimate(lessGreen)).tint,
                70 * 0.09, 1e-9);
}

TEST(AdjustmentEstimationServiceTest, DevelopAdjustmentsOfAnEstimate) {
    const auto exposureEV = [](double exposure) {
        LearnInterpretationAdjustmentEstimate e;
        e.exposure = exposure;
        return AdjustmentEstimationService::developAdjustments(e).exposureEV;
    };
    // Negative exposure develops at 1.75 EV per unit and positive at 4.2, and inputs beyond ±1 are
    // held to ±1: -2 gives -1.75 and 1.5 gives 4.2.
    EXPECT_NEAR(exposureEV(-0.4), -0.7, 1e-12);
    EXPECT_NEAR(exposureEV(1.5), 4.2, 1e-12);
    EXPECT_NEAR(exposureEV(-2), -1.75, 1e-12);
    EXPECT_NEAR(exposureEV(0.5), 2.1, 1e-12);

    // Fields are exposure, highlights, shadows, contrast, temperature, tint, saturation,
    // sharpening and confidence, in that order.
    LearnInterpretationAdjustmentEstimate e{0, -0.2, 0.2, 0.1, 0, 0.1, 0.18, 0.5, 0.9};
    DevelopAdjustments a = AdjustmentEstimationService::developAdjustments(e);
    // A negative highlights estimate develops to 0, while shadows scale by 55, contrast by 100 and
    // tint by 70.
    EXPECT_EQ(a.highlights, 0);
    EXPECT_NEAR(a.shadows, 11, 1e-12);
    EXPECT_NEAR(a.contrast, 10, 1e-12);
    EXPECT_NEAR(a.tint, 7, 1e-12);
    // Saturation develops as a multiplier around 1 at 0.24 per unit: 1 + 0.18 × 0.24 = 1.0432.
    EXPECT_NEAR(a.saturation, 1.0432, 1e-12);
    // Everything the estimate does not say is the fixed rest of the edit.
    DevelopAdjustments expected = a;
    expected.exposureEV = 0;
    expected.temperatureOffsetK = 0;
    expected.tint = 0;
    expected.contrast = 0;
    expected.highlights = 0;
    expected.shadows = 0;
    expected.saturation = 1;
    // Comparing with the default after resetting the mapped fields shows sharpening and confidence
    // change nothing in the develop settings.
    EXPECT_EQ(expected, DevelopAdjustments());
    EXPECT_EQ(a.cropRect, DevelopCropRect::full());

    e.saturation = -0.18;
    EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(e).saturation, 0.9568, 1e-12);
}

TEST(AdjustmentEstimationServiceTest, SignedPercentAndSummary) {
    EXPECT_EQ(AdjustmentEstimationService::signedPercent(0), "+0%");
    // Rounding to whole percent keeps the sign, so a small negative value prints "-0%", and 0.125
    // rounds up to 13.
    EXPECT_EQ(AdjustmentEstimationService::signedPercent(-0.004), "-0%");
    EXPECT_EQ(AdjustmentEstimationService::signedPercent(0.125), "+13%");
    EXPECT_EQ(AdjustmentEstimationService::signedPercent(-0.35), "-35%");
    EXPECT_EQ(AdjustmentEstimationService::summary({}),
              "WB +0%, Tint +0%, Exposure +0%, Contrast +0%, Highlights +0%, Shadows +0%, Saturation +0%");
    const LearnInterpretationAdjustmentEstimate e{0.12, -0.05, 0.08, 0.01, 0.03, -0.01, 0.02, 0, 0.7};
    // WB reports temperature, and the order is fixed; sharpening and confidence are not listed.
    EXPECT_EQ(AdjustmentEstimationService::summary(e),
              "WB +3%, Tint -1%, Exposure +12%, Contrast +1%, Highlights -5%, Shadows +8%, Saturation +2%");
}
