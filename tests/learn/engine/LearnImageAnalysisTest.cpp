/*
 * Tests for LearnImageAnalysis. They cover how an image is reduced to a small four-byte-per-pixel
 * sample, the statistics and edge measure read from a sample, and how two samples become a score,
 * shifts and light readings. They also cover how the search places an edited picture as a crop of
 * its preview. The helpers build uniform byte samples, solid Qt images and sRGB-encoded bytes, so
 * each expected number can be worked out by hand. Each test builds its own inputs and shares no
 * state.
 */
#include "learn/engine/LearnImageAnalysis.h"

#include "fixtures/ImageFixtures.h"

#include <QColor>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

// Quiet NaN stands for a similarity that could not be measured; comparisonScore must turn it into
// 100, and heldWithin must pass it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A sample of `count` pixels all holding the bytes (p0, p1, p2, 255).
LearnPixelSample uniformSample(int width, int height, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
    // The byte vector starts empty and grows by four per pixel, so a 4 × 3 sample ends with 48
    // bytes, as imageStatistics expects.
    LearnPixelSample sample{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        // The fourth byte is always 255, as samplePixels itself writes it (see the first test), so
        // a uniform sample equals a sampled solid image.
        sample.bytes.insert(sample.bytes.end(), {p0, p1, p2, 255});
    }
    return sample;
}

// Linear light, held to 0…1, as an 8-bit sRGB value.
std::uint8_t srgbByte(double v) {
    v = std::clamp(v, 0.0, 1.0);
    // The sRGB transfer curve: a straight segment below 0.0031308, a 1/2.4 power above it. For
    // example, v = 0.5 gives 1.055 × 0.7492 − 0.055 ≈ 0.735, which is byte 188.
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    // Rounding to nearest, not truncating, keeps 1.0 at 255 and lets small linear changes land on
    // the right byte.
    return static_cast<std::uint8_t>(std::lround(e * 255));
}

// A solid Format_RGB888 image, so every pixel samplePixels reads has a known colour.
QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

} // namespace

// The maximum side is 96. A 1 × 1 image is kept at 1 × 1 rather than enlarged, while a 256 × 171
// image gets a long side of 96 and a short side that follows the aspect.
TEST(LearnImageAnalysisTest, SamplesAreNeverEnlargedAndKeepTheAspect) {
    const LearnPixelSample small = LearnImageAnalysis::samplePixels(filled(1, 1, Qt::white), std::nullopt, 96);
    EXPECT_EQ(small.width, 1);
    EXPECT_EQ(small.height, 1);
    EXPECT_EQ(small.bytes, (std::vector<std::uint8_t>{255, 255, 255, 255}));

    const LearnPixelSample wide = LearnImageAnalysis::samplePixels(filled(256, 171, Qt::red), std::nullopt, 96);
    EXPECT_EQ(wide.width, 96);
    EXPECT_EQ(wide.height, 64);  // 171 × 96 / 256 = 64.125
    // Four bytes per pixel: 96 × 64 × 4 = 24576.
    ASSERT_EQ(wide.bytes.size(), 96u * 64u * 4u);
    // Red, green, blue, then the fixed fourth byte.
    EXPECT_EQ(wide.bytes[0], 255);
    EXPECT_EQ(wide.bytes[1], 0);
    EXPECT_EQ(wide.bytes[2], 0);
    EXPECT_EQ(wide.bytes[3], 255);
}

