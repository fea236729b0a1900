#include "PassReference.h"

#include "rendering/kernels/ContrastCurve.h"
#include "rendering/kernels/DevelopColorPass.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Point = ContrastCurve::Point;
using test::makeImage;
using test::Pixel;

float sampleAt(const std::vector<float>& samples, double x) {
    return samples[static_cast<size_t>(std::lround(x * 65535))];
}

TEST(ContrastCurve, ZeroContrastIsTheIdentity) {
    for (const double mean : {0.0, 0.3, 0.5, 1.0}) {
        const ContrastCurve curve = ContrastCurve::build(mean, 0);
        ASSERT_EQ(curve.samples.size(), 65536u);
        for (size_t i = 0; i < curve.samples.size(); i += 97) {
            EXPECT_NEAR(curve.samples[i], i / 65535.0, 1e-5) << "mean " << mean << " sample " << i;
        }
    }
}

TEST(ContrastCurve, StrongContrastPivotsAroundTheMean) {
    const ContrastCurve steep = ContrastCurve::build(0.5, 100);
    const ContrastCurve flat = ContrastCurve::build(0.5, -100);
    EXPECT_NEAR(sampleAt(steep.samples, 0.5), 0.5, 1e-4);
    EXPECT_NEAR(sampleAt(flat.samples, 0.5), 0.5, 1e-4);
    EXPECT_LT(sampleAt(steep.samples, 0.3), 0.3);
    EXPECT_GT(sampleAt(steep.samples, 0.7), 0.7);
    EXPECT_GT(sampleAt(flat.samples, 0.3), 0.3);
    EXPECT_LT(sampleAt(flat.samples, 0.7), 0.7);
    EXPECT_EQ(steep.samples.front(), 0.0f);
    EXPECT_EQ(steep.samples.back(), 1.0f);
    // Beyond ±100 acts as ±100.
    EXPECT_EQ(ContrastCurve::build(0.5, 400).samples, steep.samples);
    EXPECT_EQ(ContrastCurve::build(0.5, -250).samples, flat.samples);
}

TEST(ContrastCurve, SmoothedPolylineOfTheStrongCurveHas999Points) {
    const std::vector<Point> controls = {{0, 0}, {0.4, 0}, {0.6, 1}, {1, 1}};
    const auto polyline = ContrastCurve::smoothed(controls);
    EXPECT_EQ(polyline.size(), 999u);
    EXPECT_EQ(polyline.front(), (Point{0, 0}));
    EXPECT_EQ(polyline.back(), (Point{1, 1}));
    // The joint of the two segments is the midpoint of the two inner control points.
    EXPECT_NE(std::find(polyline.begin(), polyline.end(), Point{0.5, 0.5}), polyline.end());
    // On the first segment: B(t) = 2t(1 - t) P1 + t^2 M.
    const double t = 1.0 / 499;
    EXPECT_NEAR(polyline[1].x, 2 * t * (1 - t) * 0.4 + t * t * 0.5, 1e-12);
    EXPECT_NEAR(polyline[1].y, t * t * 0.5, 1e-12);
}

TEST(ContrastCurve, RepeatedControlPointsOfBlackAndWhiteImagesStillBuild) {
    // Mean 0 puts P1 on P0, mean 1 puts P2 on P3.
    for (const double mean : {0.0, 1.0}) {
        const ContrastCurve curve = ContrastCurve::build(mean, 80);
        ASSERT_EQ(curve.samples.size(), 65536u);
        EXPECT_NEAR(curve.samples.front(), 0, 1e-6);
        EXPECT_NEAR(curve.samples.back(), 1, 1e-6);
        EXPECT_TRUE(std::is_sorted(curve.samples.begin(), curve.samples.end()));
    }
}

