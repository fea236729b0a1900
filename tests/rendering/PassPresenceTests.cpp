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
    const double clarityDetail = (l0 - surround) * clarityAmount * (1 + 2 * clarityMask);
    const double clarifiedLum = std::clamp(l0 + clarityDetail, 0.0, 1.0);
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
    const double boost = textureAmount * (2 + 2.5 * textureMask);
    for (int c = 0; c < 3; ++c) {
        const double detail = clarified[c] - average[c] / std::max(neighbourTotal, 0.0001);
        textured[c] = std::clamp(clarified[c] + detail * boost, 0.0, 1.0);
    }
    const double target = std::clamp(lum(textured) + clarityDetail, 0.0, 1.0);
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
