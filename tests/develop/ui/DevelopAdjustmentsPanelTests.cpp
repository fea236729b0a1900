/*
 * Tests the develop adjustments panel. Static helpers give each row's default check, value text
 * and short label, and the panel derives the crop aspect ratio from an asset's size and crop rect.
 * On a DevelopStoreTest with one catalogued asset, section resets, slider drags, row reset
 * buttons, angle steps and the crop and lock buttons all act on the develop store. Those tests
 * also check its debounced saves, which a flush writes to the catalog.
 */
#include "develop/ui/DevelopAdjustmentRowView.h"
#include "develop/ui/DevelopAdjustmentSectionView.h"
#include "develop/ui/DevelopAdjustmentsPanelView.h"
#include "develop/ui/DevelopGeometrySectionView.h"
#include "DevelopUiTestSupport.h"
#include "widgets/TavrinSlider.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using Field = DevelopAdjustmentField;
using Row = DevelopAdjustmentRowView;

TEST(DevelopAdjustmentRowTest, DefaultsAndValueTexts) {
    // Some defaults are not zero: 200 for sharpening and 80 for sharpen detail.
    EXPECT_TRUE(Row::isAtDefault(Field::sharpening, 200));
    EXPECT_TRUE(Row::isAtDefault(Field::sharpenDetail, 80));
    EXPECT_FALSE(Row::isAtDefault(Field::sharpenDetail, 0));
    // Saturation is shown as a multiplier with two decimals, signed fields carry a + even at zero,
    // exposure and angle keep one decimal, the radius two, and whites print as a bare integer.
    const struct {
        Field field;
        double value;
        const char* text;
    } cases[] = {
        {Field::saturation, 1.05, "x1.05"},   {Field::tint, 0, "+0"},          {Field::temperatureOffsetK, 0, "+0K"},
        {Field::exposureEV, -5, "-5.0EV"},    {Field::exposureEV, 1, "+1.0EV"}, {Field::temperatureOffsetK, -250, "-250K"},
        {Field::angleDegrees, 0, "+0.0°"},    {Field::sharpenRadius, 0.5, "0.50"}, {Field::whites, 12, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Row::valueText(c.field, c.value), QString::fromUtf8(c.text)) << c.text;
    }
    // The short label is checked exactly as the panel shows it.
    EXPECT_EQ(Row::shortLabel(Field::luminanceNoiseReduction), QStringLiteral("Luminescence"));
}

TEST(DevelopAdjustmentRowTest, CropAspectRatio) {
    LibraryAsset asset;
    asset.width = 6000;
    asset.height = 4000;
    // A 6000 by 4000 asset gives 6000/4000 = 1.5 uncropped; half the width gives 3000/4000 = 0.75.
    EXPECT_DOUBLE_EQ(DevelopAdjustmentsPanelView::currentCropAspectRatio(asset, DevelopCropRect::full()), 1.5);
    EXPECT_DOUBLE_EQ(DevelopAdjustmentsPanelView::currentCropAspectRatio(asset, DevelopCropRect{0, 0, 0.5, 1}), 0.75);
    asset.width = 0;
    // A zero width, or no asset at all, falls back to a ratio of 1.
    EXPECT_DOUBLE_EQ(DevelopAdjustmentsPanelView::currentCropAspectRatio(asset, DevelopCropRect::full()), 1);
    EXPECT_DOUBLE_EQ(DevelopAdjustmentsPanelView::currentCropAspectRatio(std::nullopt, DevelopCropRect::full()), 1);
}

class DevelopAdjustmentsPanelTest : public DevelopStoreTest {
protected:
    DevelopAdjustmentsPanelTest() : panel(store) { panel.resize(300, 900); }

    // Selects a catalogued asset and waits for its stored adjustments.
    LibraryAsset selectAsset() {
        const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
        selection = asset.id;
        // The load must finish before the panel is given the asset, so the panel starts from the
        // stored adjustments.
        EXPECT_TRUE(await(store.selectedAssetDidChange(asset.id)));
        panel.setAsset(asset);
        return asset;
    }

    DevelopAdjustmentsPanelView panel;
};

TEST_F(DevelopAdjustmentsPanelTest, ResetSectionOnACollapsedCardResetsEveryFieldWithOneSave) {
    const LibraryAsset asset = selectAsset();
    // The fourth section holds the sharpening rows and starts collapsed.
    DevelopAdjustmentSectionView& sharpening = panel.section(3);
    EXPECT_FALSE(sharpening.isExpanded());
    store.setAdjustmentValue(Field::sharpening, 500);
    store.setAdjustmentValue(Field::sharpenRadius, 2);
    store.setAdjustmentValue(Field::sharpenDetail, 10);
    store.setAdjustmentValue(Field::sharpenMask, 40);
    // The flush stores the edited values, so the later pending save can only come from the reset.
    ASSERT_TRUE(await(store.flushPendingSave()));

    // The reset restores all four fields to their defaults 200, 0.5, 80 and 0 and leaves the last
    // reset field selected.
    sharpening.resetSectionButton().click();
    const DevelopAdjustments shown = store.developAdjustments();
    EXPECT_EQ(std::make_tuple(shown.sharpening, shown.sharpenRadius, shown.sharpenDetail, shown.sharpenMask),
              std::make_tuple(200.0, 0.5, 80.0, 0.0));
    EXPECT_EQ(store.selectedDevelopAdjustmentField(), Field::sharpenMask);
    EXPECT_TRUE(store.hasPendingSave()) << "the four resets wait as one save";
    ASSERT_TRUE(await(store.flushPendingSave()));
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_DOUBLE_EQ(catalogStore->developAdjustments(asset.id)->sharpenDetail, 80);
}

