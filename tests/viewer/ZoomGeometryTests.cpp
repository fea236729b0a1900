/*
 * Checks ZoomGeometry, which maps between an image drawn at a scale inside a view and rectangles
 * or points normalised to the image's 0…1 range. The first test normalises view rectangles by
 * clipping them to the drawn image, or gets nothing when no area overlaps, and also covers a
 * centred small image and a zero size or scale. The second test turns normalised rectangles into
 * clamped scroll origins, and turns an origin back into a normalised centre.
 */
#include "viewer/ZoomGeometry.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ZoomGeometryTest, VisibleRectanglesNormaliseToTheImageOrToNothing) {
    const ZoomGeometry zoomed{QSizeF(2000, 1000), 0.5, QSizeF(400, 300)}; // 1000 × 500 drawn
    struct Case {
        QRectF visible;
        std::optional<QRectF> expected;
    };
    // With 2000 × 1000 at 0.5 the drawn image is 1000 × 500. So (600, 200, 400, 300) gives
    // 600/1000 = 0.6 and 200/500 = 0.4, with 0.4 width and 0.6 height. The third case is clipped
    // to 100 × 100, which gives 0.1 × 0.2.
    const Case cases[] = {
        {QRectF(0, 0, 400, 300), QRectF(0, 0, 0.4, 0.6)},
        {QRectF(600, 200, 400, 300), QRectF(0.6, 0.4, 0.4, 0.6)},
        {QRectF(900, 400, 400, 300), QRectF(0.9, 0.8, 0.1, 0.2)}, // runs off the corner
        {QRectF(1000, 0, 50, 50), std::nullopt},                  // touches the edge only
        {QRectF(-500, -500, 100, 100), std::nullopt},             // outside the image
    };
    for (const Case& c : cases) {
        const std::optional<QRectF> normalized = zoomed.normalizedVisibleRect(c.visible);
        ASSERT_EQ(normalized.has_value(), c.expected.has_value()) << c.visible.x();
        if (normalized) {
            EXPECT_NEAR(normalized->x(), c.expected->x(), 1e-9);
            EXPECT_NEAR(normalized->y(), c.expected->y(), 1e-9);
            EXPECT_NEAR(normalized->width(), c.expected->width(), 1e-9);
            EXPECT_NEAR(normalized->height(), c.expected->height(), 1e-9);
        }
    }

    // An image smaller than the view: centred, and the whole of it is visible.
    const ZoomGeometry small{QSizeF(200, 100), 1.0, QSizeF(400, 300)};
    EXPECT_EQ(small.imageRect(), QRectF(100, 100, 200, 100));
    EXPECT_EQ(small.normalizedVisibleRect(QRectF(0, 0, 400, 300)), QRectF(0, 0, 1, 1));
    EXPECT_EQ(small.maximumOrigin(), QPointF(0, 0));

    // No image size or no scale: nothing to normalise.
    EXPECT_FALSE((ZoomGeometry{QSizeF(0, 100), 1.0, QSizeF(400, 300)}.normalizedVisibleRect(QRectF(0, 0, 400, 300))));
    EXPECT_FALSE((ZoomGeometry{QSizeF(200, 100), 0.0, QSizeF(400, 300)}.normalizedVisibleRect(QRectF(0, 0, 400, 300))));
}

TEST(ZoomGeometryTest, CentringClampsTheOriginToTheDocument) {
    const ZoomGeometry geometry{QSizeF(1000, 800), 1.0, QSizeF(400, 300)};
    EXPECT_EQ(geometry.documentSize(), QSizeF(1000, 800));
    // Centre (0.5, 0.5) is image point (500, 400). Subtracting half of the 400 × 300 view gives
    // (300, 250).
    EXPECT_EQ(geometry.originCentring(QRectF(0.45, 0.45, 0.1, 0.1)), QPointF(300, 250));
    // Centre (1.1, 1.1) would give (900, 730). This is clamped to the largest origin, 1000 − 400 =
    // 600 and 800 − 300 = 500.
    EXPECT_EQ(geometry.originCentring(QRectF(1, 1, 0.2, 0.2)), QPointF(600, 500));
    EXPECT_EQ(geometry.originCentring(QRectF(0.1, 0.1, -0.2, -0.2)), QPointF(0, 0)); // standardised first
    // Going back, (300 + 200) / 1000 and (250 + 150) / 800 both give 0.5.
    EXPECT_EQ(geometry.normalizedCentre(QPointF(300, 250)), QPointF(0.5, 0.5));
}

} // namespace
} // namespace tavrin
