/*
 * Tests the crop editor in two layers. The pure geometry in CropResizeMath covers the minimum
 * frame size, which drag role a point hits, free and aspect-locked resizing clamped to the image
 * frame, and conversion between normalised crop rects and widget frames. The live editor runs
 * inside a DevelopCanvasView whose renders the fixture finishes by hand, and those tests check
 * that drags write the store's draft rect and that Escape and Return end crop mode.
 */
#include "core/Identifiers.h"
#include "develop/ui/CropEditingDevelopImage.h"
#include "develop/ui/CropResizeMath.h"
#include "develop/ui/DevelopCanvasView.h"
#include "DevelopUiTestSupport.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

namespace M = CropResizeMath;
using Role = CropDragRole;

TEST(CropResizeMathTest, MinimumFrameSize) {
    // For 1000 by 600 the minimum is 80 by 48, 8% of each side; for 400 by 300 those would be 32
    // by 24, yet 48 by 48 is expected, so 48 acts as a floor.
    EXPECT_EQ(M::minimumSize(QRectF(0, 0, 1000, 600)), QSizeF(80, 48));
    EXPECT_EQ(M::minimumSize(QRectF(0, 0, 400, 300)), QSizeF(48, 48));
}

TEST(CropResizeMathTest, DragRolesUseHalfOpenRanges) {
    const QRectF F(0, 0, 1000, 600);
    const QRectF f(100, 100, 200, 100);
    // The frame f spans x 100..300 and y 100..200. Corner squares reach 8 outside the corner and
    // end before 12 past it (311 hits, 312 misses), edge bands start 10 outside (90 hits, 89
    // misses), the inside is a move, and points off the image frame F hit nothing.
    const struct {
        QPointF point;
        std::optional<Role> role;
    } cases[] = {
        {{92, 92}, Role::topLeft},      // 8 points outside the corner, inside the image
        {{311, 100}, Role::topRight},   {{312, 100}, std::nullopt}, // the corner square ends at +12
        {{200, 89}, std::nullopt},      {{200, 90}, Role::top},     // the band starts 10 above
        {{200, 205}, Role::bottom},     {{95, 150}, Role::left},    {{305, 150}, Role::right},
        {{200, 150}, Role::move},       {{500, 400}, std::nullopt},
        {{-1, 50}, std::nullopt},       {{1000, 50}, std::nullopt}, // outside the image frame
    };
    for (const auto& c : cases) {
        // The point is streamed so a failing case can be told apart.
        EXPECT_EQ(M::dragRole(c.point, f, F), c.role) << c.point.x() << "," << c.point.y();
    }
    // A corner handle that sticks out of the image frame takes only the part inside it.
    EXPECT_EQ(M::dragRole(QPointF(5, 5), QRectF(0, 0, 200, 100), F), Role::topLeft);
    // The same corner at x -5 lies outside the image frame, so it hits nothing even though it is
    // within 8 of the corner.
    EXPECT_EQ(M::dragRole(QPointF(-5, 5), QRectF(0, 0, 200, 100), F), std::nullopt);
}

TEST(CropResizeMathTest, FreeResizeHoldsTheImageFrameAndTheMinimumSize) {
    const QRectF F(0, 0, 1000, 600);
    const QRectF f(100, 100, 200, 100);
    // Dragging the top-left corner far out stops at the image's origin while the bottom-right
    // stays at (300, 200), giving 300 by 200.
    EXPECT_EQ(M::freeResizedFrame(Role::topLeft, f, {-500, -500}, F), QRectF(0, 0, 300, 200));
    // A right edge pulled 500 left would go negative, so the width stops at the minimum 80; the
    // vertical part of the delta is ignored by a side edge.
    EXPECT_EQ(M::freeResizedFrame(Role::right, f, {-500, 40}, F), QRectF(100, 100, 80, 100)) << "minimum width";
    // The bottom edge stops at the image's bottom, 600, so the height becomes 600 - 100 = 500.
    EXPECT_EQ(M::freeResizedFrame(Role::bottom, f, {0, 1000}, F), QRectF(100, 100, 200, 500));
    // Moving right by 900 would put x at 1000, so it is held at 1000 - 200 = 800 while y follows
    // the delta to 50.
    EXPECT_EQ(M::freeResizedFrame(Role::move, f, {900, -50}, F), QRectF(800, 50, 200, 100)) << "moved back, not shrunk";
    // A frame partly left of the image is moved inside it and grown to the 80 by 48 minimum.
    EXPECT_EQ(M::clampedFrame(QRectF(-10, 0, 10, 10), F), QRectF(0, 0, 80, 48));
}

