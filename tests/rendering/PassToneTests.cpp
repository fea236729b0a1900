#include "PassReference.h"

#include "rendering/kernels/LowFrequencyMask.h"
#include "rendering/kernels/DevelopTonePass.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

using test::makeImage;
using test::Pixel;
namespace ref = test::reference;

double maskLuma(const Pixel& p) {
    return 0.2125 * p[0] + 0.7154 * p[1] + 0.0721 * p[2];
}

// The low-frequency image computed directly: 481-tap Gaussian (σ 80) across and down over the
// edge-extended luma.
std::vector<double> directMask(const RgbaImage& image) {
    const int w = image.width(), h = image.height(), radius = 240;
    std::vector<double> taps;
    double sum = 0;
    for (int d = -radius; d <= radius; ++d) {
        taps.push_back(std::exp(-(d * d) / (2.0 * 80 * 80)));
        sum += taps.back();
    }
    std::vector<double> luma(static_cast<size_t>(w * h)), across(luma.size()), result(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            luma[static_cast<size_t>(y * w + x)] = maskLuma(test::pixelAt(image, x, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int d = -radius; d <= radius; ++d)
                s += taps[static_cast<size_t>(d + radius)]
                     * luma[static_cast<size_t>(y * w + std::clamp(x + d, 0, w - 1))];
            across[static_cast<size_t>(y * w + x)] = s / sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int d = -radius; d <= radius; ++d)
                s += taps[static_cast<size_t>(d + radius)]
                     * across[static_cast<size_t>(std::clamp(y + d, 0, h - 1) * w + x)];
            result[static_cast<size_t>(y * w + x)] = s / sum;
        }
    return result;
}

TEST(ToneMask, FastBlurStaysWithinOnePercentOfTheDirectGaussian) {
    // Hard cases for a cell-based blur: a bright first column (the edge extension repeats it),
    // a fine checkerboard, a step, and noise; sizes that are not multiples of the cell size.
    const std::vector<std::shared_ptr<RgbaImage>> images = {
        makeImage(203, 117,
                  [](int x, int) {
                      return x == 0 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 1};
                  }),
        makeImage(157, 181,
                  [](int x, int y) {
                      return ((x / 3 + y / 3) % 2) ? Pixel{1, 0.9, 1, 1} : Pixel{0, 0.1, 0, 1};
                  }),
        makeImage(333, 77,
                  [](int x, int y) {
                      return x + y > 200 ? Pixel{0.9, 0.8, 0.2, 1} : Pixel{0.05, 0.1, 0.3, 1};
                  }),
        test::makeNoiseImage(97, 211, 21),
    };
    for (const auto& image : images) {
        const auto mask = DevelopTonePass::lowFrequencyImage(*image, 3);
        const std::vector<double> expected = directMask(*image);
        const int w = image->width();
        const double error = test::maxDifference(*mask, [&](int x, int y) {
            const double v = expected[static_cast<size_t>(y * w + x)];
            return Pixel{v, v, v, 1};
        });
        EXPECT_LT(error, 0.01) << w << " x " << image->height();
    }
}