// The left half is black and the right half white. The crop is given as fractions of the picture,
// so {0.5, 0, 0.5, 1} is the 50 × 50 white half, already under 96 and left unscaled.
TEST(LearnImageAnalysisTest, CropSamplesItsRegionOrTheWholePicture) {
    QImage image = filled(100, 50, Qt::black);
    for (int y = 0; y < 50; ++y) {
        for (int x = 50; x < 100; ++x) {
            image.setPixelColor(x, y, Qt::white);
        }
    }
    const LearnPixelSample right =
        LearnImageAnalysis::samplePixels(image, DevelopCropRect{0.5, 0, 0.5, 1}, 96);
    EXPECT_EQ(right.width, 50);
    EXPECT_EQ(right.height, 50);
    // The first sampled pixel lies in the crop, so it is white rather than the black of the
    // picture's own first pixel.
    EXPECT_EQ(right.bytes.front(), 255);
    // A crop with nothing left of it inside the picture gives the whole picture.
    const LearnPixelSample outside =
        LearnImageAnalysis::samplePixels(image, DevelopCropRect{2, 2, 0.5, 0.5}, 96);
    // The whole 100 × 50 picture scaled to a long side of 96 gives 96 × 48.
    EXPECT_EQ(outside.width, 96);
    EXPECT_EQ(outside.height, 48);
    // A crop of zero size also falls back to the whole picture, so the sample is 96 wide again.
    const LearnPixelSample empty = LearnImageAnalysis::samplePixels(image, DevelopCropRect{0.2, 0.2, 0, 0}, 96);
    EXPECT_EQ(empty.width, 96);
}

// Black against white matches only in the fixed fourth byte, so the similarity is 25 rather than
// 0. A null buffer gives 0 instead of being read.
TEST(LearnImageAnalysisTest, PixelSimilarityCountsEveryByte) {
    const std::uint8_t a[] = {0, 0, 0, 255};
    const std::uint8_t b[] = {255, 255, 255, 255};
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::pixelSimilarity(a, a, 4), 100);
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::pixelSimilarity(a, b, 4), 25);
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::pixelSimilarity(nullptr, b, 4), 0);
}

TEST(LearnImageAnalysisTest, StatisticsReadTheThirdByteAsRed) {
    // Every pixel holds the bytes (255, 0, 0): a red pixel, which the statistics count as blue.
    const LearnImageStatistics red = LearnImageAnalysis::imageStatistics(uniformSample(4, 3, 255, 0, 0));
    EXPECT_EQ(red.pixelCount, 12);
    EXPECT_DOUBLE_EQ(red.meanR, 0);
    EXPECT_DOUBLE_EQ(red.meanB, 255);
    EXPECT_DOUBLE_EQ(red.meanLuma, 0.0722 * 255);
    // The red-blue balance is mean red minus mean blue: 0 − 255 = −255.
    EXPECT_DOUBLE_EQ(red.redBlueBalance, -255);
    // Green minus the mean of red and blue: 0 − (0 + 255) / 2 = −127.5.
    EXPECT_DOUBLE_EQ(red.greenBalance, -127.5);
    EXPECT_DOUBLE_EQ(red.chroma, 255);
    // A uniform sample has no step between neighbours, so the edge strength is 0.
    EXPECT_DOUBLE_EQ(red.edgeStrength, 0);

    // Moving 255 to byte 2 makes it red for the statistics: the luma takes the 0.2126 weight and
    // the balance flips to +255.
    const LearnImageStatistics blue = LearnImageAnalysis::imageStatistics(uniformSample(4, 3, 0, 0, 255));
    EXPECT_DOUBLE_EQ(blue.meanLuma, 0.2126 * 255);
    EXPECT_DOUBLE_EQ(blue.redBlueBalance, 255);
}

TEST(LearnImageAnalysisTest, OnePixelAndEmptySamples) {
    // Byte 2 (30) is red and byte 0 (10) is blue, so the luma is 6.378 + 14.304 + 0.722 = 21.404.
    const LearnImageStatistics one = LearnImageAnalysis::imageStatistics(uniformSample(1, 1, 10, 20, 30));
    const double luma = 0.2126 * 30 + 0.7152 * 20 + 0.0722 * 10;
    EXPECT_EQ(one.pixelCount, 1);
    // A single pixel is both its own darkest and its own brightest quarter.
    EXPECT_DOUBLE_EQ(one.brightQuarterLuma, luma);
    EXPECT_DOUBLE_EQ(one.darkQuarterLuma, luma);
    EXPECT_DOUBLE_EQ(one.lumaDeviation, 0);
    EXPECT_DOUBLE_EQ(one.edgeStrength, 0);

    // An empty sample gives default statistics, and an empty list gives a quarter mean of 0
    // instead of dividing by zero.
    EXPECT_EQ(LearnImageAnalysis::imageStatistics(LearnPixelSample{}), LearnImageStatistics{});
    EXPECT_EQ(LearnImageAnalysis::darkestQuarterMean({}), 0);
}

