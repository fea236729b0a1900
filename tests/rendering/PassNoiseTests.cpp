/*
 * Checks the noise pass against a double-precision re-derivation of it. The reference turns the
 * image into luma and two colour differences, runs five levels of an à trous wavelet with soft
 * thresholding, and turns the result back into clamped RGB. Results must match the reference
 * within 1e-4. Every thread count must reproduce the single-threaded result exactly. Further tests
 * cover how amounts map to strengths, a zero luminance amount, images one or two pixels thin, and
 * clamping of out-of-range RGB.
 */
#include "PassReference.h"

#include "rendering/kernels/DevelopNoisePass.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

using test::Pixel;

// The pass as four whole-image steps per level, in double precision.
struct YuvPlane {
    int width, height;
    std::vector<Pixel> pixels;
    // Row-major storage, the same layout differenceFromReference assumes for its expected vector.
    Pixel& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Mirrors about the edge pixel without repeating it: with n = 10, -3 maps to 3 and 12 maps to 6.
// Callers keep offsets at most n - 1, so one reflection always lands inside, and n of 0 or 1
// yields 0.
int reflect(int c, int n) {
    if (n <= 1)
        return 0;
    if (c < 0)
        return -c;
    if (c >= n)
        return 2 * (n - 1) - c;
    return c;
}

std::vector<Pixel> referenceNoise(const RgbaImage& image, double lumAmount, double colAmount) {
    const int w = image.width(), h = image.height();
    YuvPlane s{w, h, std::vector<Pixel>(static_cast<size_t>(w * h))};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Pixel p = test::pixelAt(image, x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = std::clamp(p[c], 0.0, 1.0);
            const double luma = test::luminance709(p);
            // The channels are luma, blue minus luma, red minus luma and alpha; the conversion at
            // the end recovers green from the 709 weights.
            s.at(x, y) = Pixel{luma, p[2] - luma, p[0] - luma, p[3]};
        }
    }
    auto strength = [](double amount, double exponent, double scale) {
        // Zero or negative amounts give no thresholding and amounts above 100 saturate, so 50 with
        // exponent 1.35 gives 0.5^1.35 × 0.015 ≈ 0.0059.
        return amount / 100 <= 0 ? 0.0 : std::pow(std::min(amount / 100, 1.0), exponent) * scale;
    };
    const double lumStrength = strength(lumAmount, 1.35, 0.015), colStrength = strength(colAmount, 1.2, 0.022);
    // Each level's threshold is the channel strength times this level's factor, largest at the
    // finest level.
    const double factors[5] = {0.8002, 0.2735, 0.1202, 0.0585, 0.0291};
    for (int level = 0; level < 5; ++level) {
        // Both start as copies of s, so every entry gets overwritten; next must stay apart from s
        // because the horizontal step still reads s for the detail.
        YuvPlane vertical = s, next = s;
        // Hole spacing doubles per level (1, 2, 4, 8, 16) but is capped at size - 1 so that
        // reflect stays in range; a one-pixel-high image gets 0, which makes all three taps the
        // pixel itself.
        const int vs = std::min(1 << level, h - 1), hs = std::min(1 << level, w - 1);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    vertical.at(x, y)[c] =
                        2 * s.at(x, y)[c] + s.at(x, reflect(y - vs, h))[c] + s.at(x, reflect(y + vs, h))[c];
                }
            }
        }
        // Alpha's threshold is 0, so its detail passes unshrunk and smooth + detail gives back the
        // input alpha.
        const double t[4] = {lumStrength * factors[level], colStrength * factors[level], colStrength * factors[level],
                             0};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // The 1-2-1 taps in each direction sum to 4 × 4 = 16, so a flat plane is its
                    // own smooth version and has zero detail.
                    const double smooth = (2 * vertical.at(x, y)[c] + vertical.at(reflect(x - hs, w), y)[c]
                                           + vertical.at(reflect(x + hs, w), y)[c])
                                          / 16;
                    const double detail = s.at(x, y)[c] - smooth;
                    // Soft thresholding: detail 0.03 with threshold 0.01 becomes 0.02, and any
                    // detail within ±threshold drops to 0.
                    next.at(x, y)[c] = smooth + (detail >= 0 ? 1 : -1) * std::max(std::abs(detail) - t[c], 0.0);
                }
            }
        }
        s = next;
    }
    std::vector<Pixel> out;
    for (const Pixel& p : s.pixels) {
        // r and b undo the colour differences, and g solves Y = 0.2126 r + 0.7152 g + 0.0722 b for
        // green before clamping.
        const double r = p[0] + p[2], b = p[0] + p[1], g = (p[0] - 0.2126 * r - 0.0722 * b) / 0.7152;
        out.push_back(Pixel{std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0), p[3]});
    }
    return out;
}

