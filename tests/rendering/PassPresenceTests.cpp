#include "PassReference.h"

#include "rendering/kernels/DevelopPresencePass.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeImage;
using test::Pixel;
namespace ref = test::reference;

double weight(double d2, double r) {
    return std::exp(-d2 / (2 * std::max(r * r / 6.25, 0.0001)));
}

// The kernel as written: the 197-sample disc and the eight neighbours read directly.
Pixel referencePresence(const RgbaImage& image, int x, int y, double texture, double clarity) {
    const double textureAmount = texture / 100 * 5, clarityAmount = clarity / 100 * 1.25;
    auto lum = [](const Pixel& p) { return test::luminance709(p); };
    double surround = 0, total = 0;
    int samples = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            if (dx * dx + dy * dy > 64)
                continue;
            const double w = weight(dx * dx + dy * dy, 8);
            surround += w * lum(ref::clampedPixel(image, x + dx, y + dy));
            total += w;
            ++samples;
        }
    EXPECT_EQ(samples, 197);
    surround /= std::max(total, 0.0001);
    const Pixel p = test::pixelAt(image, x, y);
    const double l0 = lum(p);
    const double clarityMask = std::clamp(1 - std::abs(l0 - 0.5) * 1.2, 0.0, 1.0);
    // Negative strengths s become s / (1 - s / limit). Negative clarity pulls toward the surround
    // once, by its two additions' softened total (limit 1); texture pulls at most half-way toward
    // the neighbours' average, and when both soften, only the detail clarity has left.
    const auto softened = [](double v, double limit) { return v < 0 ? v / (1 - v / limit) : v; };
    const double clarityStrength = clarityAmount * (1 + 2 * clarityMask);
    const bool softening = clarityStrength < 0;
    const double pull = softening ? -softened(2 * clarityStrength, 1) : 0;
    const double firstDetail = softening ? (surround - l0) * pull : (l0 - surround) * clarityStrength;
    const double secondDetail = softening ? 0 : (l0 - surround) * clarityStrength;
    const double clarifiedLum = std::clamp(l0 + firstDetail, 0.0, 1.0);
    Pixel clarified = p, average{0, 0, 0, 0}, textured = p;
    for (int c = 0; c < 3; ++c)
        clarified[c] = std::clamp(p[c] * clarifiedLum / std::max(l0, 0.01), 0.0, 1.0);
    double neighbourTotal = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const double w = weight(dx * dx + dy * dy, 1);
            const Pixel n = ref::clampedPixel(image, x + dx, y + dy);
            for (int c = 0; c < 3; ++c)
                average[c] += w * n[c];
            neighbourTotal += w;
        }
    const double textureMask = std::clamp(1 - std::abs(lum(clarified) - 0.5) * 2, 0.0, 1.0);
    const double boost = softened(textureAmount * (2 + 2.5 * textureMask), 0.5);
    for (int c = 0; c < 3; ++c) {
        const double mean = average[c] / std::max(neighbourTotal, 0.0001);
        const double detail = softening && boost < 0 ? (p[c] - mean) * (1 - pull) : clarified[c] - mean;
        textured[c] = std::clamp(clarified[c] + detail * boost, 0.0, 1.0);
    }
    const double target = std::clamp(lum(textured) + secondDetail, 0.0, 1.0);
    Pixel out = p;
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(textured[c] * target / std::max(lum(textured), 0.01), 0.0, 1.0);
    return out;
}

TEST(PresencePass, MatchesTheKernelFormulas) {
    // Structure at several scales, bright and dark areas, values outside 0…1, and a width and
    // height below the disc's 17 pixels in one case so that every read is clamped.
    auto card = [](int w, int h) {
        return makeImage(w, h, [](int x, int y) {
            const double ring = 0.5 + 0.45 * std::sin(std::hypot(x - 11, y - 7) * 0.8);
            const double fine = ((x + y) % 2) * 0.06;
            if (x == 2 && y == 3)
                return Pixel{1.4, 1.2, 1.1, 0.6};
            return Pixel{ring + fine, ring * 0.8, 0.9 - ring * 0.7 + fine, 1};
        });
    };
    struct Case {
        double texture, clarity;
    };
    for (const auto& size : {std::pair{41, 33}, std::pair{9, 6}}) {
        const auto image = card(size.first, size.second);
        for (const Case c : {Case{100, 0}, Case{0, -100}, Case{-60, 80}, Case{35, 100}, Case{-100, -40}}) {
            const auto result = DevelopPresencePass().apply(image, c.texture, c.clarity, 3);
            EXPECT_LT(test::maxDifference(
                          *result, [&](int x, int y) { return referencePresence(*image, x, y, c.texture, c.clarity); }),
                      1e-4)
                << size.first << " x " << size.second << " texture " << c.texture << " clarity " << c.clarity;
        }
    }
}

