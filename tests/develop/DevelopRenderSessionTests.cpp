#include "DevelopTestSupport.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using Field = DevelopAdjustmentField;

class DevelopRenderSessionTest : public DevelopStoreTest {
protected:
    DevelopRenderSessionTest() : session(store, renders.services(selection, statuses)) {}

    LibraryAsset asset(const QString& name) {
        LibraryAsset made;
        made.id = makeUuid();
        made.filePath = QStringLiteral("/photos/") + name;
        made.fileName = name;
        return made;
    }
    void show(const LibraryAsset& shown) {
        selection = shown.id;
        session.setAsset(shown);
    }

    ManualRenders renders;
    DevelopRenderSession session;
};

TEST_F(DevelopRenderSessionTest, FiveStepsDuringARenderDropItsResultAndRenderTheFifthOnce) {
    show(asset("a.dng"));
    ASSERT_EQ(renders.renders.size(), 1);
    for (int step = 1; step <= 5; ++step) {
        store.setAdjustmentValue(Field::exposureEV, 0.1 * step);
    }
    EXPECT_EQ(renders.renders.size(), 1) << "nothing more runs while the first render is in flight";
    renders.finish(0, 11);
    EXPECT_FALSE(session.renderedImage()) << "the overtaken result is never shown";
    ASSERT_EQ(renders.renders.size(), 2);
    EXPECT_DOUBLE_EQ(renders.renders[1].request.adjustments.exposureEV, 0.5);
    EXPECT_TRUE(store.isRenderingDevelopPreview());
    renders.finish(1, 22);
    ASSERT_TRUE(session.renderedImage());
    EXPECT_EQ(session.renderedImage()->width, 22);
    EXPECT_DOUBLE_EQ(session.shownRequest()->adjustments.exposureEV, 0.5);
    EXPECT_EQ(renders.renders.size(), 2);
    EXPECT_FALSE(session.isPreviewRendering());
    EXPECT_FALSE(store.isRenderingDevelopPreview());
}

TEST_F(DevelopRenderSessionTest, AStepAndItsUndoShowTheRunningRenderWithoutASecond) {
    show(asset("a.dng"));
    store.setAdjustmentValue(Field::contrast, 20);
    store.setAdjustmentValue(Field::contrast, 0);
    renders.finish(0);
    EXPECT_TRUE(session.renderedImage());
    EXPECT_EQ(renders.renders.size(), 1);
    EXPECT_FALSE(session.pendingPreviewRequest());
    // Equal values published again ask for nothing.
    store.setAdjustmentValue(Field::contrast, 0);
    EXPECT_EQ(renders.renders.size(), 1);
}

// A full render overtaken while it runs would be dropped unseen: it is asked to stop, and the
// newest request renders as soon as it has. A frame of a drag is shown even when overtaken, so
// it runs to its end.
TEST_F(DevelopRenderSessionTest, AnOvertakenFullRenderIsStoppedAndTheNewestRendersNext) {
    session.setDisplaySize(QSize(600, 400));
    show(asset("a.dng"));
    renders.finish(0, 4000, 3000);
    store.setAdjustmentValue(Field::exposureEV, 0.5);
    ASSERT_EQ(renders.renders.size(), 2);
    EXPECT_FALSE(renders.renders[1].cancel->load());
    store.setAdjustmentValue(Field::exposureEV, 0.6);
    EXPECT_TRUE(renders.renders[1].cancel->load()) << "its picture would never be shown";
    renders.stop(1);
    EXPECT_TRUE(statuses.isEmpty()) << "a stopped render is no failure";
    EXPECT_EQ(session.renderedImage()->width, 4000);
    ASSERT_EQ(renders.renders.size(), 3);
    EXPECT_DOUBLE_EQ(renders.renders[2].request.adjustments.exposureEV, 0.6);
    EXPECT_TRUE(store.isRenderingDevelopPreview());

    // Overtaken by a value and then by the running one again: the stopped render still has to be
    // made, so it is made anew.
    store.setAdjustmentValue(Field::exposureEV, 0.7);
    EXPECT_TRUE(renders.renders[2].cancel->load());
    store.setAdjustmentValue(Field::exposureEV, 0.6);
    renders.stop(2);
    ASSERT_EQ(renders.renders.size(), 4);
    EXPECT_DOUBLE_EQ(renders.renders[3].request.adjustments.exposureEV, 0.6);
    renders.finish(3, 4001, 3000);
    EXPECT_EQ(session.renderedImage()->width, 4001);
    EXPECT_FALSE(store.isRenderingDevelopPreview());

    store.beginAdjustmentDrag();
    store.setAdjustmentValue(Field::exposureEV, 0.8);
    store.setAdjustmentValue(Field::exposureEV, 0.9);
    ASSERT_EQ(renders.renders.size(), 5);
    EXPECT_FALSE(renders.renders[4].cancel->load()) << "a drag's frame is shown all the same";
    renders.finish(4, 450, 338);
    EXPECT_EQ(session.renderedImage()->width, 450);

    // A new photo stops the previous one's render.
    ASSERT_EQ(renders.renders.size(), 6);
    store.endAdjustmentDrag();
    show(asset("b.dng"));
    EXPECT_TRUE(renders.renders[5].cancel->load());
}