TEST(ContrastCurve, SamplingAndDeduplicationEdges) {
    EXPECT_EQ(ContrastCurve::sampled({}), std::vector<float>(65536, 0.0f));
    EXPECT_EQ(ContrastCurve::sampled({{0.2, 0.7}}), std::vector<float>(65536, 0.0f));
    // Two points give no spline segment: every sample is the last point's y.
    EXPECT_TRUE(ContrastCurve::smoothed({{0.25, 0.0}, {0.75, 1.0}}).empty());
    EXPECT_EQ(ContrastCurve::sampled({{0.25, 0.0}, {0.75, 0.6}}), std::vector<float>(65536, 0.6f));
    EXPECT_EQ(ContrastCurve::smoothed({{0.3, 0.6}}), (std::vector<Point>{{0.3, 0.6}}));

    EXPECT_TRUE(ContrastCurve::deduplicated({}).empty());
    const auto kept =
        ContrastCurve::deduplicated({{0, 0}, {0.0000005, 0.0000009}, {0.000002, 0}, {0.0000025, 0.0000001}});
    EXPECT_EQ(kept, (std::vector<Point>{{0, 0}, {0.000002, 0}}));
}

Pixel referenceColor(const Pixel& p, const std::vector<float>& curve, double saturation) {
    Pixel rgb{std::clamp(p[0], 0.0, 1.0), std::clamp(p[1], 0.0, 1.0), std::clamp(p[2], 0.0, 1.0), p[3]};
    const double luma = test::luminance709(rgb);
    const auto index = std::min<long>(std::lround(std::clamp(luma, 0.0, 1.0) * 65535), 65535);
    const double scale = luma > 0.000001 ? curve[static_cast<size_t>(index)] / luma : 0;
    for (int c = 0; c < 3; ++c) {
        rgb[c] *= scale;
    }
    const double luma2 = test::luminance709(rgb);
    for (int c = 0; c < 3; ++c) {
        rgb[c] = std::clamp(luma2 + (rgb[c] - luma2) * saturation, 0.0, 1.0);
    }
    return rgb;
}

TEST(ColorPass, MatchesTheFormulaWithTheImagesOwnMean) {
    RgbaImagePtr image = test::makeNoiseImage(41, 29, 11, -0.05, 1.1);
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 41; ++x) {
            for (int c = 0; c < 3; ++c) {
                sums[c] += image->pixel(x, y)[c];
            }
        }
    }
    const double mean = std::clamp((0.2126 * sums[0] + 0.7152 * sums[1] + 0.0722 * sums[2]) / (41 * 29), 0.0, 1.0);
    EXPECT_NEAR(DevelopColorPass::meanLuminance(*image), mean, 1e-6);

    struct Case {
        double contrast, saturation;
    };
    for (const Case c : {Case{0, 1.5}, Case{0, 0.5}, Case{60, 1}, Case{-100, 1.2}, Case{100, 0.7}}) {
        const auto curve = ContrastCurve::build(mean, c.contrast).samples;
        const auto result = DevelopColorPass().apply(image, c.contrast, c.saturation, 2);
        const double error = test::maxDifference(
            *result, [&](int x, int y) { return referenceColor(test::pixelAt(*image, x, y), curve, c.saturation); });
        EXPECT_LT(error, 1e-4) << "contrast " << c.contrast << " saturation " << c.saturation;
    }
}

TEST(ColorPass, SaturationAloneKeepsLuminanceAndDarkPixelsGoBlack) {
    RgbaImagePtr image = makeImage(4, 1, [](int x, int) {
        switch (x) {
        case 0:
            return Pixel{0.8, 0.2, 0.1, 1};
        case 1:
            return Pixel{0.000001, 0.0000005, 0.000001, 0.25};
        case 2:
            return Pixel{0, 0, 0, 0.5};
        default:
            return Pixel{0.1, 0.5, 0.9, 1};
        }
    });
    const auto half = DevelopColorPass().apply(image, 0, 0.5);
    const Pixel before = test::pixelAt(*image, 0, 0);
    const Pixel after = test::pixelAt(*half, 0, 0);
    EXPECT_NEAR(test::luminance709(after), test::luminance709(before), 1.0 / 65535 + 1e-6);
    // Halfway to its own luminance.
    const double luma = test::luminance709(before);
    EXPECT_NEAR(after[0], luma + (0.8 - luma) * 0.5, 1e-4);
    // Luminance at or below 0.000001 maps to black whatever the curve and saturation.
    for (const auto& result : {half, DevelopColorPass().apply(image, 100, 1.5)}) {
        EXPECT_EQ(test::pixelAt(*result, 1, 0), (Pixel{0, 0, 0, 0.25}));
        EXPECT_EQ(test::pixelAt(*result, 2, 0), (Pixel{0, 0, 0, 0.5}));
    }
}

} // namespace
} // namespace tavrin