// Fine detail (a one-pixel checkerboard over a ramp, with some noise) before and after: negative
// texture and clarity take detail away, more the further they go, and never invert it into a maze
// or an emboss; positive values add detail as before.
TEST(PresencePass, NegativeValuesSoftenDetailWithoutInvertingIt) {
    const auto before = makeImage(64, 48, [](int x, int y) {
        const double base = 0.25 + 0.5 * x / 63.0;
        const double checker = ((x + y) % 2 ? 0.06 : -0.06);
        const double noise = 0.02 * std::sin(x * 12.9898 + y * 78.233);
        return Pixel{base + checker + noise, base * 0.9 + checker, base * 0.8 + checker - noise, 1};
    });
    // Detail: how far each pixel lies from the mean of its 3 × 3 neighbourhood, and on which
    // side; inverted detail lies on the other side.
    const auto detailOf = [](const RgbaImage& image, int x, int y) {
        double mean = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                mean += test::luminance709(ref::clampedPixel(image, x + dx, y + dy));
        return test::luminance709(test::pixelAt(image, x, y)) - mean / 9;
    };
    const auto energy = [&](const RgbaImage& image) {
        double sum = 0;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                sum += std::pow(detailOf(image, x, y), 2);
        return sum;
    };
    const double original = energy(*before);
    struct Case {
        const char* name;
        double texture, clarity;
    };
    for (const Case& c : {Case{"texture", 1, 0}, Case{"clarity", 0, 1}, Case{"both", 1, 1}}) {
        SCOPED_TRACE(c.name);
        double previous = original;
        for (const double value : {-12.0, -40.0, -100.0}) {
            const auto after = DevelopPresencePass().apply(before, c.texture * value, c.clarity * value, 2);
            const double softer = energy(*after);
            EXPECT_LT(softer, previous) << value;
            previous = softer;
            int inverted = 0;
            for (int y = 2; y < 46; ++y)
                for (int x = 2; x < 62; ++x)
                    inverted += detailOf(*after, x, y) * detailOf(*before, x, y) < -1e-6 ? 1 : 0;
            EXPECT_EQ(inverted, 0) << value;
        }
        EXPECT_LT(previous, original * 0.25);
        EXPECT_GT(energy(*DevelopPresencePass().apply(before, c.texture * 40, c.clarity * 40, 2)), original);
    }
}

TEST(PresencePass, ParametersAndNeutralValues) {
    const auto strong = PresenceParameters::fromAdjustments(100, -100, 4, 3);
    EXPECT_FLOAT_EQ(strong.textureAmount, 5.0f);
    EXPECT_FLOAT_EQ(strong.clarityAmount, -1.25f);
    RgbaImagePtr image = test::makeNoiseImage(5, 5, 4);
    EXPECT_EQ(DevelopPresencePass().apply(image, 0, 0).get(), image.get());
}

TEST(PresencePass, FlatAreasStayAndDarkPixelsAreDividedByOneHundredth) {
    const auto flat = test::makeFlatImage(20, 20, Pixel{0.3, 0.5, 0.7, 0.5});
    const auto unchanged = DevelopPresencePass().apply(flat, 100, 100);
    EXPECT_LT(test::maxDifference(*unchanged, [](int, int) { return Pixel{0.3, 0.5, 0.7, 0.5}; }), 1e-5);

    // Luminance 0.004 with clarity 0: divided by 0.01, not by itself, so it darkens.
    const auto dark = test::makeFlatImage(6, 6, Pixel{0.004, 0.004, 0.004, 1});
    const auto darker = DevelopPresencePass().apply(dark, 1, 0);
    EXPECT_NEAR(darker->pixel(3, 3)[0], referencePresence(*dark, 3, 3, 1, 0)[0], 1e-7);
    EXPECT_LT(darker->pixel(3, 3)[0], 0.004 * 0.5);
    // Above 1 is brought down to luminance 1.
    const auto bright = test::makeFlatImage(6, 6, Pixel{1.5, 1.5, 1.5, 1});
    EXPECT_NEAR(DevelopPresencePass().apply(bright, 0, 30)->pixel(0, 0)[1], 1.0, 1e-6);
}

} // namespace
} // namespace tavrin
