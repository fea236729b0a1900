#include "widgets/WrappingTagCloud.h"
#include "widgets/WrappingTagLayout.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

QList<QSize> chips(std::initializer_list<int> widths, int height) {
    QList<QSize> sizes;
    for (int w : widths) {
        sizes.append(QSize(w, height));
    }
    return sizes;
}

TEST(WrappingTagLayout, MeasuresWithTheStrictWrapRule) {
    const struct {
        QList<QSize> sizes;
        std::optional<int> width;
        QSize expected;
    } cases[] = {
        {chips({60, 60, 60}, 20), 200, {200, 20}},   // 196 is not above 200
        {chips({60, 60, 60}, 20), 196, {196, 20}},   // ending exactly at the edge stays
        {chips({60, 60, 60}, 20), 190, {190, 48}},   // the third wraps: 20 + 8 + 20
        {chips({80, 90, 100, 60, 120}, 30), 300, {300, 68}},
        {chips({80, 90, 100, 60, 120}, 30), std::nullopt, {482, 30}}, // ideal size: one row
        {chips({80, 90, 100, 60, 120}, 30), 0, {482, 30}},
        {chips({300}, 20), 200, {200, 20}},          // too wide: a row of its own
        {{QSize(40, 20), QSize(40, 30)}, 200, {200, 30}},
        {{}, 150, {150, 0}},
        {{}, std::nullopt, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrappingTagLayout::sizeThatFits(c.sizes, c.width, 8), c.expected) << "width " << c.width.value_or(-1);
    }
}

TEST(WrappingTagLayout, PlacesRowsTopAlignedFromTheLeadingEdge) {
    const QList<QPoint> profiles = WrappingTagLayout::placements(chips({80, 90, 100, 60, 120}, 30), QRect(10, 5, 300, 100), 8);
    EXPECT_EQ(profiles, QList<QPoint>({{10, 5}, {98, 5}, {196, 5}, {10, 43}, {78, 43}}));

    const QList<QPoint> mixed = WrappingTagLayout::placements({QSize(40, 20), QSize(40, 30), QSize(200, 10)}, QRect(0, 0, 100, 100), 8);
    EXPECT_EQ(mixed, QList<QPoint>({{0, 0}, {48, 0}, {0, 38}}));

    const QList<QPoint> wide = WrappingTagLayout::placements(chips({300, 20}, 20), QRect(0, 0, 200, 100), 8);
    EXPECT_EQ(wide, QList<QPoint>({{0, 0}, {0, 28}}));
}

class FixedChip : public QWidget {
public:
    explicit FixedChip(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST(WrappingTagCloud, WrapsChipsAtTheOfferedWidth) {
    WrappingTagCloud cloud;
    for (int i = 0; i < 3; ++i) {
        cloud.addChip(new FixedChip(QSize(60, 20)));
    }
    ASSERT_TRUE(cloud.hasHeightForWidth());
    EXPECT_EQ(cloud.heightForWidth(200), 20);
    EXPECT_EQ(cloud.heightForWidth(190), 48);
    EXPECT_EQ(cloud.sizeHint(), QSize(196, 20));

    cloud.resize(190, 48);
    cloud.show();
    EXPECT_EQ(cloud.chipAt(2)->geometry(), QRect(0, 28, 60, 20));
    EXPECT_EQ(cloud.chipAt(1)->geometry(), QRect(68, 0, 60, 20));

    // A hidden chip takes no place.
    cloud.chipAt(1)->hide();
    EXPECT_EQ(cloud.heightForWidth(190), 20);
    cloud.tagLayout()->activate();
    EXPECT_EQ(cloud.chipAt(2)->geometry(), QRect(68, 0, 60, 20));

    cloud.clearChips();
    EXPECT_EQ(cloud.chipCount(), 0);
    EXPECT_EQ(cloud.heightForWidth(190), 0);
}

} // namespace
} // namespace tavrin