TEST(LearnImageAnalysisTest, QuartersDeviationAndEdges) {
    // Eight values make a quarter of two: the darkest mean is (1 + 2) / 2 = 1.5 and the brightest
    // (7 + 8) / 2 = 7.5.
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::darkestQuarterMean({1, 2, 3, 4, 5, 6, 7, 8}), 1.5);
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::brightestQuarterMean({1, 2, 3, 4, 5, 6, 7, 8}), 7.5);
    // A quarter of three values still takes one value, the largest, 3.
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::brightestQuarterMean({1, 2, 3}), 3);

    // A black and a white column, two rows: only the top-left pixel has both neighbours; its
    // step to the right is a full white, its step down nothing.
    LearnPixelSample sample{2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}};
    const double white = 0.2126 * 255 + 0.7152 * 255 + 0.0722 * 255;
    // The step right and the step down of the one counted pixel are averaged: (white + 0) / 2.
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::edgeStrength(sample.bytes.data(), sample.bytes.size(), 2, 2), white / 2);
    const LearnImageStatistics stats = LearnImageAnalysis::imageStatistics(sample);
    EXPECT_DOUBLE_EQ(stats.edgeStrength, white / 2);
    // Half the pixels are black and half white, so the darkest quarter (one pixel) is 0 and the
    // brightest is white.
    EXPECT_DOUBLE_EQ(stats.darkQuarterLuma, 0);
    EXPECT_DOUBLE_EQ(stats.brightQuarterLuma, white);
    // The population deviation of two black and two white values is half of white. A
    // near-comparison absorbs the rounding of the square root.
    EXPECT_NEAR(stats.lumaDeviation, white / 2, 1e-9);
    // The edge luma weights the first byte as red, unlike the statistics.
    LearnPixelSample firstByte{2, 2, {255, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255}};
    // Only byte 0 is lit in the left column, and the edge measure weights it with the red
    // coefficient 0.2126.
    EXPECT_DOUBLE_EQ(LearnImageAnalysis::edgeStrength(firstByte.bytes.data(), firstByte.bytes.size(), 2, 2),
                     0.2126 * 255 / 2);
}

// The cases show that a similarity of 80 passes unchanged, 90 rises to 98 and 95 reaches 100. A
// difference of 0.5 pulls 50 down to 44, an unmeasured NaN similarity scores 100, and 5 with a
// full difference of 1 gives 0.
TEST(LearnImageAnalysisTest, ScoreBoostsHighSimilarityAndTakesOffTheDifference) {
    struct Case {
        double similarity;
        double difference;
        double score;
    };
    for (const Case& c : {Case{90, 0, 98}, Case{95, 0, 100}, Case{50, 0.5, 44}, Case{80, 0, 80}, Case{kNaN, 0, 100},
                          Case{5, 1, 0}}) {
        // The streamed inputs are printed only when a case fails, naming which one.
        EXPECT_NEAR(LearnImageAnalysis::comparisonScore(c.similarity, c.difference), c.score, 1e-9)
            << c.similarity << " " << c.difference;
    }
}

TEST(LearnImageAnalysisTest, IdenticalSamplesDifferInNothing) {
    const LearnPixelSample sample = LearnImageAnalysis::samplePixels(fx::makeSmoothTexture(40, 30), std::nullopt, 96);
    // Comparing a sample with itself leaves only the boost of the similarity: 90 becomes 98, as in
    // the score table above.
    const LearnImageComparison c = LearnImageAnalysis::compareStatistics(sample, sample, 90);
    EXPECT_EQ(c.averageDifference, 0);
    EXPECT_DOUBLE_EQ(c.score, 98);
    // After the score, every difference and shift is 0. The eleventh field, an optional, holds 0
    // here, while the last two are empty.
    EXPECT_EQ(c, (LearnImageComparison{c.score, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, std::nullopt, std::nullopt}));
}

