/*
 * Tests the pure scale arithmetic of the Review preview and the layout built on it. fitScale fits
 * an image into the container. displayScale blends from the fitted preview width up to 1:1 by a
 * zoom ratio between 0 and 1, and minimumZoomScale is where that blend starts. The gesture and
 * wheel helpers turn a pinch scale or a wheel delta back into a ratio.
 * ReviewPreviewLayout::compute combines these with the decoded images, the channel state and the
 * load status to choose a display mode, an image size and a status text.
 */
#include "review/ReviewPreviewScales.h"

#include "ViewerTestSupport.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeDecoded;

const QSizeF container(800, 600);
const QSizeF previewSize(1024, 683);
const QSizeF fullSize(8192, 5464);
// Width decides for the preview in this container: 800/1024 = 0.78125, against 600/683 ≈ 0.878.
constexpr double previewFit = 800.0 / 1024.0;

TEST(ReviewPreviewScalesTest, FitScale) {
    struct Case {
        std::optional<QSizeF> size;
        QSizeF container;
        double expected;
    };
    // No size gives 1, and a zero side on either input gives 0.25. Otherwise the result is the
    // smaller of the two ratios, held between 0.1 and 1. For example, 600 by 1200 gives min(1.33,
    // 0.5) = 0.5, and 100000 gives 0.008, which is raised to 0.1.
    const Case cases[] = {
        {std::nullopt, container, 1.0},                 // no size
        {previewSize, QSizeF(0, 600), 0.25},            // before the first layout
        {previewSize, QSizeF(800, 0), 0.25},
        {QSizeF(0, 683), container, 0.25},
        {previewSize, container, previewFit},           // width decides
        {QSizeF(600, 1200), container, 0.5},            // height decides
        {QSizeF(100000, 100000), container, 0.1},       // never below 0.1
        {QSizeF(300, 200), container, 1.0},             // never enlarged
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ReviewPreviewScales::fitScale(c.size, c.container), c.expected);
    }
}

TEST(ReviewPreviewScalesTest, FullDefinitionScalesStartAtTheFittedPreviewWidth) {
    const ReviewPreviewScales::Inputs fd{previewSize, QSizeF(4096, 2732), true, container};
    // The base is the preview fit times the preview's share of the full width: 0.78125 × 1024/4096
    // ≈ 0.195. At ratio 0 the full image is drawn at the preview's fitted width.
    const double base = previewFit * 1024.0 / 4096.0;
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(0, fd), base);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(1, fd), 1.0);
    // The scale is linear in the ratio, so 0.5 lies halfway from the base to 1.
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(0.5, fd), base + 0.5 * (1 - base));
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(7, fd), 1.0); // ratio clamped
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::minimumZoomScale(fd), base);

    // A base below 0.1 is held at 0.1.
    const ReviewPreviewScales::Inputs huge{previewSize, fullSize, true, container};
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::minimumZoomScale(huge), 0.1);

    // Without the full-definition image the ratio plays no part.
    const ReviewPreviewScales::Inputs previewOnly{previewSize, previewSize, false, container};
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(0.7, previewOnly), previewFit);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::minimumZoomScale(previewOnly), previewFit);
}

TEST(ReviewPreviewScalesTest, UnreadablePreviewFileFitsAtOneWithBaseAndMinimumAtATenth) {
    const ReviewPreviewScales::Inputs none{std::nullopt, std::nullopt, false, container};
    // Without a preview size, displayScale falls back to fitScale's 1. The minimum and the
    // full-definition fit go to the floor of 0.1, and the reference size is 1 by 1.
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(0, none), 1.0);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::minimumZoomScale(none), 0.1);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::fullDefinitionFitScale(fullSize, std::nullopt, container), 0.1);
    EXPECT_EQ(ReviewPreviewScales::scaleReferenceSize(none), QSizeF(1, 1));
    // With only the full image known, ratio 0 gives the floor of 0.1.
    const ReviewPreviewScales::Inputs loaded{std::nullopt, fullSize, true, container};
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(0, loaded), 0.1);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::minimumZoomScale(loaded), 0.1);
}

TEST(ReviewPreviewScalesTest, PreviewThatFitsAtOneToOneKeepsEveryRatioAtOne) {
    const QSizeF small(400, 300);
    // A 400 by 300 preview fits at 1 without being enlarged, so the base and 1:1 coincide and
    // every ratio gives 1.
    const ReviewPreviewScales::Inputs inputs{small, small, true, container};
    for (double ratio : {0.0, 0.3, 1.0}) {
        EXPECT_DOUBLE_EQ(ReviewPreviewScales::displayScale(ratio, inputs), 1.0);
    }
    // With a minimum of 1 there is no range to map into, so the ratio is 0 whatever the gesture
    // scale.
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::ratioForGestureScale(1.0, ReviewPreviewScales::minimumZoomScale(inputs)), 0.0);
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::ratioForGestureScale(0.2, 1.0), 0.0);
}

TEST(ReviewPreviewScalesTest, PinchScalesMapToRatios) {
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::ratioForGestureScale(0.05, 0.2), 0.0); // below the minimum
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::ratioForGestureScale(3.0, 0.2), 1.0);  // above 1:1
    // The mapping is linear between the minimum and 1: (0.6 − 0.2) / (1 − 0.2) = 0.5. Scales
    // outside that range are clamped to 0 or 1.
    EXPECT_DOUBLE_EQ(ReviewPreviewScales::ratioForGestureScale(0.6, 0.2), 0.5);
    // Only ratio 0 selects the preview channel; any positive ratio selects full definition.
    EXPECT_EQ(ReviewPreviewScales::channelStateForRatio(0), ChannelPreviewState::preview);
    EXPECT_EQ(ReviewPreviewScales::channelStateForRatio(0.01), ChannelPreviewState::fullDefinition);
}

