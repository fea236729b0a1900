/*
 * Tests ZoomTileCache, which paints a scaled image as cached tiles. It compares the cache's output
 * with one direct smooth draw, and counts the tiles the cache holds, renders and prefetches.
 * gradient() makes a source whose red and green follow position, so a misplaced or seamed tile
 * shows up as a large difference. The second test checks the byte limit against tiles that are on
 * screen.
 */
#include "viewer/ZoomTileCache.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, (x + y) % 256));
        }
    }
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // Blue is not compared. a and b must be the same size, because b is read at a's
            // coordinates.
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green())});
        }
    }
    return largest;
}

TEST(ZoomTileCacheTest, TilesJoinWithoutSeamsAndAreReusedWhileTheZoomStays) {
    const QImage source = gradient(900, 700);
    const QRectF target(10, 20, 630, 490); // 0.7 of the source
    QImage direct(660, 520, QImage::Format_RGB32);
    direct.fill(Qt::black);
    {
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, source);
    }
    QImage tiled(660, 520, QImage::Format_RGB32);
    tiled.fill(Qt::black);
    ZoomTileCache cache;
    {
        QPainter painter(&tiled);
        cache.paint(painter, source, target, QRectF(tiled.rect()), 1.0);
    }
    // The 630 × 490 target in 256-pixel tiles needs 3 columns and 2 rows, and the tiled result
    // must stay within 2 levels of the direct draw.
    EXPECT_EQ(cache.tileCount(), 3 * 2);
    EXPECT_LE(largestDifference(direct, tiled), 2);

    // The same zoom again: nothing is resampled; the ring around the view fills in ahead of a pan.
    {
        QPainter painter(&tiled);
        cache.paint(painter, source, target, QRectF(0, 0, 300, 300), 1.0);
    }
    EXPECT_EQ(cache.tilesRendered(), 6);
    const QRectF larger(0, 0, 1400, 1000); // 900 × 700 at 1:… of a bigger drawn size
    // A new target size is a new zoom. The first call renders 3 tiles (6 → 9) and returns true
    // while more remain; the loop ends when it returns false.
    EXPECT_TRUE(cache.prefetch(source, larger, QRectF(0, 0, 300, 300), 1.0, 3));
    EXPECT_EQ(cache.tilesRendered(), 9);
    while (cache.prefetch(source, larger, QRectF(0, 0, 300, 300), 1.0, 3)) {
    }
    EXPECT_EQ(cache.tilesRendered(), 6 + 9); // columns and rows 0…2 around the visible 2 × 2

    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(ZoomTileCacheTest, KeepsToItsByteLimitButNeverDropsWhatIsOnScreen) {
    const QImage source = gradient(900, 700);
    // The limit is 524 288 bytes: two 256 × 256 tiles at 4 bytes a pixel.
    ZoomTileCache cache(256 * 256 * 4 * 2); // room for two tiles
    QImage canvas(700, 600, QImage::Format_RGB32);
    QPainter painter(&canvas);
    cache.paint(painter, source, QRectF(0, 0, 630, 490), QRectF(canvas.rect()), 1.0);
    EXPECT_EQ(cache.tileCount(), 6); // all on screen
    // With only the 100 × 100 corner visible, the cache must drop back under its limit. Prefetch
    // is then expected to add nothing.
    cache.paint(painter, source, QRectF(0, 0, 630, 490), QRectF(0, 0, 100, 100), 1.0);
    EXPECT_LE(cache.bytes(), 256 * 256 * 4 * 2);
    EXPECT_FALSE(cache.prefetch(source, QRectF(0, 0, 630, 490), QRectF(0, 0, 100, 100), 1.0, 10));
}

} // namespace
} // namespace tavrin