double differenceFromReference(const RgbaImage& result, const std::vector<Pixel>& expected) {
    return test::maxDifference(result,
                               [&](int x, int y) { return expected[static_cast<size_t>(y * result.width() + x)]; });
}

TEST(NoisePass, StrengthsFromAmounts) {
    const auto full = NoiseStrengths::fromAmounts(100, 100);
    EXPECT_FLOAT_EQ(full.luminance, 0.015f);
    EXPECT_FLOAT_EQ(full.color, 0.022f);
    // Amounts above 100 must give exactly the strengths of 100, and a negative colour amount must
    // give 0.
    const auto beyond = NoiseStrengths::fromAmounts(250, 180);
    EXPECT_EQ(beyond.luminance, full.luminance);
    EXPECT_EQ(beyond.color, full.color);
    const auto half = NoiseStrengths::fromAmounts(50, -10);
    EXPECT_NEAR(half.luminance, std::pow(0.5, 1.35) * 0.015, 1e-8);
    EXPECT_EQ(half.color, 0.0f);
}

TEST(NoisePass, MatchesTheWaveletFormulasIncludingMirroredBorders) {
    // 45 × 38 reaches the 16-pixel holes of the last level and mirrors at every border. 400 × 300
    // is split into bands of rows on several threads, each of which makes the levels' rows
    // beside it again; every thread count gives the very same picture.
    struct Case {
        double lum, col;
    };
    for (const auto& size : {std::pair{45, 38}, std::pair{400, 300}}) {
        // Values span -0.1…1.1, so the clamp on the way in is exercised.
        RgbaImagePtr image = test::makeNoiseImage(size.first, size.second, 5, -0.1, 1.1);
        for (const Case c : {Case{100, 100}, Case{40, 0}, Case{0, 70}, Case{300, 15}}) {
            const auto reference = referenceNoise(*image, c.lum, c.col);
            // The single-threaded result is the baseline that every thread count must equal bit
            // for bit.
            const auto alone = DevelopNoisePass().apply(image, c.lum, c.col, 1);
            for (const int threads : {1, 4}) {
                const auto result = DevelopNoisePass().apply(image, c.lum, c.col, threads);
                EXPECT_LT(differenceFromReference(*result, reference), 1e-4)
                    << size.first << " x " << size.second << " luminance " << c.lum << " colour " << c.col
                    << " threads " << threads;
                EXPECT_EQ(test::maxDifference(*result, [&](int x, int y) { return test::pixelAt(*alone, x, y); }), 0.0);
            }
        }
    }
}

TEST(NoisePass, ZeroLuminanceAmountKeepsLumaAndAlphaIsExact) {
    RgbaImagePtr image = test::makeNoiseImage(33, 17, 9);
    // A zero luminance amount means a zero luma threshold, so only colour detail shrinks; luma is
    // checked within 1e-5 rather than exactly.
    const auto result = DevelopNoisePass().apply(image, 0, 100);
    double worstLuma = 0;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 33; ++x) {
            worstLuma = std::max(worstLuma, std::abs(test::luminance709(test::pixelAt(*result, x, y))
                                                     - test::luminance709(test::pixelAt(*image, x, y))));
            // Alpha goes through with a zero threshold, so it must come back exactly equal.
            EXPECT_EQ(result->pixel(x, y)[3], image->pixel(x, y)[3]);
        }
    }
    EXPECT_LT(worstLuma, 1e-5);
}

TEST(NoisePass, ThinImagesCollapseOrShrinkTheOffsets) {
    // One pixel high: the vertical taps are the pixel itself. Two high: offset 1 at every level.
    // The same across.
    for (const auto& size : {std::pair{23, 1}, std::pair{1, 23}, std::pair{19, 2}, std::pair{2, 19}, std::pair{1, 1}}) {
        RgbaImagePtr image = test::makeNoiseImage(size.first, size.second, 13);
        const auto result = DevelopNoisePass().apply(image, 80, 80);
        EXPECT_LT(differenceFromReference(*result, referenceNoise(*image, 80, 80)), 1e-4)
            << size.first << " x " << size.second;
    }
}

TEST(NoisePass, ClampsRgbOnTheWayInAndOut) {
    // After clamping to (1, 0, 0.5) the image is flat, so every level's detail is zero and the
    // clamped colour comes back unchanged.
    RgbaImagePtr image = test::makeFlatImage(9, 9, Pixel{1.8, -0.3, 0.5, 1});
    const auto result = DevelopNoisePass().apply(image, 50, 50);
    const Pixel p = test::pixelAt(*result, 4, 4);
    EXPECT_NEAR(p[0], 1.0, 1e-5);
    EXPECT_NEAR(p[1], 0.0, 1e-5);
    EXPECT_NEAR(p[2], 0.5, 1e-5);
}

} // namespace
} // namespace tavrin