TEST_F(DevelopRenderSessionTest, AnotherAssetClearsTheImageAtOnceAndNeverShowsTheOldResult) {
    const LibraryAsset first = asset("a.dng");
    const LibraryAsset second = asset("b.dng");
    show(first);
    renders.finish(0, 10);
    ASSERT_TRUE(session.renderedImage());
    store.setAdjustmentValue(Field::exposureEV, 1);
    ASSERT_EQ(renders.renders.size(), 2);

    int imageChanges = 0;
    QObject::connect(&session, &DevelopRenderSession::renderedImageChanged, [&] { ++imageChanges; });
    show(second);
    EXPECT_FALSE(session.renderedImage()) << "the previous asset's image goes at once";
    ASSERT_EQ(renders.renders.size(), 3);
    EXPECT_EQ(renders.renders[2].asset.id, second.id);

    renders.finish(1, 99); // the first asset's late result
    EXPECT_FALSE(session.renderedImage());
    EXPECT_TRUE(session.isPreviewRendering()) << "the new asset's render still counts as running";
    store.setAdjustmentValue(Field::exposureEV, 2);
    EXPECT_EQ(renders.renders.size(), 3) << "an edit during the new render is queued, not run beside it";
    renders.finish(2, 20);
    ASSERT_EQ(renders.renders.size(), 4);
    renders.finish(3, 30);
    ASSERT_TRUE(session.renderedImage());
    EXPECT_EQ(session.renderedImage()->width, 30);
    EXPECT_EQ(imageChanges, 2);
}

TEST_F(DevelopRenderSessionTest, NothingRendersForAnAssetThatIsNotSelected) {
    const LibraryAsset shown = asset("a.dng");
    selection = makeUuid();
    session.setAsset(shown);
    store.setAdjustmentValue(Field::exposureEV, 1);
    EXPECT_TRUE(renders.renders.isEmpty());

    // The selection moves on while a render runs: its result is dropped and the session is idle.
    selection = shown.id;
    session.requestRender();
    ASSERT_EQ(renders.renders.size(), 1);
    selection = makeUuid();
    renders.finish(0);
    EXPECT_FALSE(session.renderedImage());
    EXPECT_FALSE(session.isPreviewRendering());
    EXPECT_FALSE(store.isRenderingDevelopPreview());
}

