/*
 * Checks ImagePyramid's downscaling and level choice. halfSize averages each two-by-two block into
 * one pixel; it turns RGB888 into RGB32 but keeps a premultiplied format. build keeps the image
 * itself as level 0 and adds halved levels until the next one would fall below its smallest side.
 * levelForDrawnWidth maps a drawn width to one of those levels.
 */
#include "viewer/ImagePyramid.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ImagePyramidTest, HalfSizeAveragesTwoByTwoBlocks) {
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.setPixelColor(0, 0, QColor(0, 0, 0));
    rgb.setPixelColor(1, 0, QColor(100, 200, 40));
    rgb.setPixelColor(0, 1, QColor(100, 0, 40));
    rgb.setPixelColor(1, 1, QColor(200, 200, 120));
    rgb.setPixelColor(2, 0, QColor(10, 20, 30));
    rgb.setPixelColor(2, 1, QColor(30, 40, 50));
    const QImage half = ImagePyramid::halfSize(rgb);
    ASSERT_EQ(half.size(), QSize(2, 1));
    EXPECT_EQ(half.format(), QImage::Format_RGB32);
    // Each channel is the mean of the four pixels: red (0+100+100+200)/4 = 100, green
    // (0+200+0+200)/4 = 100, blue (0+40+40+120)/4 = 50.
    EXPECT_EQ(half.pixelColor(0, 0), QColor(100, 100, 50));
    // Column 2 pairs with itself: red (10+10+30+30)/4 = 20, green 30, blue 40.
    EXPECT_EQ(half.pixelColor(1, 0), QColor(20, 30, 40)); // the odd column folds onto itself

    QImage words(2, 2, QImage::Format_ARGB32_Premultiplied);
    words.fill(QColor(0, 0, 0, 0));
    words.setPixel(0, 0, qRgba(255, 255, 255, 255));
    const QImage quarter = ImagePyramid::halfSize(words);
    EXPECT_EQ(quarter.format(), QImage::Format_ARGB32_Premultiplied);
    // One opaque white pixel among three transparent ones gives 255/4 = 63.75, which rounds to 64
    // in every channel, alpha included.
    EXPECT_EQ(quarter.pixel(0, 0), qRgba(64, 64, 64, 64));
}

TEST(ImagePyramidTest, LevelsHalveDownToTheSmallestSideAndTheDrawnWidthPicksOne) {
    QImage base(3000, 2000, QImage::Format_RGB888);
    base.fill(Qt::darkCyan);
    const std::optional<ImagePyramid> pyramid = ImagePyramid::build(base);
    ASSERT_TRUE(pyramid);
    ASSERT_EQ(pyramid->levelCount(), 3); // 3000, 1500, 750 wide (the next would be 250 high)
    EXPECT_EQ(pyramid->level(2).size(), QSize(750, 500));
    EXPECT_EQ(pyramid->base().constBits(), base.constBits()); // level 0 is the image itself
    // A width above 1500 still needs level 0; 1500 fits level 1; 400 falls to the smallest level;
    // 6000 stays at level 0 rather than going past the base.
    EXPECT_EQ(pyramid->levelForDrawnWidth(3000), 0);
    EXPECT_EQ(pyramid->levelForDrawnWidth(1501), 0);
    EXPECT_EQ(pyramid->levelForDrawnWidth(1500), 1);
    EXPECT_EQ(pyramid->levelForDrawnWidth(400), 2);
    EXPECT_EQ(pyramid->levelForDrawnWidth(6000), 0);
    // Only levels above 0 are counted, at 4 bytes a pixel: 6,000,000 + 1,500,000 = 7,500,000.
    EXPECT_EQ(pyramid->reducedLevelBytes(), qint64(1500) * 1000 * 4 + qint64(750) * 500 * 4);

    // A flag already set when build starts yields no pyramid.
    std::atomic_bool cancelled{true};
    EXPECT_FALSE(ImagePyramid::build(base, &cancelled));
}

} // namespace
} // namespace tavrin