TEST(CropResizeMathTest, LockedCornerFlipsToTheShapeThePointerSpans) {
    const QRectF F(0, 0, 1000, 600);
    const QRectF f(300, 200, 300, 200); // 3:2
    // The bottom-right (600, 400) stays fixed; the pointer at (280, 0) spans 320 wide and 400
    // tall, taller than wide, so the 3:2 lock flips to 2:3.
    const M::LockedResult flipped = M::lockedFrame(Role::topLeft, f, QPointF(280, 0), F, 1.5);
    EXPECT_NEAR(flipped.aspectRatio, 2.0 / 3, 1e-12);
    EXPECT_NEAR(flipped.frame.width() / flipped.frame.height(), 2.0 / 3, 1e-9);
    EXPECT_EQ(flipped.frame.bottomRight(), f.bottomRight()) << "the opposite corner stays";
    EXPECT_GE(flipped.frame.top(), F.top());

    // From the fixed top-left (300, 200), the pointer at (700, 300) spans 400 by 100, wider than
    // tall, so the 1.5 ratio stays.
    const M::LockedResult kept = M::lockedFrame(Role::bottomRight, f, QPointF(700, 300), F, 1.5);
    EXPECT_DOUBLE_EQ(kept.aspectRatio, 1.5);
    EXPECT_EQ(kept.frame.topLeft(), f.topLeft());

    const M::LockedResult square = M::lockedFrame(Role::topLeft, QRectF(300, 200, 200, 200), QPointF(250, 0), F, 1);
    // A ratio of 1 flipped is still 1.
    EXPECT_DOUBLE_EQ(square.aspectRatio, 1) << "a square lock has no flip";
}

TEST(CropResizeMathTest, LockedEdgeGrowsAboutItsCentreAndStopsAtTheImageFrame) {
    const QRectF F(0, 0, 1000, 600);
    const QRectF f(400, 250, 150, 100);
    const QRectF grown = M::lockedEdgeFrame(Role::top, f, QPointF(475, 260), F, 1.5);
    EXPECT_EQ(grown.center(), f.center());
    EXPECT_NEAR(grown.width() / grown.height(), 1.5, 1e-9);
    // Pulling the top edge far up caps the height at the image's 600, the ratio makes the width
    // 900, and centring it on f's centre x of 475 gives 25..925.
    EXPECT_EQ(M::lockedEdgeFrame(Role::top, f, QPointF(100, -400), F, 1.5), QRectF(25, 0, 900, 600));
}

TEST(CropResizeMathTest, NormalisedRectangles) {
    const QRectF F(50, 20, 1000, 500);
    // Relative to an image frame at (50, 20) of 1000 by 500: (150-50)/1000 = 0.1, (70-20)/500 =
    // 0.1, 500/1000 = 0.5 and 250/500 = 0.5.
    const DevelopCropRect rect = M::normalizedCropRect(QRectF(150, 70, 500, 250), F);
    EXPECT_NEAR(rect.x, 0.1, 1e-12);
    EXPECT_NEAR(rect.y, 0.1, 1e-12);
    EXPECT_NEAR(rect.width, 0.5, 1e-12);
    EXPECT_NEAR(rect.height, 0.5, 1e-12);
    // An empty image frame yields the full crop instead of a division by zero.
    EXPECT_EQ(M::normalizedCropRect(QRectF(1, 1, 5, 5), QRectF()), DevelopCropRect::full());
    // cropFrame maps the normalised rect back to the same widget rectangle.
    EXPECT_EQ(M::cropFrame(DevelopCropRect{0.1, 0.1, 0.5, 0.5}, F), QRectF(150, 70, 500, 250));
}