TEST_F(DevelopAdjustmentsPanelTest, HoldingASliderIsADragUntilItsLastValueIsIn) {
    selectAsset();
    panel.show();
    DevelopAdjustmentRowView* exposure = panel.section(1).rows().at(0);
    TavrinSlider& slider = exposure->slider();
    QList<std::pair<bool, double>> edits;
    // Each change records whether a drag was in progress when that value arrived.
    QObject::connect(&store, &DevelopStore::developAdjustmentsChanged, &store, [&] {
        edits.append({store.isDraggingDevelopAdjustment(), store.developAdjustments().exposureEV});
    });
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, y));
    EXPECT_TRUE(store.isDraggingDevelopAdjustment());
    QTest::mouseMove(&slider, QPoint(slider.width() * 3 / 4, y));
    // A release at seven eighths of the slider lies past its middle, so the exposure ends
    // positive.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() * 7 / 8, y));
    ASSERT_FALSE(edits.isEmpty());
    for (const auto& [dragging, value] : std::as_const(edits)) {
        EXPECT_TRUE(dragging) << "every value of the drag, the release's too, is edited during it";
    }
    EXPECT_GT(edits.last().second, 0);
    // The drag ends only after the release's value is in, so the test polls for it instead of
    // checking at once.
    QTRY_VERIFY(!store.isDraggingDevelopAdjustment());

    // A row that goes away while its slider is held ends the drag.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 4, y));
    ASSERT_TRUE(store.isDraggingDevelopAdjustment());
    panel.hide();
    EXPECT_FALSE(store.isDraggingDevelopAdjustment());
}

TEST_F(DevelopAdjustmentsPanelTest, LoadingNeverEditsAndControlsTakeNoFocus) {
    selectAsset();
    // Loading the stored adjustments fills the controls without starting a save.
    EXPECT_FALSE(store.hasPendingSave()) << "opening an asset saves nothing";
    const QList<QWidget*> all = panel.findChildren<QWidget*>();
    for (QWidget* widget : all) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<TavrinSlider*>(widget)) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->metaObject()->className();
        }
    }
    DevelopAdjustmentRowView* exposure = panel.section(1).rows().at(0);
    // The reset button is off while the value sits at its default.
    EXPECT_FALSE(exposure->resetButton().isEnabled());
    store.setAdjustmentValue(Field::exposureEV, 1);
    EXPECT_EQ(exposure->displayedValueText(), QStringLiteral("+1.0EV"));
    EXPECT_DOUBLE_EQ(exposure->slider().value(), 1);
    EXPECT_TRUE(exposure->resetButton().isEnabled());
    // Resetting brings exposure back to 0 and makes it the selected field.
    exposure->resetButton().click();
    EXPECT_DOUBLE_EQ(store.developAdjustments().exposureEV, 0);
    EXPECT_EQ(store.selectedDevelopAdjustmentField(), Field::exposureEV);
}

TEST_F(DevelopAdjustmentsPanelTest, AngleStepsStopAtTheRangeAndCropButtonsDriveTheStore) {
    selectAsset();
    DevelopGeometrySectionView& geometry = panel.geometry();
    // At -45 a left step changes nothing; from 44.5 a right step stops at 45, so the angle stays
    // within -45..45.
    store.resetAdjustmentValue(Field::angleDegrees, -45);
    geometry.rotateLeftButton().click();
    EXPECT_DOUBLE_EQ(store.developAdjustments().angleDegrees, -45);
    store.resetAdjustmentValue(Field::angleDegrees, 44.5);
    geometry.rotateRightButton().click();
    EXPECT_DOUBLE_EQ(store.developAdjustments().angleDegrees, 45);
    EXPECT_EQ(geometry.angleText(), QString::fromUtf8("+45.0°"));
    geometry.resetAngleButton().click();
    EXPECT_DOUBLE_EQ(store.developAdjustments().angleDegrees, 0);

    // Entering crop mode locks the ratio to the asset's size, 96/64 = 1.5 for the first test
    // asset.
    geometry.cropButton().click();
    EXPECT_TRUE(store.isEditingDevelopCrop());
    EXPECT_EQ(geometry.cropButton().toolTip(), QStringLiteral("Apply the crop frame and exit crop mode"));
    EXPECT_EQ(store.developCropAspectRatioLock(), std::optional<double>(96.0 / 64));
    geometry.lockButton().click();
    EXPECT_FALSE(store.isDevelopCropAspectRatioLocked());
    EXPECT_EQ(geometry.lockButton().toolTip(), QStringLiteral("Lock aspect ratio"));
    // A second click on the crop button applies the frame and leaves crop mode.
    geometry.cropButton().click();
    EXPECT_FALSE(store.isEditingDevelopCrop());
}

} // namespace
} // namespace tavrin::test
