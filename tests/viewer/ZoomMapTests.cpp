/*
 * Tests the radar map shown beside a zoomed image, and the navigation view that owns it. Static
 * helpers fit a thumbnail into the map, place a normalised viewport in it, and drag that viewport
 * with clamping. A fixture with a shown 200 × 100 map sends real mouse events, then reads back
 * each reported rectangle and the drawn pixels. The last test drives ZoomNavigationView with
 * FakeImageSource to check which thumbnail completions it keeps and when it asks for the thumbnail
 * again.
 */
#include "viewer/RadarMapImage.h"
#include "viewer/ZoomNavigationView.h"

#include "ViewerTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeAsset;
using test::makeDecoded;

TEST(RadarMapImageTest, FittedRectCentresTheThumbnailOrTakesTheWholeMap) {
    // A 256 × 256 thumbnail scaled to the map's 192 height is 192 wide, centred at (300 − 192) / 2
    // = 54. An empty thumbnail size takes the whole map.
    EXPECT_EQ(RadarMapImage::fittedImageRect(QSizeF(300, 192), QSizeF(256, 256)), QRectF(54, 0, 192, 192));
    EXPECT_EQ(RadarMapImage::fittedImageRect(QSizeF(300, 192), QSizeF(0, 0)), QRectF(0, 0, 300, 192));
    EXPECT_EQ(RadarMapImage::fittedImageRect(QSizeF(0, 192), QSizeF(256, 171)), QRectF(0, 0, 0, 192));
    const QRectF fitted(54, 0, 192, 192);
    EXPECT_EQ(RadarMapImage::mapRect(QRectF(0, 0, 1, 1), fitted), fitted);
    // (0.5, 0.25, 0.25, 0.5) of the 192-square rect gives x = 54 + 96 = 150, y = 48, width 48 and
    // height 96.
    EXPECT_EQ(RadarMapImage::mapRect(QRectF(0.5, 0.25, 0.25, 0.5), fitted), QRectF(150, 48, 48, 96));
}

TEST(RadarMapImageTest, DraggedViewportKeepsItsSizeAndStopsAtTheImageEdges) {
    const QRectF fitted(0, 0, 200, 100);
    const QRectF start(0.4, 0.4, 0.2, 0.2);
    struct Case {
        QPointF translation;
        QRectF expected;
    };
    // A translation is measured in pixels of the fitted rect, so (20, 10) over 200 × 100 moves 0.1
    // on each axis, to 0.5. The origin is clamped to 0 … 1 − 0.2 = 0.8, so the size never changes.
    const Case cases[] = {
        {QPointF(0, 0), start},
        {QPointF(20, 10), QRectF(0.5, 0.5, 0.2, 0.2)},
        {QPointF(1000, 1000), QRectF(0.8, 0.8, 0.2, 0.2)}, // past the bottom-right
        {QPointF(-1000, -1000), QRectF(0, 0, 0.2, 0.2)},   // past the top-left
    };
    for (const Case& c : cases) {
        const QRectF dragged = RadarMapImage::draggedViewport(start, c.translation, fitted);
        EXPECT_NEAR(dragged.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(dragged.y(), c.expected.y(), 1e-9);
        EXPECT_EQ(dragged.size(), start.size());
    }
    // Larger than the image: stays at 0 on that axis.
    EXPECT_EQ(RadarMapImage::draggedViewport(QRectF(0, 0.1, 1.3, 0.2), QPointF(50, 0), fitted), QRectF(0, 0.1, 1.3, 0.2));
    // No fitted size: unchanged.
    EXPECT_EQ(RadarMapImage::draggedViewport(start, QPointF(5, 5), QRectF()), start);
}

class RadarMapDragTest : public ::testing::Test {
protected:
    // The thumbnail matches the 200 × 100 widget, so the viewport (0.4, 0.4, 0.2, 0.2) covers
    // pixels 80…120 by 40…60.
    RadarMapDragTest() {
        map.resize(200, 100);
        map.setThumbnail(makeDecoded(QSize(200, 100)));
        map.setViewport(QRectF(0.4, 0.4, 0.2, 0.2));
        map.setShowsViewport(true);
        map.setOnViewportDrag([this](const QRectF& rect) { drags.append(rect); });
        map.show();
    }

    RadarMapImage map;
    QList<QRectF> drags;
};

TEST_F(RadarMapDragTest, APressAloneReportsTheStartOnceAndADragPastAnEdgeStopsThere) {
    // The press reports the unchanged start rectangle once. The move to (30, 20) is 20 × 10 pixels
    // from the press, which is 0.1 on each axis.
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); // outside the rectangle
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags.first(), QRectF(0.4, 0.4, 0.2, 0.2));
    QTest::mouseMove(&map, QPoint(30, 20));
    ASSERT_EQ(drags.size(), 2);
    EXPECT_NEAR(drags.last().x(), 0.5, 1e-9);
    EXPECT_NEAR(drags.last().y(), 0.5, 1e-9);
    // The owner redraws with the new rectangle; the drag still counts from where it began.
    map.setViewport(drags.last());
    // Measured from the press at (10, 10), (199, 99) is a move of 189 × 89 pixels, far past the
    // edges, so the origin stops at 0.8.
    QTest::mouseMove(&map, QPoint(199, 99));
    EXPECT_NEAR(drags.last().x(), 0.8, 1e-9);
    EXPECT_NEAR(drags.last().y(), 0.8, 1e-9);
    EXPECT_EQ(drags.last().size(), QSizeF(0.2, 0.2));
    QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(199, 99));
    EXPECT_FALSE(map.isDragging());
}