// What an exposure change does on the straight part of the look, scale the light by 2^EV, is
// read back, whatever happens to the highlights (here rolled off above 0.5, then clipped).
TEST(LearnImageAnalysisTest, ExposureShiftReadsTheLightOfTheMidTones) {
    // The colour bytes are linearised, scaled by 2^EV, rolled off above 0.5 and encoded again. For
    // example, s = 1 becomes 0.5 + 0.5 / 2 = 0.75, so brightened highlights never reach 1 quickly.
    const LearnPixelSample original = LearnImageAnalysis::samplePixels(fx::makeSmoothTexture(90, 60), std::nullopt, 96);
    for (const double ev : {-1.0, -0.3, 0.5, 1.5}) {
        LearnPixelSample edited = original;
        for (std::size_t i = 0; i < edited.bytes.size(); ++i) {
            // Every fourth byte is the fixed 255, left untouched so that only colour changes.
            if (i % 4 != 3) {
                const double s = fx::linearLight(original.bytes[i]) * std::exp2(ev);
                edited.bytes[i] = srgbByte(s <= 0.5 ? s : 0.5 + (s - 0.5) / (1 + 2 * (s - 0.5)));
            }
        }
        const std::optional<double> shift = LearnImageAnalysis::exposureShiftEV(original, edited);
        ASSERT_TRUE(shift.has_value()) << ev;
        // The reading must land within 0.03 EV of the applied change, even for the 1.5 EV case
        // where many highlights are rolled off.
        EXPECT_NEAR(*shift, ev, 0.03);
        // compareStatistics must report exactly the same optional shift as the standalone reading.
        EXPECT_EQ(LearnImageAnalysis::compareStatistics(original, edited, 90).exposureShiftEV, shift);
    }
    // Nothing on the straight part of either picture: nothing to tell.
    EXPECT_FALSE(LearnImageAnalysis::exposureShiftEV(uniformSample(8, 8, 255, 255, 255), original).has_value());
    EXPECT_FALSE(LearnImageAnalysis::exposureShiftEV(original, uniformSample(8, 8, 0, 0, 0)).has_value());
    EXPECT_FALSE(LearnImageAnalysis::exposureShiftEV(LearnPixelSample{}, original).has_value());
}

