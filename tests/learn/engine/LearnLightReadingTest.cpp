#include "learn/engine/LearnLightReading.h"

#include "fixtures/ImageFixtures.h"
#include "rendering/kernels/SrgbCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

// An original whose render at a setting scales its light per channel as a camera's white
// balance does, by the mireds the kelvins move and not in proportion to them, with a tint that
// moves green against red and blue, and exposes it; `cast` is what a render's own way of reducing
// the picture adds to every place.
class SyntheticOriginal {
public:
    SyntheticOriginal() : shot_(LearnImageAnalysis::samplePixels(fx::makeSmoothTexture(96, 64), std::nullopt, 96)) {
        // Darker, so that most of it lies on the straight part of the look.
        for (std::size_t i = 0; i < shot_.bytes.size(); ++i) {
            if (i % 4 != 3) {
                shot_.bytes[i] = byteOf(0.4 * fx::linearLight(shot_.bytes[i]) + 0.02);
            }
        }
    }

    LearnPixelSample render(const LearnLightSetting& s, std::array<double, 3> cast = {1, 1, 1}) const {
        const double mireds = 1e6 / 5000 - 1e6 / (5000 + s.temperatureOffsetK);
        const double exposure = std::exp2(s.exposureEV);
        const std::array<double, 3> gains{std::exp2(mireds / 120 + s.tint / 90) * exposure * cast[0],
                                          std::exp2(-s.tint / 70) * exposure * cast[1],
                                          std::exp2(-mireds / 80 + s.tint / 90) * exposure * cast[2]};
        LearnPixelSample made = shot_;
        for (std::size_t i = 0; i < made.bytes.size(); ++i) {
            if (i % 4 != 3) {
                made.bytes[i] = byteOf(fx::linearLight(shot_.bytes[i]) * gains[i % 4]);
            }
        }
        return made;
    }

private:
    static std::uint8_t byteOf(double linear) {
        return static_cast<std::uint8_t>(std::lround(srgbFromLinear(std::clamp(linear, 0.0, 1.0)) * 255));
    }

    LearnPixelSample shot_;
};

void expectSetting(const std::optional<LearnLightSetting>& read, const LearnLightSetting& edit) {
    ASSERT_TRUE(read.has_value());
    // Within the steps of 8-bit places.
    EXPECT_NEAR(read->temperatureOffsetK, edit.temperatureOffsetK, 15 + 0.03 * std::abs(edit.temperatureOffsetK));
    EXPECT_NEAR(read->tint, edit.tint, 0.3 + 0.05 * std::abs(edit.tint));
    EXPECT_NEAR(read->exposureEV, edit.exposureEV, 0.02);
}

} // namespace

TEST(LearnLightReadingTest, ReadsTheSettingAnEditWasRenderedAt) {
    const SyntheticOriginal original;
    for (const LearnLightSetting& edit :
         {LearnLightSetting{400, 0, 0}, LearnLightSetting{-400, 0, 0.5}, LearnLightSetting{0, 10, 0},
          LearnLightSetting{250, -8, -0.4}, LearnLightSetting{-900, 20, 0.3}, LearnLightSetting{0, 0, 0}}) {
        int renders = 0;
        const std::optional<LearnLightSetting> read = LearnLightReading::read(
            [&](const LearnLightSetting& s, LearnRenderDetail detail) -> std::optional<LearnPixelSample> {
                if (detail == LearnRenderDetail::finest) {
                    return std::nullopt; // the quick renders are the finest
                }
                ++renders;
                return original.render(s);
            },
            original.render(edit));
        SCOPED_TRACE(testing::Message() << edit.temperatureOffsetK << " K, " << edit.tint << " tint, "
                                        << edit.exposureEV << " EV");
        expectSetting(read, edit);
        EXPECT_LE(renders, LearnLightReading::kMaximumRenders);
    }
}

// What the quick renders' own reduction does to every place cancels in their response, and the
// edit is measured against the finest render: the setting is read as it was made.
TEST(LearnLightReadingTest, TheFinestRenderMeasuresTheEdit) {
    const SyntheticOriginal original;
    const LearnLightSetting edit{-300, 6, 0.4};
    const std::optional<LearnLightSetting> read = LearnLightReading::read(
        [&](const LearnLightSetting& s, LearnRenderDetail detail) {
            return detail == LearnRenderDetail::finest ? original.render(s) : original.render(s, {1.06, 1, 0.92});
        },
        original.render(edit));
    expectSetting(read, edit);
}

TEST(LearnLightReadingTest, NothingOnTheStraightPartReadsNothing) {
    const SyntheticOriginal original;
    const auto render = [&](const LearnLightSetting& s, LearnRenderDetail) -> std::optional<LearnPixelSample> {
        return original.render(s);
    };
    // An edit that takes every place beyond the shoulder.
    EXPECT_FALSE(LearnLightReading::read(render, original.render({0, 0, 4})).has_value());
    // An original that cannot be rendered.
    EXPECT_FALSE(LearnLightReading::read([](const LearnLightSetting&, LearnRenderDetail) { return std::nullopt; },
                                         original.render({}))
                     .has_value());
}