TEST_F(RadarMapDragTest, WithoutTheViewportShownTheMapIgnoresDrags) {
    map.setShowsViewport(false);
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QTest::mouseMove(&map, QPoint(150, 60));
    QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
    EXPECT_TRUE(drags.isEmpty());
}

TEST_F(RadarMapDragTest, DrawsTheViewportOverTheThumbnail) {
    map.setThumbnail(makeDecoded(QSize(200, 100), QSize(), Qt::black));
    const QImage shot = map.grab().toImage();
    // The outline runs along the rectangle's left edge at x = 80.
    const QColor edge = shot.pixelColor(80, 50);
    EXPECT_GT(edge.red(), 150);
    EXPECT_LT(edge.blue(), 100);
    // The black thumbnail leaves almost no red away from the outline, so the red found at x = 80
    // must come from the outline.
    EXPECT_LT(shot.pixelColor(40, 50).red(), 30); // the thumbnail elsewhere
}

TEST(ZoomNavigationViewTest, ACompletionForAnAssetNoLongerShownIsDropped) {
    test::FakeImageSource source;
    ZoomNavigationView view(source);
    const LibraryAsset a = makeAsset(QStringLiteral("a.jpg"));
    const LibraryAsset b = makeAsset(QStringLiteral("b.jpg"));
    const QUuid token = QUuid::createUuid();
    // Each change of asset starts a decode request, so two are pending.
    view.setContent(token, a, std::nullopt, false);
    ASSERT_EQ(source.pending.size(), 1);
    view.setContent(token, b, std::nullopt, false);
    ASSERT_EQ(source.pending.size(), 2);
    // This completion belongs to a, which is no longer shown, so the view keeps no thumbnail.
    // complete() removed it, so b's request is now at index 0.
    source.complete(0, makeDecoded(QSize(256, 171)));
    EXPECT_FALSE(view.thumbnailImage());
    const DecodedImage bThumbnail = makeDecoded(QSize(256, 170));
    source.complete(0, bThumbnail);
    EXPECT_EQ(view.thumbnailImage(), bThumbnail);

    // The same key loads nothing; a new refresh token loads again, memory first.
    view.setContent(token, b, FullDefinitionViewport{b.id, QRectF(0, 0, 0.5, 0.5)}, true);
    // The same token and asset add no request to history, even with a viewport and the last flag
    // set.
    EXPECT_EQ(source.history.size(), 2);
    const int lookups = source.cachedLookups;
    view.setContent(QUuid::createUuid(), b, std::nullopt, true);
    EXPECT_GT(source.cachedLookups, lookups);
    EXPECT_EQ(source.history.size(), 2); // memory held it: no decode
    EXPECT_EQ(view.thumbnailImage(), bThumbnail);
    // The view gives its map the fixed mapHeight.
    EXPECT_EQ(view.map()->height(), ZoomNavigationView::mapHeight);
}

} // namespace
} // namespace tavrin
