#include "widgets/RatingStarsFilterControl.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Range = RatingStarsFilterControl::Range;

class RatingStarsFilterControlTest : public ::testing::Test {
protected:
    RatingStarsFilterControlTest() { control.show(); }

    void click(int star, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(&control, Qt::LeftButton, modifiers, control.starRect(star).center());
    }
    // "F" filled and yellow, "h" hollow but yellow, "-" hollow and grey, star 1 first.
    QString stars() const {
        QString drawn;
        for (int v = 1; v <= 5; ++v) {
            const bool filled = RatingStarsFilterControl::starSymbol(v, control.range()) == Icon::starFilled;
            const bool yellow = RatingStarsFilterControl::isStarHighlighted(v, control.range());
            drawn += filled && yellow ? 'F' : filled ? 'f' : yellow ? 'h' : '-';
        }
        return drawn;
    }

    RatingStarsFilterControl control;
};

TEST_F(RatingStarsFilterControlTest, PlainClicksSetAndClearTheLowerBound) {
    EXPECT_EQ(control.summary(), "Any rating");
    EXPECT_EQ(stars(), "-----");
    click(3);
    EXPECT_EQ(control.summary(), "3+ stars");
    EXPECT_EQ(stars(), "FFF--");
    click(3);
    EXPECT_EQ(control.summary(), "Any rating");
    EXPECT_EQ(control.range(), Range{});
}

TEST_F(RatingStarsFilterControlTest, ShiftClicksExtendFromTheLowerBoundAsAnchor) {
    QSignalSpy edits(&control, &RatingStarsFilterControl::ratingRangeEdited);
    control.setRange(3, std::nullopt);
    EXPECT_TRUE(edits.isEmpty()); // set by code

    click(5, Qt::ShiftModifier);
    EXPECT_EQ(control.summary(), "3-5 stars");
    EXPECT_EQ(stars(), "hhFFF");
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(control.summary(), "1-3 stars"); // the old maximum 5 is dropped
    EXPECT_EQ(stars(), "FFF--");
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits.last().at(0).value<std::optional<int>>(), 1);
    EXPECT_EQ(edits.last().at(1).value<std::optional<int>>(), 3);
}

TEST_F(RatingStarsFilterControlTest, SelectionRules) {
    struct Case {
        Range before;
        int star;
        bool shift;
        Range after;
        const char* summary;
    };
    const Case cases[] = {
        {{}, 4, true, {4, std::nullopt}, "4+ stars"},
        {{2, 4}, 2, false, {2, std::nullopt}, "2+ stars"}, // a set maximum prevents the clearing
        {{3, std::nullopt}, 3, true, {3, 3}, "3-3 stars"},
        {{3, 5}, 4, false, {4, std::nullopt}, "4+ stars"},
        {{std::nullopt, 4}, 2, false, {2, std::nullopt}, "2+ stars"},
    };
    for (const Case& c : cases) {
        const Range after = RatingStarsFilterControl::selectRating(c.star, c.shift, c.before);
        EXPECT_EQ(after, c.after) << "star " << c.star << " shift " << c.shift;
        EXPECT_EQ(RatingStarsFilterControl::summaryText(after), c.summary);
    }
}

TEST_F(RatingStarsFilterControlTest, MaximumWithoutMinimumAndUpsideDownRangesDrawQuietly) {
    control.setRange(std::nullopt, 4);
    EXPECT_EQ(control.summary(), "Any rating");
    EXPECT_EQ(stars(), "-----");

    control.setRange(4, 2); // e.g. from a stored preset
    EXPECT_EQ(control.summary(), "4-2 stars");
    EXPECT_EQ(stars(), "hhhh-");
    EXPECT_FALSE(control.grab().isNull());
}

TEST_F(RatingStarsFilterControlTest, ClickOutsideTheStarsAndHiddenSummaryChangeNothing) {
    QSignalSpy edits(&control, &RatingStarsFilterControl::ratingRangeEdited);
    const QRect first = control.starRect(1);
    const QRect second = control.starRect(2);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint((first.right() + second.left()) / 2 + 1, first.center().y()));
    EXPECT_TRUE(edits.isEmpty());

    RatingStarsFilterControl bare(false);
    bare.show();
    QTest::mouseClick(&bare, Qt::LeftButton, {}, bare.starRect(2).center());
    EXPECT_EQ(bare.range(), (Range{2, std::nullopt}));
    EXPECT_EQ(bare.sizeHint().height(), RatingStarsFilterControl::starSize);
}

} // namespace
} // namespace tavrin
