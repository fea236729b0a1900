#include "PassReference.h"

#include "rendering/DefaultLook.h"
#include "rendering/kernels/LabColor.h"
#include "rendering/kernels/DevelopExposurePass.h"
#include "rendering/kernels/DevelopLevelsPass.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeImage;
using test::Pixel;
namespace ref = test::reference;

// The exposure of a picture handed to the chain: 2^EV on the look's straight part, what it pushes
// above white rolled off below 1 in order, alpha untouched.
TEST(ExposurePass, ExposesThroughTheLooksCurve) {
    RgbaImagePtr image = makeImage(5, 2, [](int x, int y) { return Pixel{0.1 * x, 0.2, 0.9, 0.3 + 0.1 * y}; });
    for (const double ev : {1.0, -1.0, 3.0}) {
        SCOPED_TRACE(ev);
        const auto result = DevelopExposurePass().apply(image, DefaultLook(0, ev).curve());
        const double exposed = 0.2 * std::exp2(ev);
        if (exposed <= DefaultLook::kShoulderStart) {
            EXPECT_NEAR(result->pixel(1, 0)[1], exposed, 1e-6);
        } else {
            EXPECT_GT(result->pixel(1, 0)[1], DefaultLook::kShoulderStart);
        }
        for (int x = 1; x < 5; ++x) {
            EXPECT_GT(result->pixel(x, 0)[0], result->pixel(x - 1, 0)[0]);
            EXPECT_LT(result->pixel(x, 0)[0], 1.0f);
        }
        EXPECT_FLOAT_EQ(result->pixel(2, 1)[3], 0.4f);
    }
    EXPECT_EQ(DevelopExposurePass().apply(image, DefaultLook(0, 0).curve()), image);
}

TEST(LabConversion, MatchesTheFormulasAndRoundTrips) {
    for (double r = 0; r <= 1.0; r += 0.125) {
        for (double g = 0; g <= 1.0; g += 0.25) {
            for (double b : {0.0, 0.003, 0.4, 1.0}) {
                float l, a, bb;
                lab::fromRgb(float(r), float(g), float(b), l, a, bb);
                const ref::Lab expected = ref::toLab(Pixel{r, g, b, 1});
                EXPECT_NEAR(l, expected.l, 1e-3);
                EXPECT_NEAR(a, expected.a, 1e-3);
                EXPECT_NEAR(bb, expected.b, 1e-3);
                float rr, gg, rb;
                lab::toRgb(l, a, bb, rr, gg, rb);
                EXPECT_NEAR(rr, r, 1e-4);
                EXPECT_NEAR(gg, g, 1e-4);
                EXPECT_NEAR(rb, b, 1e-4);
            }
        }
    }
    // Values outside 0…1 are clamped before the conversion.
    float l, a, b;
    lab::fromRgb(2.0f, 1.5f, 3.0f, l, a, b);
    EXPECT_NEAR(l, 100.0f, 1e-3);
}

Pixel referenceLevels(const Pixel& p, double blacks, double whites) {
    const double blackPoint = std::clamp(blacks, 0.0, 100.0);
    const double whitePoint = std::clamp(100 - whites, 0.0, 100.0);
    const ref::Lab lab = ref::toLab(p);
    const double range = std::max(whitePoint - blackPoint, 0.0001);
    const double lOut = lab.l <= blackPoint ? 0 : 100 * ((lab.l - blackPoint) / range);
    const double d = lab.l > 0.01 ? lab.l : 0.01;
    return ref::fromLab(ref::Lab{lOut, lab.a * lOut / d, lab.b * lOut / d}, p[3]);
}

TEST(LevelsPass, MatchesTheFormulaOverColoursAndSettings) {
    RgbaImagePtr image = test::makeNoiseImage(37, 23, 7, -0.1, 1.2);
    struct Case {
        double blacks, whites;
    };
    for (const Case c : {Case{10, 0}, Case{0, 20}, Case{35, 40}, Case{90, 0}, Case{0, 100}, Case{-5, 130}}) {
        const auto result = DevelopLevelsPass().apply(image, c.blacks, c.whites);
        const double error = test::maxDifference(
            *result, [&](int x, int y) { return referenceLevels(test::pixelAt(*image, x, y), c.blacks, c.whites); });
        EXPECT_LT(error, 1e-4) << "blacks " << c.blacks << " whites " << c.whites;
    }
}