// Channel gains in linear light, as a white balance makes them, and an exposure are read back on
// the straight part of the look; the places they push beyond it are left out.
TEST(LearnImageAnalysisTest, LightDifferenceReadsTheRatiosToGreenAndTheLuminance) {
    const LearnPixelSample original = LearnImageAnalysis::samplePixels(fx::makeSmoothTexture(90, 60), std::nullopt, 96);
    const auto scaled = [&original](std::array<double, 3> gains) {
        LearnPixelSample edited = original;
        for (std::size_t i = 0; i < edited.bytes.size(); ++i) {
            if (i % 4 != 3) {
                // Gains are indexed by byte position, so the first gain scales byte 0. The warmer
                // case below reads it back as red, so lightDifference takes byte 0 as red, unlike
                // imageStatistics.
                edited.bytes[i] = srgbByte(fx::linearLight(original.bytes[i]) * gains[i % 4]);
            }
        }
        return edited;
    };
    // 2^0.3 ≈ 1.231, applied to all three channels, moves only the exposure and leaves both ratios
    // to green near 0.
    const double exposure = std::exp2(0.3);
    const std::optional<LearnLightDifference> brighter =
        LearnImageAnalysis::lightDifference(original, scaled({exposure, exposure, exposure}));
    ASSERT_TRUE(brighter.has_value());
    EXPECT_NEAR(brighter->exposureEV, 0.3, 0.02);
    EXPECT_NEAR(brighter->redGreen, 0, 0.01);
    EXPECT_NEAR(brighter->blueGreen, 0, 0.01);

    const std::optional<LearnLightDifference> warmer =
        LearnImageAnalysis::lightDifference(original, scaled({1.1, 1, 0.9}));
    ASSERT_TRUE(warmer.has_value());
    // A 1.1 gain on byte 0 reads as log2(1.1) ≈ 0.1375 on red against green, and the 0.9 on byte 2
    // as log2(0.9) ≈ −0.152 on blue against green.
    EXPECT_NEAR(warmer->redGreen, std::log2(1.1), 0.01);
    EXPECT_NEAR(warmer->blueGreen, std::log2(0.9), 0.01);
    // Each place's luminance moves by its own mix of the gains.
    EXPECT_GT(warmer->exposureEV, std::log2(0.9));
    EXPECT_LT(warmer->exposureEV, std::log2(1.1));

    // Identical samples give exactly zero in all three fields, not just near-zero.
    EXPECT_EQ(LearnImageAnalysis::lightDifference(original, original), (LearnLightDifference{0, 0, 0}));
    // An all-white edit has nothing left on the straight part, so there is no reading at all.
    EXPECT_FALSE(LearnImageAnalysis::lightDifference(original, uniformSample(8, 8, 255, 255, 255)).has_value());
    // A place with a channel too dark for its ratio to green is not read.
    const LearnPixelSample darkBlue = uniformSample(8, 8, 120, 120, 5);
    EXPECT_FALSE(LearnImageAnalysis::lightDifference(darkBlue, darkBlue).has_value());
}