TEST_F(DevelopRenderSessionTest, ASliderDragRendersReducedFramesAndTheReleaseTheFullPicture) {
    session.setDisplaySize(QSize(600, 400));
    show(asset("a.dng"));
    renders.finish(0, 4000, 3000);
    ASSERT_EQ(renders.renders.size(), 1);
    EXPECT_TRUE(renders.renders[0].request.maximumSize.isEmpty()) << "outside a drag the picture renders in full";

    store.beginAdjustmentDrag();
    EXPECT_EQ(renders.renders.size(), 1) << "holding the slider without moving it renders nothing";
    for (int step = 1; step <= 3; ++step) {
        store.setAdjustmentValue(Field::exposureEV, 0.1 * step);
        ASSERT_EQ(renders.renders.size(), step + 1);
        EXPECT_EQ(renders.renders.last().request.maximumSize, QSize(450, 300))
            << "the frames of a drag are rendered at three quarters of the shown size";
        renders.finish(step, 600, 450);
        ASSERT_TRUE(session.renderedImage());
        EXPECT_EQ(session.renderedImage()->width, 600) << "every frame of the drag is shown";
        EXPECT_DOUBLE_EQ(session.shownRequest()->adjustments.exposureEV, 0.1 * step);
    }

    // The slider outruns the renders: a frame overtaken by a newer position is still shown, and
    // the newest position renders next.
    store.setAdjustmentValue(Field::exposureEV, 0.4);
    store.setAdjustmentValue(Field::exposureEV, 0.45);
    ASSERT_EQ(renders.renders.size(), 5);
    renders.finish(4, 601, 450);
    EXPECT_EQ(session.renderedImage()->width, 601);
    ASSERT_EQ(renders.renders.size(), 6);
    EXPECT_DOUBLE_EQ(renders.renders[5].request.adjustments.exposureEV, 0.45);
    EXPECT_TRUE(store.isRenderingDevelopPreview());

    store.endAdjustmentDrag();
    EXPECT_EQ(renders.renders.size(), 6) << "the release waits for the frame in flight";
    renders.finish(5, 602, 450);
    EXPECT_EQ(session.renderedImage()->width, 602);
    ASSERT_EQ(renders.renders.size(), 7);
    const DevelopCanvasRenderRequest& release = renders.renders[6].request;
    EXPECT_TRUE(release.maximumSize.isEmpty());
    EXPECT_DOUBLE_EQ(release.adjustments.exposureEV, 0.45);
    renders.finish(6, 4000, 3000);
    EXPECT_EQ(session.renderedImage()->width, 4000);
    EXPECT_TRUE(session.shownRequest()->maximumSize.isEmpty());
    EXPECT_FALSE(session.isPreviewRendering());
    EXPECT_FALSE(store.isRenderingDevelopPreview());

    // Outside a drag an overtaken full render is still dropped unseen.
    store.setAdjustmentValue(Field::exposureEV, 0.5);
    store.setAdjustmentValue(Field::exposureEV, 0.6);
    renders.finish(7, 4001, 3000);
    EXPECT_EQ(session.renderedImage()->width, 4000);
    ASSERT_EQ(renders.renders.size(), 9);
    renders.finish(8, 4002, 3000);

    // Pressing and releasing without a move leaves the full picture as it is.
    store.beginAdjustmentDrag();
    store.endAdjustmentDrag();
    EXPECT_EQ(renders.renders.size(), 9);
}

// After the release the slider's last value reaches the screen as a frame first, then as the
// full picture; what is shown never goes back to an older value; and the regenerations of the
// cached files wait until the full picture is on screen.
TEST_F(DevelopRenderSessionTest, TheReleaseShowsTheLastValueFirstAndHoldsTheRegenerationsUntilItsFullPicture) {
    session.setDisplaySize(QSize(600, 400));
    show(asset("a.dng"));
    EXPECT_TRUE(store.areRegenerationsHeld()) << "the first picture of the photo comes first";
    renders.finish(0, 4000, 3000);
    EXPECT_FALSE(store.areRegenerationsHeld());
    QList<double> shownValues;
    QObject watching;
    QObject::connect(&session, &DevelopRenderSession::renderedImageChanged, &watching, [&] {
        if (session.shownRequest()) {
            shownValues.append(session.shownRequest()->adjustments.exposureEV);
        }
    });

    store.beginAdjustmentDrag();
    store.setAdjustmentValue(Field::exposureEV, 0.1);
    store.setAdjustmentValue(Field::exposureEV, 0.2);
    store.setAdjustmentValue(Field::exposureEV, 0.3);
    ASSERT_EQ(renders.renders.size(), 2) << "the frame of 0.1 runs, 0.3 waits";
    store.endAdjustmentDrag();
    EXPECT_TRUE(store.areRegenerationsHeld());
    EXPECT_EQ(renders.renders.size(), 2) << "the frame of the last value is already on its way";

    renders.finish(1, 450, 338);
    ASSERT_EQ(renders.renders.size(), 3);
    EXPECT_FALSE(renders.renders[2].request.maximumSize.isEmpty()) << "0.3 as a frame first";
    EXPECT_DOUBLE_EQ(renders.renders[2].request.adjustments.exposureEV, 0.3);
    renders.finish(2, 451, 338);
    EXPECT_DOUBLE_EQ(session.shownRequest()->adjustments.exposureEV, 0.3);
    ASSERT_EQ(renders.renders.size(), 4);
    EXPECT_TRUE(renders.renders[3].request.maximumSize.isEmpty()) << "then its full picture";
    EXPECT_TRUE(store.areRegenerationsHeld()) << "the files wait for the full picture";

    renders.finish(3, 4000, 3000);
    EXPECT_FALSE(store.areRegenerationsHeld());
    EXPECT_EQ(shownValues, (QList<double>{0.1, 0.3, 0.3}));

    // A release with the last value already on screen goes straight to the full picture.
    store.beginAdjustmentDrag();
    store.setAdjustmentValue(Field::exposureEV, 0.5);
    renders.finish(4, 450, 338);
    store.endAdjustmentDrag();
    ASSERT_EQ(renders.renders.size(), 6);
    EXPECT_TRUE(renders.renders[5].request.maximumSize.isEmpty());
    // A failed full render lets the files go all the same.
    renders.fail(5, QStringLiteral("cannot"));
    EXPECT_FALSE(store.areRegenerationsHeld());
}