TEST(ToneMask, FlatImageKeepsItsValueUpToTheBorder) {
    // Pictures one pixel tall or wide have one row (column) that is both first and last.
    for (const auto& [width, height] : {std::pair{45, 30}, std::pair{1, 1}, std::pair{300, 1}, std::pair{1, 300}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto mask =
            DevelopTonePass::lowFrequencyImage(*test::makeFlatImage(width, height, Pixel{0.7, 0.7, 0.7, 1}));
        EXPECT_LT(test::maxDifference(*mask, [](int, int) { return Pixel{0.7, 0.7, 0.7, 1}; }), 1e-5);
    }
}

// Compares the pass with the formulas, given the pass's own low-frequency image.
double toneError(const RgbaImagePtr& image, double highlights, double shadows) {
    const auto mask = DevelopTonePass::lowFrequencyImage(*image);
    const auto result = DevelopTonePass().apply(image, highlights, shadows, 2);
    return test::maxDifference(*result, [&](int x, int y) {
        return ref::tone(test::pixelAt(*image, x, y), mask->pixel(x, y)[0], highlights, shadows);
    });
}

TEST(TonePass, MatchesTheOverlayFormulas) {
    // Varied surroundings: a dark and a light half with noise, so both weights occur.
    auto image = makeImage(240, 90, [](int x, int y) {
        const double base = x < 120 ? 0.08 : 0.75;
        const double wobble = 0.05 * std::sin(x * 0.9 + y * 0.4);
        return Pixel{base + wobble, base * 0.9 - wobble, base * 0.7 + 0.1, 0.8};
    });
    // 100: four full iterations; 50: one; 25: one at a quarter of the weight; 75: 1, 1, 0.25.
    struct Case {
        double highlights, shadows;
    };
    for (const Case c :
         {Case{0, 100}, Case{0, 50}, Case{0, 25}, Case{-75, 0}, Case{100, -100}, Case{-30, 60}, Case{250, -400}}) {
        EXPECT_LT(toneError(image, c.highlights, c.shadows), 1e-4)
            << "highlights " << c.highlights << " shadows " << c.shadows;
    }
}

TEST(TonePass, StrengthDeterminesIterationsAndWeight) {
    // Shadows in dark surroundings (mask lightness 0 → full shadow weight): the lightness moves
    // by one overlay per unit of opacity², a quarter-weight step for shadows 25.
    const double grey = 0.002;
    auto lightnessAfter = [&](double shadows) {
        return ref::toLab(ref::tone(Pixel{grey, grey, grey, 1}, 0.0, 0, shadows)).l;
    };
    auto lightnessBy = [&](int iterations, double weight) {
        double l = ref::toLab(Pixel{grey, grey, grey, 1}).l / 100;
        for (int i = 0; i < iterations; ++i) {
            const double lb = 1.0; // the inverted black mask, mirrored by the positive opacity
            const double blend = l > 0.5 ? 1 - (1 - 2 * (l - 0.5)) * (1 - lb) : 2 * l * lb;
            l = std::clamp(l * (1 - weight) + blend * weight, 0.0, 1.0);
        }
        return l * 100;
    };
    EXPECT_NEAR(lightnessAfter(100), lightnessBy(4, 1), 1e-4);
    EXPECT_NEAR(lightnessAfter(50), lightnessBy(1, 1), 1e-4);
    EXPECT_NEAR(lightnessAfter(25), lightnessBy(1, 0.25), 1e-4);
    EXPECT_GT(std::abs(lightnessBy(4, 1) - lightnessBy(3, 1)), 1.0);
    // And the pass agrees on a flat dark image, whose mask is the image itself.
    auto dark = test::makeFlatImage(20, 20, Pixel{grey, grey, grey, 1});
    for (const double shadows : {25.0, 50.0, 100.0}) {
        const auto result = DevelopTonePass().apply(dark, 0, shadows);
        EXPECT_NEAR(ref::toLab(test::pixelAt(*result, 10, 10)).l,
                    ref::toLab(ref::tone(Pixel{grey, grey, grey, 1}, grey, 0, shadows)).l, 1e-3);
    }
    EXPECT_GT(ref::toLab(test::pixelAt(*DevelopTonePass().apply(dark, 0, 100), 0, 0)).l,
              ref::toLab(test::pixelAt(*DevelopTonePass().apply(dark, 0, 25), 0, 0)).l);
}

// Linear grey whose L* is the given lightness.
double toneGreyOfLightness(double lightness) {
    const double f = (lightness + 16) / 116;
    return f * f * f;
}

TEST(TonePass, MidGreySurroundingsChangeNeitherOverlay) {
    const double g = toneGreyOfLightness(50);
    auto image = test::makeFlatImage(30, 20, Pixel{g, g, g, 1});
    const auto result = DevelopTonePass().apply(image, 100, -100);
    EXPECT_LT(test::maxDifference(*result, [&](int, int) { return Pixel{g, g, g, 1}; }), 1e-4);
}

TEST(TonePass, NeutralValuesGiveACopyAndExtremesStayFinite) {
    RgbaImagePtr image = makeImage(12, 9, [](int x, int y) {
        return x == 0 ? Pixel{0, 0, 0, 1} : (y == 0 ? Pixel{1, 1, 1, 0.5} : Pixel{0.3, 0.5, 0.2, 1});
    });
    const auto copy = DevelopTonePass().apply(image, 0, 0);
    EXPECT_NE(copy.get(), image.get());
    EXPECT_LT(test::maxDifference(*copy, [&](int x, int y) { return test::pixelAt(*image, x, y); }), 0.0 + 1e-12);

    // Black and white pixels use 1/ε for the infinite reference factor: results stay in range.
    const auto result = DevelopTonePass().apply(image, -100, 100);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = result->pixel(x, y)[c];
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << x << "," << y;
            }
            EXPECT_EQ(result->pixel(x, y)[3], image->pixel(x, y)[3]);
        }
    }
}

} // namespace
} // namespace tavrin