TEST(ReviewPreviewScalesTest, WheelStepsByThreeHundredthsWhateverTheDelta) {
    // A zero delta gives no step.
    EXPECT_FALSE(ReviewPreviewScales::wheelZoomRatio(0.5, 0).has_value());
    // Only the sign of the delta counts, so each notch moves by 0.03 however large the delta is.
    for (double delta : {0.001, 1.0, 120.0}) {
        const std::optional<double> up = ReviewPreviewScales::wheelZoomRatio(0, delta);
        ASSERT_TRUE(up);
        EXPECT_DOUBLE_EQ(*up, 0.03);
        EXPECT_EQ(ReviewPreviewScales::channelStateForRatio(*up), ChannelPreviewState::fullDefinition);
    }
    // Steps are clamped to 1 at the top and to 0 at the bottom.
    EXPECT_DOUBLE_EQ(*ReviewPreviewScales::wheelZoomRatio(1, 5), 1.0);
    const std::optional<double> down = ReviewPreviewScales::wheelZoomRatio(0, -240);
    EXPECT_DOUBLE_EQ(*down, 0.0);
    EXPECT_EQ(ReviewPreviewScales::channelStateForRatio(*down), ChannelPreviewState::preview);
    // One step down from 0.5 gives 0.47.
    EXPECT_DOUBLE_EQ(*ReviewPreviewScales::wheelZoomRatio(0.5, -1), 0.47);
}

TEST(ReviewPreviewLayoutTest, RatioZeroWithBothImagesDrawsTheFullDefinitionAtTheFittedPreviewSize) {
    ReviewPreviewLayout::Inputs inputs;
    inputs.previewImage = makeDecoded(previewSize.toSize(), QSize(4, 4));
    inputs.fullDefinitionImage = makeDecoded(fullSize.toSize(), QSize(8, 8));
    inputs.previewFileSize = previewSize;
    inputs.fullDefinitionFileSize = fullSize;
    inputs.containerSize = container;

    // At ratio 0 with both images, the zoom view draws at the preview size and the preview fit,
    // and the minimum equals that fit.
    const ReviewPreviewLayout atFit = ReviewPreviewLayout::compute(inputs);
    EXPECT_EQ(atFit.display, ReviewPreviewLayout::Display::zoomView);
    EXPECT_EQ(atFit.displayedImageSize, previewSize);
    EXPECT_DOUBLE_EQ(atFit.displayScale, previewFit);
    EXPECT_DOUBLE_EQ(atFit.minimumZoomScale, previewFit);

    // At ratio 1 in the full channel, the full size is drawn at 1:1. The minimum drops to the 0.1
    // floor because 0.78125 × 1024/8192 is below it.
    inputs.zoomRatio = 1;
    inputs.channelState = ChannelPreviewState::fullDefinition;
    const ReviewPreviewLayout atOne = ReviewPreviewLayout::compute(inputs);
    EXPECT_EQ(atOne.displayedImageSize, fullSize);
    EXPECT_DOUBLE_EQ(atOne.displayScale, 1.0);
    EXPECT_DOUBLE_EQ(atOne.minimumZoomScale, 0.1);
    EXPECT_DOUBLE_EQ(atOne.maximumZoomScale, 1.0);
}

TEST(ReviewPreviewLayoutTest, DisplayStatesAndStatusTexts) {
    ReviewPreviewLayout::Inputs inputs;
    inputs.previewFileSize = previewSize;
    inputs.fullDefinitionFileSize = fullSize;
    inputs.containerSize = container;

    // With no decoded image the layout shows a status. In the preview channel it reads Loading
    // Preview, and the preview file size stands in as the image size.
    ReviewPreviewLayout layout = ReviewPreviewLayout::compute(inputs);
    EXPECT_EQ(layout.display, ReviewPreviewLayout::Display::status);
    EXPECT_EQ(layout.statusText, QStringLiteral("Loading Preview..."));
    EXPECT_EQ(layout.displayedImageSize, previewSize); // the file's size stands in

    // In the full channel both the text and the size switch to the full image.
    inputs.channelState = ChannelPreviewState::fullDefinition;
    layout = ReviewPreviewLayout::compute(inputs);
    EXPECT_EQ(layout.statusText, QStringLiteral("FD image loading..."));
    EXPECT_EQ(layout.displayedImageSize, fullSize);

    // Generating takes precedence over loading, and a load error's text takes precedence over
    // both.
    inputs.isGeneratingFullDefinition = true;
    EXPECT_EQ(ReviewPreviewLayout::compute(inputs).statusText, QStringLiteral("Generating Full Definition..."));
    inputs.loadError = QStringLiteral("could not read");
    EXPECT_EQ(ReviewPreviewLayout::compute(inputs).statusText, QStringLiteral("could not read"));

    // A missing full-definition file leaves the preview at the preview fit, whatever the ratio.
    inputs.previewImage = makeDecoded(previewSize.toSize(), QSize(4, 4));
    // With a decoded preview but no full image, the mode is previewOnly even at ratio 0.6 in the
    // full channel.
    inputs.zoomRatio = 0.6;
    layout = ReviewPreviewLayout::compute(inputs);
    EXPECT_EQ(layout.display, ReviewPreviewLayout::Display::previewOnly);
    EXPECT_EQ(layout.displayedImageSize, previewSize);
    EXPECT_DOUBLE_EQ(layout.displayScale, previewFit);
}

} // namespace
} // namespace tavrin