TEST(LearnImageAnalysisTest, ShiftsPointFromOriginalToEdit) {
    // Two uniform greys: 50 against 100 in every channel.
    const LearnPixelSample dark = uniformSample(2, 2, 50, 50, 50);
    const LearnPixelSample bright = uniformSample(2, 2, 100, 100, 100);
    const LearnImageComparison c = LearnImageAnalysis::compareStatistics(dark, bright, 50);
    // The luma moves by 50, and shifts are scaled by 128 from original to edit: 50 / 128 ≈ 0.39,
    // positive because the edit is brighter.
    EXPECT_NEAR(c.lumaShift, 50.0 / 128, 1e-9);
    EXPECT_NEAR(c.brightQuarterShift, 50.0 / 128, 1e-9);
    // Three channel steps of 50 give 150 of a possible 765, weighted 0.2, plus a luma step of 50
    // of 255, weighted 0.25, for about 0.088.
    EXPECT_NEAR(c.averageDifference, 0.2 * 150 / 765 + 0.25 * 50 / 255, 1e-9);
    // Shifts are held within −1…1.
    const LearnImageComparison strong =
        LearnImageAnalysis::compareStatistics(uniformSample(2, 2, 0, 0, 255), uniformSample(2, 2, 255, 0, 0), 50);
    EXPECT_EQ(strong.redBlueShift, -1);

    // An empty sample keeps the similarity and reports the largest difference.
    const LearnImageComparison empty = LearnImageAnalysis::compareStatistics(LearnPixelSample{}, bright, 61);
    // An empty original passes the similarity of 61 through, sets the difference to its maximum 1,
    // and leaves every shift 0 and the three optional readings empty.
    EXPECT_EQ(empty, (LearnImageComparison{61, 1, 0, 0, 0, 0, 0, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(LearnImageAnalysisTest, CoarsePositionsEndAtTheLargestOffset) {
    // Positions step by 4 from 0, and the largest offset is appended when the steps miss it: 10
    // adds 10 after 8, 8 is already reached, and 0 gives only 0.
    EXPECT_EQ(LearnImageAnalysis::coarsePositions(10), (std::vector<int>{0, 4, 8, 10}));
    EXPECT_EQ(LearnImageAnalysis::coarsePositions(8), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(LearnImageAnalysis::coarsePositions(0), (std::vector<int>{0}));
}

TEST(LearnImageAnalysisTest, WindowAndCropOfAHalfSizeEdit) {
    // The edit is half the original in each side, so the window is half the 256 × 171 preview: 128
    // × 85.5, which comes out as 85.
    EXPECT_EQ(LearnImageAnalysis::cropSearchWindow({256, 171}, {600, 400}, {300, 200}), QSize(128, 85));
    const LearnImageAnalysis analysis;
    const QImage preview = fx::makeSmoothTexture(256, 171);
    // The edit is an exact 128 × 85 cut at (64, 40). The crop's size comes from the sizes, 300 /
    // 600 = 0.5 and 200 / 400 = 0.5.
    const DevelopCropRect crop = analysis.searchCrop(preview, preview.copy(64, 40, 128, 85), {600, 400}, {300, 200});
    EXPECT_DOUBLE_EQ(crop.width, 0.5);
    EXPECT_DOUBLE_EQ(crop.height, 0.5);
    // The search finds where the cut came from, off the coarse grid too.
    EXPECT_DOUBLE_EQ(crop.x, 64.0 / 256);
    EXPECT_DOUBLE_EQ(crop.y, 40.0 / 171);
    // 66 and 41 are not multiples of the coarse step 4, so the search must refine past the coarse
    // grid to land on them exactly.
    const DevelopCropRect offGrid =
        analysis.searchCrop(preview, preview.copy(66, 41, 128, 85), {600, 400}, {300, 200});
    EXPECT_DOUBLE_EQ(offGrid.x, 66.0 / 256);
    EXPECT_DOUBLE_EQ(offGrid.y, 41.0 / 171);
}

TEST(LearnImageAnalysisTest, ASmallerExportOfTheWholeFrameIsTheFullFrame) {
    // The whole original scaled down, as an export at half its size: read as the full frame when
    // its displayed size has the original's shape within 1 %, else as a crop of its size.
    const LearnImageAnalysis analysis;
    const QImage preview = fx::makeSmoothTexture(256, 171);
    // The export ignores the aspect ratio, so the case sizes alone decide whether it reads as the
    // full frame.
    const QImage export_ = preview.scaled(150, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    struct Case {
        QSize edited;
        bool full;
    };
    // Against 600 / 400 = 1.5, 299 / 200 = 1.495 and 300 / 199 ≈ 1.508 are within 1 %. 300 / 197 ≈
    // 1.523 is 1.5 % off and 290 / 200 = 1.45 is 3.3 % off, so those two are crops.
    for (const Case& c : {Case{{300, 200}, true}, Case{{299, 200}, true}, Case{{300, 199}, true},
                          Case{{300, 197}, false}, Case{{290, 200}, false}}) {
        SCOPED_TRACE(testing::Message() << c.edited.width() << " x " << c.edited.height());
        const DevelopCropRect crop = analysis.searchCrop(preview, export_, {600, 400}, c.edited);
        if (c.full) {
            EXPECT_EQ(crop, DevelopCropRect::full());
        } else {
            // The crop's size is the edit's size over the original's, for example 300 / 600 and
            // 197 / 400.
            EXPECT_DOUBLE_EQ(crop.width, c.edited.width() / 600.0);
            EXPECT_DOUBLE_EQ(crop.height, c.edited.height() / 400.0);
        }
    }
    // 3522 / 2348 ≈ 1.49996 is within 1 % of 1728 / 1152 = 1.5. The portrait swap and a zero width
    // are not the same shape.
    EXPECT_TRUE(LearnImageAnalysis::haveSameShape({3522, 2348}, {1728, 1152}));
    EXPECT_FALSE(LearnImageAnalysis::haveSameShape({3522, 2348}, {1152, 1728}));
    EXPECT_FALSE(LearnImageAnalysis::haveSameShape({0, 2348}, {1728, 1152}));
}

TEST(LearnImageAnalysisTest, SameSizeOrUnusableSizesGiveTheFullFrame) {
    const LearnImageAnalysis analysis;
    const QImage preview = fx::makeSmoothTexture(64, 48);
    // An edit the same size as the original is the full frame even when its image is empty. A zero
    // original width or an empty preview also gives the full frame.
    EXPECT_EQ(analysis.searchCrop(preview, QImage(), {600, 400}, {600, 400}), DevelopCropRect::full());
    EXPECT_EQ(analysis.searchCrop(preview, preview, {0, 400}, {300, 200}), DevelopCropRect::full());
    EXPECT_EQ(analysis.searchCrop(QImage(), preview, {600, 400}, {300, 200}), DevelopCropRect::full());
}

TEST(LearnImageAnalysisTest, SmallWindowsCannotMatchAndTheFirstPositionWins) {
    // The window (43 × 26 of the preview) keeps its size in its sample while the edit's sample
    // is 96 wide: nothing matches, every position scores 0, and (0, 0) stays the best.
    const LearnImageAnalysis analysis;
    const QImage preview = fx::makeSmoothTexture(256, 171);
    const DevelopCropRect crop = analysis.searchCrop(preview, fx::makeSmoothTexture(256, 154), {6000, 4000}, {1000, 600});
    EXPECT_EQ(crop.x, 0);
    EXPECT_EQ(crop.y, 0);
    // With no position matching, the crop's size still comes from the sizes alone: 1000 / 6000 and
    // 600 / 4000.
    EXPECT_DOUBLE_EQ(crop.width, 1000.0 / 6000);
    EXPECT_DOUBLE_EQ(crop.height, 600.0 / 4000);
}

TEST(LearnImageAnalysisTest, TinyCropsAreWidenedAndKeptInside) {
    const LearnImageAnalysis analysis;
    const QImage preview = fx::makeSmoothTexture(200, 100);
    // 100 / 20000 = 0.005 of the width is widened to 0.02 on both sides.
    const DevelopCropRect crop = analysis.searchCrop(preview, fx::makeSmoothTexture(1, 1), {20000, 10000}, {100, 50});
    EXPECT_DOUBLE_EQ(crop.width, 0.02);
    EXPECT_DOUBLE_EQ(crop.height, 0.02);
    // After widening, the crop is moved or kept so that its right edge does not pass the picture.
    EXPECT_LE(crop.x + crop.width, 1.0);
}

TEST(LearnImageAnalysisTest, CompareEmbedsTheCroppedRegionFirst) {
    const LearnImageAnalysis analysis;
    const QImage original = fx::makeSmoothTexture(200, 100);
    // The edit is the right half of the original, 100 × 100.
    const QImage edited = original.copy(100, 0, 100, 100);
    QSize regionSize;
    QSize editedSize;
    const LearnImageComparison c = analysis.compare(original, edited, DevelopCropRect{0.5, 0, 0.5, 1},
                                                    [&](const QImage& region, const QImage& edit) {
                                                        regionSize = region.size();
                                                        editedSize = edit.size();
                                                        return 90.0;
                                                    });
    EXPECT_EQ(regionSize, QSize(100, 100));
    EXPECT_EQ(editedSize, QSize(100, 100));
    // The region and the edit hold the same pixels, so the statistics differ in nothing.
    EXPECT_EQ(c.averageDifference, 0);
    EXPECT_DOUBLE_EQ(c.score, 98);
}

TEST(LearnImageAnalysisTest, HeldWithinLetsANaNThrough) {
    // The two bounds are hit at −2 and 2 and a value inside is kept, while NaN comes back as NaN
    // instead of being forced to a bound.
    EXPECT_EQ(heldWithin(-2, -1, 1), -1);
    EXPECT_EQ(heldWithin(2, -1, 1), 1);
    EXPECT_EQ(heldWithin(0.5, -1, 1), 0.5);
    EXPECT_TRUE(std::isnan(heldWithin(kNaN, -1, 1)));
}