// A slider held still for a moment gets the full picture of its value while it is still held;
// moving on stops that render, and a release while it runs waits for it.
TEST_F(DevelopRenderSessionTest, ASliderHeldStillRendersItsValueInFull) {
    session.setDisplaySize(QSize(600, 400));
    show(asset("a.dng"));
    renders.finish(0, 4000, 3000);
    store.beginAdjustmentDrag();
    store.setAdjustmentValue(Field::exposureEV, 0.1);
    ASSERT_EQ(renders.renders.size(), 2);
    renders.finish(1, 450, 338);
    ASSERT_TRUE(waitUntil([&] { return renders.renders.size() == 3; }));
    EXPECT_TRUE(renders.renders[2].request.maximumSize.isEmpty()) << "held still: the full picture";
    EXPECT_DOUBLE_EQ(renders.renders[2].request.adjustments.exposureEV, 0.1);
    EXPECT_TRUE(store.areRegenerationsHeld());

    store.setAdjustmentValue(Field::exposureEV, 0.2);
    EXPECT_TRUE(renders.renders[2].cancel->load()) << "the slider moved on";
    renders.stop(2);
    ASSERT_EQ(renders.renders.size(), 4);
    EXPECT_FALSE(renders.renders[3].request.maximumSize.isEmpty());
    renders.finish(3, 451, 338);
    ASSERT_TRUE(waitUntil([&] { return renders.renders.size() == 5; }));
    EXPECT_TRUE(renders.renders[4].request.maximumSize.isEmpty());

    store.endAdjustmentDrag();
    EXPECT_EQ(renders.renders.size(), 5) << "the release waits for the full picture under way";
    EXPECT_FALSE(renders.renders[4].cancel->load());
    renders.finish(4, 4000, 3000);
    EXPECT_EQ(session.renderedImage()->width, 4000);
    EXPECT_DOUBLE_EQ(session.shownRequest()->adjustments.exposureEV, 0.2);
    EXPECT_FALSE(store.areRegenerationsHeld());
    EXPECT_EQ(renders.renders.size(), 5);
}

TEST_F(DevelopRenderSessionTest, CropEditingAndShowOriginalRenderInFullDuringADrag) {
    session.setDisplaySize(QSize(600, 400));
    show(asset("a.dng"));
    renders.finish(0);
    store.beginAdjustmentDrag();
    store.beginCropEditing(selection, 1.5);
    ASSERT_EQ(renders.renders.size(), 2);
    EXPECT_TRUE(renders.renders[1].request.isEditingCrop);
    EXPECT_TRUE(renders.renders[1].request.maximumSize.isEmpty())
        << "the crop editor draws on the full frame";
    store.endAdjustmentDrag();
}

TEST_F(DevelopRenderSessionTest, ALateHistogramOfAnEarlierRenderIsIgnored) {
    show(asset("a.dng"));
    renders.finish(0);
    store.setAdjustmentValue(Field::exposureEV, 1);
    renders.finish(1);
    ASSERT_EQ(renders.histograms.size(), 2);
    renders.finishHistogram(0, 0.25);
    EXPECT_TRUE(store.isRenderingDevelopHistogram()) << "the newest histogram is still on its way";
    EXPECT_EQ(store.developHistogram(), DevelopHistogram::empty());
    renders.finishHistogram(1, 0.75);
    EXPECT_DOUBLE_EQ(store.developHistogram().red[10], 0.75);
    EXPECT_FALSE(store.isRenderingDevelopHistogram());

    // A histogram still running when the asset changes is ignored as well.
    store.setAdjustmentValue(Field::exposureEV, 2);
    renders.finish(2);
    show(asset("b.dng"));
    EXPECT_FALSE(store.isRenderingDevelopHistogram());
    renders.finishHistogram(2, 0.5);
    EXPECT_DOUBLE_EQ(store.developHistogram().red[10], 0.75);
}