class CropEditorTest : public DevelopStoreTest {
protected:
    // Members are built in declaration order, so the session exists before the view that uses it.
    // The first render answered by hand is the one the session starts for the shown asset;
    // beginCropEditing with lock 1.5 starts a second, answered as index 1. Both give 300 by 200
    // images.
    CropEditorTest() : session(store, renders.services(selection, statuses)), view(store, session) {
        view.resize(600, 400);
        shown.id = makeUuid();
        selection = shown.id;
        session.setAsset(shown);
        view.show();
        renders.finish(0, 300, 200);
        store.beginCropEditing(shown.id, 1.5);
        renders.finish(1, 300, 200);
    }

    ManualRenders renders;
    DevelopRenderSession session;
    DevelopCanvasView view;
    LibraryAsset shown;
};

TEST_F(CropEditorTest, DragsWriteTheDraftAndKeysCommitOrCancel) {
    CropEditingDevelopImage& editor = view.cropEditor();
    ASSERT_TRUE(editor.isVisible());
    // A 300 by 200 image centred in the 600 by 400 view starts at ((600-300)/2, (400-200)/2) =
    // (150, 100).
    EXPECT_EQ(editor.imageFrame(), QRectF(150, 100, 300, 200));
    // The lock is on after beginCropEditing, so toggling it turns it off and lets the drag resize
    // freely.
    store.toggleCropAspectRatioLock(1.5); // free
    ASSERT_FALSE(store.isDevelopCropAspectRatioLocked());
    // (449, 299) lies inside the image frame's bottom-right corner, so the press picks the
    // bottom-right role. Moving to (350, 250) is a delta of (-99, -49), so the frame becomes 201
    // by 151, read back as 201/300 and 151/200.
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(449, 299));
    QTest::mouseMove(&editor, QPoint(350, 250));
    // The move is also sent as an event whose button state holds Qt::LeftButton, so the editor
    // sees it as a drag with the button down.
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 250), editor.mapToGlobal(QPointF(350, 250)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &move);
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(350, 250));
    ASSERT_TRUE(store.developCropDraftRect());
    EXPECT_NEAR(store.developCropDraftRect()->width, 201.0 / 300, 1e-9);
    EXPECT_NEAR(store.developCropDraftRect()->height, 151.0 / 200, 1e-9);
    EXPECT_EQ(editor.inputs().cropRect, *store.developCropDraftRect()) << "the stored draft comes back";

    // Escape cancels: crop mode ends and the draft is cleared.
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_FALSE(store.developCropDraftRect());
}

TEST_F(CropEditorTest, ReturnCommitsAndAClickOutsideTheImageDoesNothing) {
    CropEditingDevelopImage& editor = view.cropEditor();
    const auto draft = store.developCropDraftRect();
    // (20, 20) lies above and left of the image frame at (150, 100), so it hits no role: the draft
    // is unchanged and the cursor stays an arrow.
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(store.developCropDraftRect(), draft);
    EXPECT_EQ(editor.cursor().shape(), Qt::ArrowCursor);
    // Return commits the draft and leaves crop mode.
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_EQ(CropEditingDevelopImage::cursorFor(Role::move), Qt::OpenHandCursor);
    EXPECT_EQ(CropEditingDevelopImage::cursorFor(Role::left), Qt::SizeHorCursor);
    EXPECT_EQ(CropEditingDevelopImage::cursorFor(Role::bottomLeft), Qt::CrossCursor);
}

} // namespace
} // namespace tavrin::test
