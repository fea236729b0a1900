/*
 * Tests three toolbar controls on their own: the three-flag segmented filter, the thumbnail size
 * view and the zoom view with its buttons. Each test drives a control with synthetic mouse events
 * or setters, and records what it reports with QSignalSpy. A recurring rule is that a value set by
 * the owner moves the control without a report, while user input reports.
 */
#include "review/MultiSelectSegmentedFilterControl.h"
#include "review/ThumbnailSizeToolbarView.h"
#include "viewer/ZoomToolbarButton.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/TavrinSlider.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Clicks the centre of the segment's rectangle, so the hit lands on that segment whatever its
// width.
void clickSegment(SegmentedControl& control, int segment) {
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(segment).center());
}

TEST(MultiSelectSegmentedFilterControlTest, SegmentsAreIndependentAndEveryClickReportsAllThree) {
    MultiSelectSegmentedFilterControl control;
    control.resize(control.sizeHint());
    control.show();
    // The three widths add up to 248, the fixed flag filter width the toolbar layout test expects.
    EXPECT_EQ(control.segmentRect(0).width(), 82);
    EXPECT_EQ(control.segmentRect(1).width(), 92);
    EXPECT_EQ(control.segmentRect(2).width(), 74);
    EXPECT_EQ(control.label(1), "Rejected");

    QSignalSpy changed(&control, &MultiSelectSegmentedFilterControl::segmentsChanged);
    clickSegment(control, 0);
    clickSegment(control, 1);
    ASSERT_EQ(changed.count(), 2);
    // Each report carries all three states in the order picked, rejected, tagged. The second click
    // adds Rejected without clearing Picked.
    EXPECT_EQ(changed.at(1), (QList<QVariant>{true, true, false})); // Picked stays on
    clickSegment(control, 2);
    EXPECT_EQ(changed.at(2), (QList<QVariant>{true, true, true}));
    clickSegment(control, 0);
    EXPECT_EQ(changed.at(3), (QList<QVariant>{false, true, true}));

    // Values from the owner show without a report.
    control.setValues(true, false, false);
    // Still four reports: setValues changes the states silently.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(control.picked());
    EXPECT_FALSE(control.rejected());
    EXPECT_FALSE(control.tagged());
}

TEST(ThumbnailSizeToolbarViewTest, SliderStaysOnTheGridOfTwoFrom140To260) {
    // Built with an initial size of 180, which the slider shows at once.
    ThumbnailSizeToolbarView view(180);
    view.show();
    EXPECT_EQ(view.titleLabel()->text(), "Thumbnail size");
    TavrinSlider* slider = view.slider();
    EXPECT_EQ(slider->size(), QSize(180, 28));
    EXPECT_EQ(slider->value(), 180);

    QSignalSpy changed(&view, &ThumbnailSizeToolbarView::thumbnailSizeChanged);
    const int y = slider->height() / 2;
    // Presses at x = 90, the middle of the 180-point slider.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(90, y));
    // Drags from 40 points before the slider to 40 past its end in 3-point steps. The overshoot
    // must clamp to 140 and 260, and the odd step must still land on even values.
    for (int x = -40; x <= 220; x += 3) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(230, y));
    ASSERT_GT(changed.count(), 20);
    bool sawLowest = false;
    bool sawHighest = false;
    for (const QList<QVariant>& call : changed) {
        const double value = call.at(0).toDouble();
        EXPECT_GE(value, 140);
        EXPECT_LE(value, 260);
        // A zero remainder modulo 2 proves every reported size lies on the grid of two.
        EXPECT_DOUBLE_EQ(std::fmod(value, 2.0), 0.0) << value;
        sawLowest = sawLowest || value == 140;
        sawHighest = sawHighest || value == 260;
    }
    EXPECT_TRUE(sawLowest);
    EXPECT_TRUE(sawHighest);

    const int reports = changed.count();
    view.setThumbnailSize(220); // from the store: moves the knob, reports nothing
    EXPECT_EQ(slider->value(), 220);
    EXPECT_EQ(changed.count(), reports);
}

TEST(ZoomToolbarViewTest, HighlightsFitAndOneToOneAtTheirThresholds) {
    struct Case {
        double value;
        bool fit;
        bool oneToOne;
    };
    // Fit is highlighted up to 0.001 inclusive (0 included) and 1:1 from 0.999 upward, above 1 as
    // well. Between them, for example at 0.5, neither is highlighted.
    const Case cases[] = {{0, true, false},      {0.0005, true, false},  {0.001, true, false}, {0.002, false, false},
                          {0.5, false, false},   {0.998, false, false},  {0.999, false, true}, {0.9995, false, true},
                          {1, false, true},      {1.7, false, true}};
    ZoomToolbarView view(28);
    for (const Case& c : cases) {
        view.setZoomValue(c.value);
        EXPECT_EQ(view.fitButton()->isSelected(), c.fit) << c.value;
        EXPECT_EQ(view.oneToOneButton()->isSelected(), c.oneToOne) << c.value;
    }
}

TEST(ZoomToolbarViewTest, ButtonsReportTheirValueAgainAndTheSliderItsSteps) {
    ZoomToolbarView view(28);
    view.show();
    EXPECT_EQ(view.slider()->size(), QSize(180, 28));
    EXPECT_EQ(view.oneToOneButton()->accessibleName(), "1:1");
    EXPECT_EQ(view.fitButton()->accessibleName(), "Fit Size");
    EXPECT_EQ(view.oneToOneButton()->height(), 28);
    QSignalSpy changed(&view, &ZoomToolbarView::zoomValueChanged);
    // Starts at 1 so the 1:1 button is already selected. Its click must still report 1 again.
    view.setZoomValue(1);
    QTest::mouseClick(view.oneToOneButton(), Qt::LeftButton);
    QTest::mouseClick(view.fitButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 1.0);
    EXPECT_EQ(changed.at(1).at(0).toDouble(), 0.0);
    EXPECT_TRUE(view.oneToOneButton()->isEnabled()); // a selected button is never disabled

    // A click at x = 90, halfway along the 180-point slider, reports about 0.5, rounded to
    // hundredths.
    QTest::mouseClick(view.slider(), Qt::LeftButton, {}, QPoint(90, 14));
    ASSERT_GE(changed.count(), 3); // the press and the release each report
    const double value = changed.last().at(0).toDouble();
    EXPECT_NEAR(value, std::round(value * 100) / 100, 1e-9);
    EXPECT_NEAR(value, 0.5, 0.02);
    EXPECT_EQ(view.zoomValue(), 1.0); // the owner feeds the new value back, not the view
}

TEST(ZoomToolbarButtonTest, AccessibilityLabelIsEmptyWithoutOne) {
    // Built with an empty accessibility label and no second value.
    ZoomToolbarButton button(QStringLiteral("1:1"), std::nullopt, QString());
    EXPECT_TRUE(button.accessibleName().isEmpty());
    EXPECT_EQ(button.sizeHint().height(), ZoomToolbarButton::buttonHeight);
}

} // namespace
} // namespace tavrin
