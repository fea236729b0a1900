#include "widgets/TavrinSlider.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct MappingCase {
    double x;
    double width;
    double lower;
    double upper;
    double step;
    double expected;
};

TEST(TavrinSliderMapping, PointerPositionsMapToRoundedClampedValues) {
    const MappingCase cases[] = {
        {214, 214, 0, 1, 0.3, 0.9},    // the right end: 1 rounds to 0.9, never to 1.2 or 1
        {32, 214, 0, 1, 0.25, 0.25},   // 0.125 is a half step: away from zero
        {7, 214, 0, 1, 0.25, 0},       // the track's start
        {-50, 214, 0, 1, 0, 0},        // left of the track clamps to the start
        {500, 214, 0, 1, 0, 1},        // right of it to the end
        {107, 214, 0, 1, 0, 0.5},      // continuous
        {107, 214, 3, 3, 0.5, 3},      // lower == upper writes lower
        {107, 214, -1, 1, 0.3, -0.0},  // multiples counted from zero, not from the lower bound
        {7, 214, -1, 1, 0.3, -0.9},    // -1 / 0.3 rounds to -3: -0.9, clamped inside the range
        {200, 214, 0, 1, -1, 193.0 / 200.0}, // a negative step means continuous
    };
    for (const MappingCase& c : cases) {
        EXPECT_NEAR(TavrinSlider::valueAt(c.x, c.width, c.lower, c.upper, c.step), c.expected, 1e-9)
            << "x " << c.x << " range " << c.lower << "…" << c.upper << " step " << c.step;
    }
}

TEST(TavrinSliderMapping, TrackIsWidthLessKnobAndAtLeastOne) {
    EXPECT_EQ(TavrinSlider::trackWidth(214), 200);
    EXPECT_EQ(TavrinSlider::trackWidth(15), 1);
    EXPECT_EQ(TavrinSlider::trackWidth(14), 1);
    EXPECT_EQ(TavrinSlider::trackWidth(3), 1);
    EXPECT_EQ(TavrinSlider::trackWidth(0), 1);
}

class TavrinSliderTest : public ::testing::Test {
protected:
    TavrinSliderTest() : slider(0, 1, 0.3) {
        slider.resize(214, 24);
        slider.show();
    }
    QPoint at(int x) const { return QPoint(x, 12); }
    void drag(int fromX, int toX) {
        QTest::mousePress(&slider, Qt::LeftButton, {}, at(fromX));
        QTest::mouseMove(&slider, at((fromX + toX) / 2));
        QTest::mouseMove(&slider, at(toX));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(toX));
    }
    // What a real double click delivers: press, release, double click, release.
    void doubleClick(int x) {
        QTest::mouseClick(&slider, Qt::LeftButton, {}, at(x));
        QTest::mouseDClick(&slider, Qt::LeftButton, {}, at(x));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(x));
    }
    TavrinSlider slider;
};

TEST_F(TavrinSliderTest, DragToTheEndWritesTheLastStepOnEveryChange) {
    QSignalSpy edits(&slider, &TavrinSlider::valueEdited);
    drag(20, 214);
    ASSERT_GE(edits.size(), 3); // press, moves, release
    EXPECT_NEAR(edits.first().at(0).toDouble(), 0.0, 1e-9);
    EXPECT_NEAR(edits.last().at(0).toDouble(), 0.9, 1e-9);
    EXPECT_NEAR(slider.value(), 0.9, 1e-9);
    EXPECT_FALSE(slider.isDragging());
    EXPECT_FALSE(slider.pendingValue().has_value());
}

TEST_F(TavrinSliderTest, PlainClickWritesTheValueUnderThePointer) {
    slider.setStep(0);
    QSignalSpy edits(&slider, &TavrinSlider::valueEdited);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(57));
    ASSERT_FALSE(edits.isEmpty());
    EXPECT_NEAR(edits.last().at(0).toDouble(), 0.25, 1e-9);
    EXPECT_NEAR(slider.value(), 0.25, 1e-9);
}

TEST_F(TavrinSliderTest, ValuesSetByCodeEmitNothingAndOutOfRangeIsDrawnAtTheNearerEnd) {
    QSignalSpy edits(&slider, &TavrinSlider::valueEdited);
    slider.setValue(0.6);
    slider.setRange(0, 2);
    slider.setValue(5);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(slider.value(), 5); // not rewritten
    EXPECT_DOUBLE_EQ(slider.knobOffset(), 200);
    slider.setValue(-3);
    EXPECT_DOUBLE_EQ(slider.knobOffset(), 0);
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(TavrinSliderTest, EqualBoundsRestTheKnobAtTheStartAndWriteLower) {
    slider.setRange(0.4, 0.4);
    slider.setValue(0.4);
    EXPECT_DOUBLE_EQ(slider.knobOffset(), 0);
    QSignalSpy edits(&slider, &TavrinSlider::valueEdited);
    drag(100, 200);
    ASSERT_FALSE(edits.isEmpty());
    for (const auto& edit : edits) {
        EXPECT_DOUBLE_EQ(edit.at(0).toDouble(), 0.4);
    }
}

TEST_F(TavrinSliderTest, NarrowSliderUsesATrackOfOne) {
    slider.setStep(0);
    slider.resize(10, 24);
    slider.setValue(1);
    EXPECT_DOUBLE_EQ(slider.knobOffset(), 1);
    EXPECT_DOUBLE_EQ(slider.valueAt(8), 1);
    EXPECT_DOUBLE_EQ(slider.valueAt(7.5), 0.5);
}

TEST_F(TavrinSliderTest, KnobKeepsThePointerWhileTheHostRefusesUntilTheHostValueChanges) {
    slider.setStep(0);
    slider.setValue(0.2);
    // A host that refuses every edit and puts its own value back.
    QObject::connect(&slider, &TavrinSlider::valueEdited, &slider, [this](double) { slider.setValue(0.2); });
    drag(20, 107);
    EXPECT_DOUBLE_EQ(slider.value(), 0.2);
    ASSERT_TRUE(slider.pendingValue().has_value());
    EXPECT_DOUBLE_EQ(*slider.pendingValue(), 0.5);
    EXPECT_DOUBLE_EQ(slider.shownValue(), 0.5);
    // The next change of the host's value ends it.
    slider.setValue(0.7);
    EXPECT_FALSE(slider.pendingValue().has_value());
    EXPECT_DOUBLE_EQ(slider.shownValue(), 0.7);
}

TEST_F(TavrinSliderTest, HidingEndsAPendingValue) {
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(107));
    EXPECT_TRUE(slider.isDragging());
    slider.hide();
    EXPECT_FALSE(slider.isDragging());
    EXPECT_FALSE(slider.pendingValue().has_value());
}

TEST_F(TavrinSliderTest, DoubleClickOnTheKnobCallsItsActionInsteadOfDragging) {
    slider.setStep(0);
    slider.setValue(0.5); // knob at 100…114
    int doubleClicks = 0;
    slider.setOnKnobDoubleClick([&] { ++doubleClicks; });
    QSignalSpy edits(&slider, &TavrinSlider::valueEdited);
    doubleClick(107);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(edits.size(), 2); // the first click's press and release only
    // Away from the knob a double click is two ordinary clicks, though the first moves the
    // knob under the pointer.
    const qsizetype afterKnob = edits.size();
    doubleClick(20);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_GT(edits.size(), afterKnob);
    EXPECT_NEAR(slider.value(), 13.0 / 200.0, 1e-9);
}

} // namespace
} // namespace tavrin
