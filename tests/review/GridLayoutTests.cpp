/*
 * Tests GridLayout's arithmetic, checking columns from width, card size and spacing, card
 * rectangles inside the padding, hit testing, the anchor side chosen for a cut-off card, and the
 * clamped scroll offset. The expected numbers pin down the formulas.
 */
#include "review/GridLayout.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(GridLayoutTest, ColumnCountFollowsWidthSizeAndSpacing) {
    struct Case {
        double width;
        double size;
        int columns;
    };
    // These values fit a padding of 16 on each side. For example, 988 leaves 956 for cards, which
    // fits five 180 cards and four gaps of 14 exactly, while 987 fits only four. Widths that are
    // too small or negative still give one column.
    const Case cases[] = {{1600, 180, 8}, {988, 180, 5}, {987, 180, 4}, {200, 180, 1}, {0, 180, 1},
                          {31, 180, 1},   {1000, 140, 6}, {1000, 260, 3}, {-50, 180, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GridLayout::columnCount(c.width, c.size, 14), c.columns) << c.width << " at " << c.size;
    }
    // A pitch of 1 or less counts as 1: no division by zero, no overflow.
    EXPECT_EQ(GridLayout::columnCount(100, 0, 0), 68);
    // A huge width yields 10000, so the count is capped there.
    EXPECT_EQ(GridLayout::columnCount(1e12, 0, 0), 10000);
}

TEST(GridLayoutTest, CardsFillTheRowsInsideThePadding) {
    const GridLayout layout(1600, 180, 20, 18);
    ASSERT_EQ(layout.columns(), 8);
    // Twenty cards over 8 columns need 3 rows.
    EXPECT_EQ(layout.rows(), 3);
    const QRect first = layout.itemRect(0);
    const QRect eighth = layout.itemRect(7);
    const QRect ninth = layout.itemRect(8);
    EXPECT_GE(first.left(), GridLayout::padding);
    EXPECT_EQ(first.top(), GridLayout::padding);
    EXPECT_GE(first.width(), 180);
    EXPECT_LE(eighth.right() + 1, 1600 - GridLayout::padding);
    EXPECT_EQ(ninth.top(), first.bottom() + 1 + 14);
    EXPECT_EQ(layout.itemRect(1).left(), first.right() + 1 + 14);
    // The height is the top and bottom padding, plus three cell heights, plus the two gaps between
    // rows.
    EXPECT_EQ(layout.contentSize().height(), 2 * 16 + 3 * layout.cellHeight() + 2 * 14);
    // The thumbnail keeps 3:2 inside the card's 10 points of padding.
    EXPECT_NEAR(layout.thumbnailRect().width() / double(layout.thumbnailRect().height()), 1.5, 0.02);
    // An index past the item count gives an empty rect.
    EXPECT_EQ(layout.itemRect(20), QRect());
    EXPECT_TRUE(GridLayout(800, 180, 0, 18).contentSize().isEmpty());
}

TEST(GridLayoutTest, HitTestingFindsCardsAndSkipsTheGaps) {
    // At a width of 1000, five columns fit, so the seven cards span two rows.
    const GridLayout layout(1000, 180, 7, 18);
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(layout.indexAt(layout.itemRect(index).center()), index);
    }
    EXPECT_EQ(layout.indexAt(QPoint(2, 2)), -1);                                        // padding
    EXPECT_EQ(layout.indexAt(QPoint(layout.itemRect(0).right() + 5, 40)), -1);          // gap
    EXPECT_EQ(layout.indexAt(layout.itemRect(0).center() + QPoint(0, 2000)), -1);       // past the end
    // A band one cell high from y 0 covers only the first row, because that row starts at the
    // padding.
    const auto [first, last] = layout.itemsIntersecting(QRect(0, 0, 1000, layout.cellHeight()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, layout.columns() - 1);
    // An empty rect gives an empty range, with first greater than last.
    const auto [none, noneLast] = layout.itemsIntersecting(QRect());
    EXPECT_GT(none, noneLast);
}

TEST(GridLayoutTest, ScrollAnchorNamesTheSideACardSticksOutOf) {
    // The visible area spans y 100 to 499 and x 0 to 799.
    const QRect visible(0, 100, 800, 400);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(10, 80, 100, 60), visible), GridLayout::top);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(10, 460, 100, 60), visible), GridLayout::bottom);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(-5, 200, 100, 60), visible), GridLayout::leading);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(750, 200, 100, 60), visible), GridLayout::trailing);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(10, 200, 100, 60), visible), GridLayout::centre);
    EXPECT_EQ(GridLayout::scrollAnchor(QRect(10, 80, 100, 60), QRect()), GridLayout::centre);
}

TEST(GridLayoutTest, ScrollOffsetPutsTheAnchorOnTheViewportAndStaysInRange) {
    const QRect frame(16, 1000, 200, 150);
    // The top edge is placed at 1000. For bottom, the card's bottom at 1150 minus the viewport
    // height of 400 gives 750. For centre, 1075 minus 200 gives 875.
    EXPECT_EQ(GridLayout::scrollOffset(frame, GridLayout::top, 400, 5000), 1000);
    EXPECT_EQ(GridLayout::scrollOffset(frame, GridLayout::bottom, 400, 5000), 750);
    EXPECT_EQ(GridLayout::scrollOffset(frame, GridLayout::centre, 400, 5000), 875);
    // An offset of 166 − 400 would be negative, so it clamps to 0.
    EXPECT_EQ(GridLayout::scrollOffset(QRect(16, 16, 200, 150), GridLayout::bottom, 400, 5000), 0);
    // The top would be 4900, but the largest offset is 5000 − 400, which is 4600.
    EXPECT_EQ(GridLayout::scrollOffset(QRect(16, 4900, 200, 100), GridLayout::top, 400, 5000), 4600);
}

} // namespace
} // namespace tavrin