// A reset that changes the values brings a new render and its histogram; one that finds the
// defaults on screen already brings none, and the histogram on screen must stay.
TEST_F(DevelopRenderSessionTest, AResetToTheValuesShownKeepsTheHistogram) {
    const LibraryAsset shown = addAsset(QStringLiteral("a.jpg"));
    select(shown.id);
    session.setAsset(shown);
    ASSERT_EQ(renders.renders.size(), 1);
    renders.finish(0);
    store.setAdjustmentValue(Field::exposureEV, 1);
    ASSERT_EQ(renders.renders.size(), 2);
    renders.finish(1);
    renders.finishHistogram(1, 0.75);

    // The reset's files wait for the canvas's render of the defaults.
    const QFuture<void> reset = store.resetAdjustments();
    ASSERT_TRUE(waitUntil([&] { return renders.renders.size() == 3; }));
    EXPECT_EQ(store.developHistogram(), DevelopHistogram::empty()) << "the values changed";
    renders.finish(2);
    renders.finishHistogram(2, 0.5);
    ASSERT_TRUE(await(reset));

    ASSERT_TRUE(await(store.resetAdjustments()));
    EXPECT_EQ(renders.renders.size(), 3);
    EXPECT_DOUBLE_EQ(store.developHistogram().red[10], 0.5);
}

TEST_F(DevelopRenderSessionTest, AFailedRenderKeepsTheImageAndReportsTheError) {
    show(asset("a.dng"));
    renders.finish(0, 12);
    store.setAdjustmentValue(Field::exposureEV, 1);
    renders.fail(1, QStringLiteral("Unable to decode image"));
    ASSERT_TRUE(session.renderedImage());
    EXPECT_EQ(session.renderedImage()->width, 12);
    EXPECT_EQ(statuses.value(statuses.size() - 1), QStringLiteral("Unable to decode image"));
    EXPECT_EQ(renders.histograms.size(), 1) << "no histogram for a failed render";
    EXPECT_FALSE(store.isRenderingDevelopPreview());
}

TEST_F(DevelopRenderSessionTest, CropEditingAndShowOriginalAreRenderedAsTheirOwnRequests) {
    show(asset("a.dng"));
    renders.finish(0);
    store.beginCropEditing(selection, 1.5);
    ASSERT_EQ(renders.renders.size(), 2);
    EXPECT_TRUE(renders.renders[1].request.isEditingCrop);
    renders.finish(1);
    store.cancelCropEditing();
    ASSERT_EQ(renders.renders.size(), 3);
    EXPECT_FALSE(renders.renders[2].request.isEditingCrop);
}

TEST_F(DevelopRenderSessionTest, OnlyTheViewThatSetTheAssetLastClearsItWhenItCloses) {
    QObject first;
    QObject second;
    const LibraryAsset shown = asset("a.dng");
    selection = shown.id;
    session.setAsset(shown, &first);
    // A newer view takes over before the first one is destroyed.
    session.setAsset(shown, &second);
    ASSERT_EQ(renders.renders.size(), 1);
    session.viewerClosed(&first);
    EXPECT_TRUE(session.asset()) << "the newer view still shows the asset";
    EXPECT_TRUE(store.isRenderingDevelopPreview());

    session.viewerClosed(&second);
    EXPECT_FALSE(session.asset());
    EXPECT_FALSE(store.isRenderingDevelopPreview());
    renders.finish(0);
    EXPECT_FALSE(session.renderedImage()) << "a render ending after its view closed shows nothing";
    store.setAdjustmentValue(Field::exposureEV, 1);
    EXPECT_EQ(renders.renders.size(), 1) << "nothing renders without a view";
}

// The program's renderer holds the render service until its renders have ended: closing the
// program while a render runs must not leave the render with a destroyed service.
TEST(DevelopServiceRendererTest, ARunningRenderKeepsTheServiceAlive) {
    TempDataHome home;
    LibraryAsset photo;
    photo.id = makeUuid();
    photo.filePath = home.path() + QStringLiteral("/photo.jpg");
    photo.fileName = QStringLiteral("photo.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(photo.filePath, fixtures::makeTestPattern(96, 64)));

    auto service = std::make_shared<DevelopRenderService>();
    const std::weak_ptr<DevelopRenderService> watched = service;
    DevelopRenderSession::Renderer render = DevelopRenderSession::serviceRenderer(service);
    service.reset();
    EXPECT_FALSE(watched.expired());
    std::optional<bool> succeeded;
    render(photo, DevelopCanvasRenderRequest{photo.id, DevelopAdjustments{}, false, false, QSize()},
           std::make_shared<std::atomic_bool>(false),
           [&succeeded](WorkResult<DevelopRenderResult> result) { succeeded = result.isSuccess(); });
    // The view (and its renderer) gone while the render runs.
    render = {};
    ASSERT_TRUE(waitUntil([&] { return succeeded.has_value(); }));
    EXPECT_TRUE(*succeeded);
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
}

} // namespace
} // namespace tavrin::test