// Linear grey whose L* is the given lightness.
double greyOfLightness(double lightness) {
    const double f = (lightness + 16) / 116;
    return f * f * f > 0.0088564516 ? f * f * f : (f - 0.13793103) / 7.787037;
}

TEST(LevelsPass, BlackAndWhitePointEdges) {
    auto greyImage = [](std::initializer_list<double> lightnesses) {
        std::vector<double> values(lightnesses);
        return makeImage(static_cast<int>(values.size()), 1, [values](int x, int) {
            const double v = greyOfLightness(values[static_cast<size_t>(x)]);
            return Pixel{v, v, v, 1};
        });
    };
    auto lightnessAt = [](const RgbaImage& image, int x) { return ref::toLab(test::pixelAt(image, x, 0)).l; };

    // Blacks 10: lightness 10 and below turns black.
    const auto blacks = DevelopLevelsPass().apply(greyImage({5, 9.9, 10.5, 60}), 10, 0);
    EXPECT_NEAR(lightnessAt(*blacks, 0), 0, 1e-3);
    EXPECT_NEAR(lightnessAt(*blacks, 1), 0, 1e-3);
    EXPECT_GT(lightnessAt(*blacks, 2), 0.1);

    // Whites 20: lightness 80 becomes 100, lighter clips to white.
    const auto whites = DevelopLevelsPass().apply(greyImage({40, 80, 90}), 0, 20);
    EXPECT_NEAR(lightnessAt(*whites, 0), 50, 0.01);
    EXPECT_NEAR(lightnessAt(*whites, 1), 100, 0.01);
    EXPECT_EQ(test::pixelAt(*whites, 2, 0), (Pixel{1, 1, 1, 1}));

    // Blacks 60 with whites 50: a hard threshold at lightness 60.
    const auto threshold = DevelopLevelsPass().apply(greyImage({59.9, 60.1, 61, 95}), 60, 50);
    EXPECT_EQ(test::pixelAt(*threshold, 0, 0), (Pixel{0, 0, 0, 1}));
    for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(test::pixelAt(*threshold, x, 0), (Pixel{1, 1, 1, 1})) << x;
    }
}

TEST(LevelsPass, DarkPixelsKeepFiniteChromaAndInputAboveOneIsClamped) {
    // A nearly black coloured pixel (L* below 0.01) has its chroma divided by 0.01.
    RgbaImagePtr image = makeImage(2, 1, [](int x, int) {
        return x == 0 ? Pixel{0.0004, 0, 0, 1} : Pixel{3.0, 3.0, 3.0, 0.5};
    });
    ASSERT_LT(ref::toLab(test::pixelAt(*image, 0, 0)).l, 0.5);
    const auto result = DevelopLevelsPass().apply(image, 0, 10);
    const double error =
        test::maxDifference(*result, [&](int x, int y) { return referenceLevels(test::pixelAt(*image, x, y), 0, 10); });
    EXPECT_LT(error, 1e-4);
    EXPECT_EQ(test::pixelAt(*result, 1, 0), (Pixel{1, 1, 1, 0.5}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isfinite(result->pixel(0, 0)[c]));
    }
}

TEST(LevelsPass, RendersInPlaceIntoTheCallersBuffer) {
    auto image = test::makeNoiseImage(19, 11, 3);
    auto copy = test::makeNoiseImage(19, 11, 3);
    DevelopLevelsPass::render(image->view(), image->view(), LevelsParameters::fromAdjustments(20, 30), 2);
    const double error =
        test::maxDifference(*image, [&](int x, int y) { return referenceLevels(test::pixelAt(*copy, x, y), 20, 30); });
    EXPECT_LT(error, 1e-4);
}

} // namespace
} // namespace tavrin
