/*
 * Unit tests check the pure canvas geometry: fit and display scales, the mapping from pinch scale
 * and wheel delta to zoom ratio, and the normalised viewport. A fixture then drives a
 * DevelopCanvasView through a DevelopRenderSession whose renders the test finishes or fails by
 * index. Those tests cover when the zoom view or the error label is shown, that zooming never asks
 * for a new render, and when a finished render fades in ("eases") rather than replacing the
 * picture at once.
 */
#include "core/Identifiers.h"
#include "develop/ui/DevelopCanvasGeometry.h"
#include "develop/ui/DevelopCanvasView.h"
#include "DevelopUiTestSupport.h"
#include "viewer/FullDefinitionZoomView.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

namespace G = DevelopCanvasGeometry;

TEST(DevelopCanvasGeometryTest, FitAndDisplayScales) {
    EXPECT_DOUBLE_EQ(G::fitScale(std::nullopt, {800, 600}), 1.0);
    EXPECT_DOUBLE_EQ(G::fitScale(QSize(400, 300), {800, 600}), 1.0) << "a small image is never enlarged";
    EXPECT_DOUBLE_EQ(G::fitScale(QSize(400, 300), {0, 0}), 0.25);
    EXPECT_DOUBLE_EQ(G::fitScale(QSize(0, 300), {800, 600}), 0.25);
    EXPECT_DOUBLE_EQ(G::fitScale(QSize(1600, 600), {800, 600}), 0.5);
    EXPECT_DOUBLE_EQ(G::fitScale(QSize(100000, 600), {800, 600}), 0.1);
    // The image already fits, so the fit scale is 1 and every ratio, even one outside 0…1, leaves
    // the display scale at 1.
    for (double ratio : {0.0, 0.5, 1.0, 7.0}) {
        EXPECT_DOUBLE_EQ(G::displayScale(QSize(400, 300), {800, 600}, ratio), 1.0);
    }
    // With fit 0.5, ratio 0.5 lands halfway between fit and 1:1, that is 0.5 + 0.5 × (1 − 0.5) =
    // 0.75. Ratios below 0 or above 1 are clamped to the fit scale and to 1.
    EXPECT_DOUBLE_EQ(G::displayScale(QSize(1600, 600), {800, 600}, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(G::displayScale(QSize(1600, 600), {800, 600}, -1), 0.5);
    EXPECT_DOUBLE_EQ(G::displayScale(QSize(1600, 600), {800, 600}, 3), 1.0);
}

// zoomRatioForScale inverts displayScale: scale 0.75 over fit 0.5 gives (0.75 − 0.5) / (1 − 0.5) =
// 0.5, and 3 is clamped to 1. Each wheel notch moves the ratio by 0.03 whatever the size of the
// delta (120 and 1 step the same), delta 0 leaves it alone, and the result stays within 0…1.
TEST(DevelopCanvasGeometryTest, PinchWheelAndViewport) {
    EXPECT_DOUBLE_EQ(G::zoomRatioForScale(0.75, 1.0), 0.0) << "a pinch on a fitting image sets the ratio to 0";
    EXPECT_DOUBLE_EQ(G::zoomRatioForScale(0.75, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(G::zoomRatioForScale(3, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(G::wheelZoomRatio(0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(G::wheelZoomRatio(0.5, 120), 0.53);
    EXPECT_DOUBLE_EQ(G::wheelZoomRatio(0.5, -0.01), 0.47);
    EXPECT_DOUBLE_EQ(G::wheelZoomRatio(0.99, 1), 1.0);
    EXPECT_DOUBLE_EQ(G::wheelZoomRatio(0.01, -1), 0.0);

    // A 400×200 image at scale 1 centred in a 600×400 view: the whole image is visible.
    const auto whole = G::normalisedViewport(QRectF(0, 0, 600, 400), {600, 400}, QSize(400, 200), 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, QRectF(0, 0, 1, 1));
    // 2000×1000 at scale 0.5 is drawn 1000×500, so a 500×250 visible rectangle from the origin
    // covers half of each axis.
    const auto quarter = G::normalisedViewport(QRectF(0, 0, 500, 250), {500, 250}, QSize(2000, 1000), 0.5);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(*quarter, QRectF(0, 0, 0.5, 0.5));
    // The 400×200 image is centred in 600×400 and spans x 100–500 and y 100–300, so a 50×50
    // rectangle at the origin touches none of it.
    EXPECT_FALSE(G::normalisedViewport(QRectF(0, 0, 50, 50), {600, 400}, QSize(400, 200), 1))
        << "a visible rectangle that misses the image records nothing";
    // At scale 0 the image has no size on screen, so no viewport can be derived.
    EXPECT_FALSE(G::normalisedViewport(QRectF(0, 0, 600, 400), {600, 400}, QSize(400, 200), 0));
}

class DevelopCanvasViewTest : public DevelopStoreTest {
protected:
    // The members are built in declaration order: renders must exist before the session takes its
    // services, and the session before the view that shows it.
    DevelopCanvasViewTest() : session(store, renders.services(selection, statuses)), view(store, session) {
        view.resize(600, 400);
    }

    ManualRenders renders;
    DevelopRenderSession session;
    DevelopCanvasView view;
};

TEST_F(DevelopCanvasViewTest, ShowsTheRenderInTheZoomViewAndRecordsItsViewport) {
    LibraryAsset shown;
    shown.id = makeUuid();
    selection = shown.id;
    session.setAsset(shown);
    view.show();
    ASSERT_EQ(renders.renders.size(), 1) << "showing the canvas asks for no second render";
    EXPECT_FALSE(view.zoomView().isVisible());
    // A 1200×800 render in the 600×400 view fits at 600/1200 = 400/800 = 0.5, and at ratio 0 the
    // store's zoom scale equals that fit scale.
    renders.finish(0, 1200, 800);
    EXPECT_TRUE(view.zoomView().isVisible());
    EXPECT_DOUBLE_EQ(view.fitScale(), 0.5);
    EXPECT_DOUBLE_EQ(store.developZoomScale(), 0.5);
    EXPECT_EQ(view.zoomView().inputs().image.width(), 1200);

    store.setDevelopZoomRatio(1);
    EXPECT_DOUBLE_EQ(store.developZoomScale(), 1.0);
    EXPECT_DOUBLE_EQ(view.zoomView().inputs().displayScale, 1.0);
    EXPECT_EQ(renders.renders.size(), 1) << "zooming renders nothing";

    // At scale 1 the 1200×800 image is drawn full size, so a 600×400 visible rectangle covers the
    // top-left quarter.
    view.recordViewport(QRectF(0, 0, 600, 400), QSizeF(600, 400));
    const auto recorded = store.developViewport(shown.id);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->normalizedVisibleRect, QRectF(0, 0, 0.5, 0.5));

    // From ratio 1, one notch down gives 1 − 0.03 = 0.97. Scale 0.5 then equals the fit scale, so
    // the ratio becomes 0.
    view.applyWheelZoom(-1);
    EXPECT_DOUBLE_EQ(store.developZoomRatio(), 0.97);
    view.applyZoomScale(0.5);
    EXPECT_DOUBLE_EQ(store.developZoomRatio(), 0.0);

    store.beginCropEditing(shown.id, 1.5);
    EXPECT_FALSE(view.zoomView().isVisible()) << "the crop editor takes the zoom view's place";
}

TEST_F(DevelopCanvasViewTest, APhotoThatCannotBeRenderedShowsWhyInPlaceOfThePicture) {
    LibraryAsset moved;
    moved.id = makeUuid();
    selection = moved.id;
    session.setAsset(moved);
    view.show();
    renders.fail(0, QStringLiteral("The file could not be opened."));
    EXPECT_TRUE(view.errorLabel().isVisible());
    EXPECT_EQ(view.errorLabel().text(), QStringLiteral("The file could not be opened."));
    EXPECT_EQ(view.errorLabel().textFormat(), Qt::PlainText);
    EXPECT_FALSE(view.zoomView().isVisible());

    // The next photo renders: the word goes.
    LibraryAsset next;
    next.id = makeUuid();
    selection = next.id;
    session.setAsset(next);
    EXPECT_FALSE(view.errorLabel().isVisible());
    renders.finish(1);
    EXPECT_TRUE(view.zoomView().isVisible());

    // A failed render over a picture on screen keeps the picture and shows no word over it.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    renders.fail(2, QStringLiteral("Out of memory."));
    EXPECT_FALSE(view.errorLabel().isVisible());
    EXPECT_TRUE(view.zoomView().isVisible());
}

TEST_F(DevelopCanvasViewTest, ANewRenderOfThePhotoEasesInAndANewPhotoShowsAtOnce) {
    LibraryAsset first;
    first.id = makeUuid();
    selection = first.id;
    session.setAsset(first);
    view.show();
    renders.finish(0);
    EXPECT_FALSE(view.isEasingImageChange()) << "the first image has nothing to ease from";

    // Render indices run in order of request: 0 is the first photo and 1 and 2 are exposure
    // changes. Index 3 is the second photo and 4 is the render requested when crop editing begins.
    // Index 5 comes after the crop is cancelled, 6 is the render during the drag and 7 is the full
    // render after the drag.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    ASSERT_EQ(renders.renders.size(), 2);
    renders.finish(1);
    EXPECT_TRUE(view.isEasingImageChange());
    EXPECT_TRUE(waitUntil([&] { return !view.isEasingImageChange(); }, 2000));
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 2);
    renders.finish(2);
    ASSERT_TRUE(view.isEasingImageChange());
    store.setDevelopZoomRatio(0.5);
    EXPECT_FALSE(view.isEasingImageChange()) << "a zoom ends the fade of a picture at the old scale";

    LibraryAsset second;
    second.id = makeUuid();
    selection = second.id;
    session.setAsset(second);
    EXPECT_FALSE(view.zoomView().isVisible()) << "the previous photo leaves at once";
    ASSERT_EQ(renders.renders.size(), 4);
    renders.finish(3);
    EXPECT_FALSE(view.isEasingImageChange());

    // A render arriving while the crop editor is up shows at once as well.
    store.beginCropEditing(second.id, 1.5);
    ASSERT_EQ(renders.renders.size(), 5);
    renders.finish(4);
    EXPECT_FALSE(view.isEasingImageChange());
    store.cancelCropEditing();
    renders.finish(5);
    EXPECT_TRUE(waitUntil([&] { return !view.isEasingImageChange(); }, 2000));

    // After a slider's release, the full render of the value on screen only sharpens it.
    store.beginAdjustmentDrag();
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.5);
    ASSERT_EQ(renders.renders.size(), 7);
    ASSERT_FALSE(renders.renders[6].request.maximumSize.isEmpty());
    renders.finish(6, 300, 200);
    EXPECT_FALSE(view.isEasingImageChange());
    store.endAdjustmentDrag();
    ASSERT_EQ(renders.renders.size(), 8);
    ASSERT_TRUE(renders.renders[7].request.maximumSize.isEmpty());
    renders.finish(7);
    EXPECT_FALSE(view.isEasingImageChange());
}

} // namespace
} // namespace tavrin::test
