/*
 * Tests the store that holds the selected photo's develop adjustments: edits are clamped and shown
 * at once, written to the catalog only after a quiet time or an explicit flush, and then followed
 * by regenerated preview, thumbnail and full-definition files. Each test sets `selection` and
 * loads the asset through select or selectedAssetDidChange, edits through setAdjustmentValue and
 * its kin, and then compares the store's published values and flags with the catalog row that
 * stored() reads back. Statuses collects every message the store posts, so a test can check both
 * that a save or reset was reported and that nothing else was. Failures are produced by renaming
 * the adjustments table or capping file sizes, and each such test ends by showing that the store
 * recovers.
 */
#include "DevelopTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::countEmissions;
using test::DevelopStoreTest;
using test::waitUntil;

// Keeps the event loop turning for a while, as a user's slider drag does between two steps.
void pumpFor(int milliseconds) {
    // The timeout is the wait plus a second, so the predicate always turns true before waitUntil
    // gives up; pumpFor(10), for example, waits at least 10 ms with a 1010 ms limit.
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// A quiet time long enough that a slow machine cannot end the burst between two steps.
class DevelopSliderTest : public DevelopStoreTest {
protected:
    // The steps below are about 10 ms apart, so the eight of them take roughly 80 ms of pumping,
    // far inside this 250 ms quiet time.
    DevelopSliderTest() : DevelopStoreTest(std::chrono::milliseconds(250)) {}
};

TEST_F(DevelopSliderTest, BurstWritesOnceAfterTheQuietTimeWithTheLastValue) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    // With no stored row the freshly loaded photo still shows its original render and nothing is
    // being applied.
    EXPECT_TRUE(store.isShowingOriginalDevelopRender());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());

    for (int step = 1; step <= 8; ++step) {
        // Step 8 sets 8 × 0.25 = 2.0, the value the single write must carry.
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 0.25 * step);
        pumpFor(10);
        // Pumping between steps lets any timer fire, so a row here would mean the quiet time ended
        // mid-burst.
        EXPECT_FALSE(stored(asset.id).has_value()) << "written during the burst, at step " << step;
    }
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
    EXPECT_TRUE(store.hasPendingSave());

    ASSERT_TRUE(awaitStatus(QStringLiteral("Develop adjustments saved")));
    ASSERT_TRUE(stored(asset.id).has_value());
    EXPECT_EQ(stored(asset.id)->exposureEV, 2.0);
    EXPECT_TRUE(QFileInfo::exists(asset.previewPath.value_or(QString())));
    EXPECT_TRUE(QFileInfo::exists(asset.thumbnailPath.value_or(QString())));
    // The extra 100 ms gives a second save or a second status time to appear; the exact
    // comparisons below then prove there was only one of each.
    pumpFor(100);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Develop adjustments saved")});
    EXPECT_EQ(previewRefreshes, 1);
}

TEST_F(DevelopStoreTest, EditsClampSlidersKeepResetsAsGivenAndNudgeWithinRange) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);

    // The slider path clamps: 99 becomes the field's maximum of 12.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 99);
    EXPECT_EQ(store.developAdjustments().exposureEV, 12);
    // A reset value bypasses the clamp, so 99 is kept and is what the flush below stores.
    store.resetAdjustmentValue(DevelopAdjustmentField::exposureEV, 99);
    EXPECT_EQ(store.developAdjustments().exposureEV, 99);
    // One increment moves the angle from 0 to 0.5.
    store.stepAngle(AdjustmentDirection::increment);
    EXPECT_EQ(store.developAdjustments().angleDegrees, 0.5);
    // Flushing writes the pending edit without waiting for the quiet time; the status wait then
    // confirms the write finished.
    ASSERT_TRUE(await(store.flushPendingSave()));
    ASSERT_TRUE(awaitStatus(QStringLiteral("Develop adjustments saved")));
    EXPECT_EQ(stored(asset.id)->exposureEV, 99);

    // Without a field nothing at all happens.
    auto published = countEmissions(&store, &DevelopStore::developAdjustmentsChanged);
    auto original = countEmissions(&store, &DevelopStore::isShowingOriginalDevelopRenderChanged);
    // With no field, nudging must neither publish adjustments nor touch the original-render flag.
    store.nudgeAdjustment(std::nullopt, AdjustmentDirection::increment);
    EXPECT_EQ(*published, 0);
    EXPECT_EQ(*original, 0);

    // At a field's limit the value stays: the flags change, nothing is scheduled.
    select(asset.id);
    store.setIsRenderingDevelopPreview(true);
    store.setIsRenderingDevelopHistogram(true);
    // Luminance noise reduction is at its lower limit of 0, so a decrement leaves it there; the
    // rendering flags set just above are still cleared, but no save is queued because no value
    // changed.
    store.nudgeAdjustment(DevelopAdjustmentField::luminanceNoiseReduction, AdjustmentDirection::decrement);
    EXPECT_EQ(store.developAdjustments().luminanceNoiseReduction, 0);
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
    EXPECT_FALSE(store.isRenderingDevelopPreview());
    EXPECT_FALSE(store.isRenderingDevelopHistogram());
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(DevelopStoreTest, EditBeforeTheSelectionMovesIsSavedForItsOwnAsset) {
    const LibraryAsset first = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("b.jpg"));
    select(first.id);

    // This edit is still waiting for its quiet time when the selection moves.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    // The selection moves within the quiet time, and the next asset is edited at once.
    selection = second.id;
    // Moving the selection takes the first photo's waiting edit out of the pending slot at once,
    // so the second photo starts with nothing pending; the edit is still stored for the first
    // photo, as the two saved statuses show.
    const QFuture<void> load = store.selectedAssetDidChange(second.id);
    EXPECT_FALSE(store.hasPendingSave());
    ASSERT_TRUE(await(load));
    store.setAdjustmentValue(DevelopAdjustmentField::contrast, 20);
    ASSERT_TRUE(await(store.flushPendingSave()));

    ASSERT_TRUE(awaitStatus(QStringLiteral("Develop adjustments saved"), 2));
    EXPECT_EQ(stored(first.id), withExposure(1));
    ASSERT_TRUE(stored(second.id).has_value());
    EXPECT_EQ(stored(second.id)->contrast, 20);
    // The second photo's row holds only its own edit; the first photo's exposure did not leak into
    // it.
    EXPECT_EQ(stored(second.id)->exposureEV, 0);

    select(first.id);
    // Returning to the first photo loads its stored row with exposure 1.
    EXPECT_EQ(store.developAdjustments(), withExposure(1));
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
}

TEST_F(DevelopStoreTest, ReturningAtOnceShowsTheEditMadeBeforeLeaving) {
    const LibraryAsset first = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("b.jpg"));
    select(first.id);
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.5);
    selection = second.id;
    // This load is left running on purpose, and the reselect below starts another one.
    store.selectedAssetDidChange(second.id);
    // Back before anything was written: the read comes after the save.
    select(first.id);
    // The reload after returning reads the row only once the waiting save is written, so it shows
    // 1.5 and not the older, empty row.
    EXPECT_EQ(store.developAdjustments(), withExposure(1.5));
    ASSERT_TRUE(awaitStatus(QStringLiteral("Develop adjustments saved")));
}

TEST_F(DevelopStoreTest, OnlyTheLoadStartedLastPublishes) {
    const LibraryAsset first = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("b.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(1), first.id);
    catalogStore->saveDevelopAdjustments(withExposure(2), second.id);

    QList<double> shown;
    QObject::connect(&store, &DevelopStore::developAdjustmentsChanged, &store,
                     [&] { shown.append(store.developAdjustments().exposureEV); });
    selection = second.id;
    // Both loads are started before either completes; the earlier one finishes but must not
    // publish its exposure of 1.
    const QFuture<void> earlier = store.selectedAssetDidChange(first.id);
    const QFuture<void> later = store.selectedAssetDidChange(second.id);
    ASSERT_TRUE(await(earlier));
    ASSERT_TRUE(await(later));

    EXPECT_EQ(store.developAdjustments(), withExposure(2));
    EXPECT_FALSE(shown.contains(1.0));
    // Two loads started give revision 2; the revision counts loads begun, not loads published.
    EXPECT_EQ(store.developAdjustmentLoadRevision(), 2);
    EXPECT_FALSE(store.isLoadingDevelopAdjustments());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
}

TEST_F(DevelopStoreTest, EditDuringALoadIsShownThenReplacedByTheStoredRow) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(2), asset.id);
    selection = asset.id;
    const QFuture<void> load = store.selectedAssetDidChange(asset.id);
    // Until the load completes the stored row is unknown, so both loading flags are set.
    EXPECT_TRUE(store.isLoadingDevelopAdjustments());
    EXPECT_TRUE(store.isApplyingDevelopAdjustments());
    store.setAdjustmentValue(DevelopAdjustmentField::contrast, 40);
    EXPECT_EQ(store.developAdjustments().contrast, 40);
    // An edit made before the row is known is shown but not queued, since it could overwrite a row
    // that has not been read.
    EXPECT_FALSE(store.hasPendingSave());
    ASSERT_TRUE(await(load));
    // The finished load replaces the edit with the stored row, and the catalog keeps exposure 2.
    EXPECT_EQ(store.developAdjustments(), withExposure(2));
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
    EXPECT_EQ(stored(asset.id), withExposure(2));
}

TEST_F(DevelopStoreTest, EditsWithoutASelectionOrLoadedRowAreShownButNotSaved) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    // Nothing loaded yet: the stored row is unknown.
    selection = asset.id;
    // The asset is selected but was never loaded, so this edit is shown only.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    EXPECT_EQ(store.developAdjustments().exposureEV, 1);
    EXPECT_FALSE(store.hasPendingSave());

    select(asset.id);
    // Without any selection an edit has no asset to be saved for, and a reset posts no status.
    selection.reset();
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    EXPECT_FALSE(store.hasPendingSave());
    ASSERT_TRUE(await(store.resetAdjustments()));
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(DevelopStoreTest, FailedLoadPostsTheErrorAndKeepsSavesBlocked) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(3), asset.id);
    // Renaming the table makes the next load fail.
    execRaw(QStringLiteral("ALTER TABLE develop_adjustments RENAME TO develop_adjustments_elsewhere"));

    select(asset.id);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_FALSE(statuses.front().isEmpty());
    // The failed load shows defaults and the original render, while isApplyingDevelopAdjustments
    // stays true; edits made in this state are shown but never queued for saving.
    EXPECT_EQ(store.developAdjustments(), DevelopAdjustments());
    EXPECT_TRUE(store.isShowingOriginalDevelopRender());
    EXPECT_TRUE(store.isApplyingDevelopAdjustments());
    EXPECT_FALSE(store.isLoadingDevelopAdjustments());

    store.setAdjustmentValue(DevelopAdjustmentField::contrast, 10);
    EXPECT_EQ(store.developAdjustments().contrast, 10);
    EXPECT_FALSE(store.hasPendingSave());

    // Once a load succeeds, the stored row shows and edits are saved again.
    execRaw(QStringLiteral("ALTER TABLE develop_adjustments_elsewhere RENAME TO develop_adjustments"));
    // With the table back, a new load succeeds, clears the applying flag and lets edits queue
    // again.
    select(asset.id);
    EXPECT_EQ(store.developAdjustments(), withExposure(3));
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    store.setAdjustmentValue(DevelopAdjustmentField::contrast, 10);
    EXPECT_TRUE(store.hasPendingSave());
    ASSERT_TRUE(await(store.flushPendingSave()));
}

TEST_F(DevelopStoreTest, ASaveTheDiskCannotHoldIsShownInDevelopWithTheStoredValue) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(1), asset.id);
    select(asset.id);
    ASSERT_EQ(store.developAdjustments(), withExposure(1));
    // Counts every change of the failure message, both when it is set and when it is cleared.
    const auto failures = countEmissions(&store, &DevelopStore::developSaveFailureMessageChanged);

    {
        // A full disk: the catalog's log cannot grow by a byte.
        const QString log = home.path() + QStringLiteral("/tavrin.sqlite3-wal");
        // The cap equals the log's current size, so the save's first appended byte fails; the cap
        // holds only within this block.
        const test::FileSizeLimit fullDisk(QFileInfo(log).size());
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 3.9);
        EXPECT_EQ(store.developAdjustments().exposureEV, 3.9);
        ASSERT_TRUE(await(store.flushPendingSave()));
        // The failure is reported after the flush returns, so the test waits for it, allowing up
        // to 20 seconds.
        ASSERT_TRUE(waitUntil([&] { return !store.developSaveFailureMessage().isEmpty(); }, 20000));
    }
    EXPECT_TRUE(store.developSaveFailureMessage().startsWith(QStringLiteral("The edit was not saved: ")))
        << store.developSaveFailureMessage().toStdString();
    // The slider shows what is stored, not the value that was lost.
    ASSERT_TRUE(waitUntil([&] { return !store.isLoadingDevelopAdjustments() && store.developAdjustments() == withExposure(1); },
                          20000));
    EXPECT_EQ(stored(asset.id), withExposure(1));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Develop adjustments saved")));

    // With room again, the next edit is stored and the failure is no longer shown.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 2);
    ASSERT_TRUE(await(store.flushPendingSave()));
    EXPECT_EQ(stored(asset.id), withExposure(2));
    EXPECT_TRUE(store.developSaveFailureMessage().isEmpty());
    // At least one change set the message and one cleared it.
    EXPECT_GE(*failures, 2);
}

// Room for the catalog's row but not for the full-definition file: the edit is stored, Develop
// says why its pictures are missing in words that end with the system's reason, and the photo
// keeps its mark, so that the next start's check finds its files older than the edit.
TEST_F(DevelopStoreTest, PicturesTheDiskCannotHoldAreReportedWithTheSystemsReasonAndStayMarked) {
    LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    // A 2400 × 1600 photo makes the full-definition file far larger than the 256 KiB of headroom
    // below.
    ASSERT_TRUE(fixtures::writeJPEG(asset.filePath, fixtures::makePhotoLikePattern(2400, 1600)));
    select(asset.id);

    {
        // The row's few pages fit; a file of a few hundred kilobytes does not.
        const QString log = home.path() + QStringLiteral("/tavrin.sqlite3-wal");
        // The log may grow by 256 KiB, enough for the row's pages but not for the picture files.
        const test::FileSizeLimit fullDisk(QFileInfo(log).size() + 256 * 1024);
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.5);
        ASSERT_TRUE(await(store.flushPendingSave()));
    }
    EXPECT_EQ(stored(asset.id), withExposure(1.5));
    const QString message = store.developSaveFailureMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The pictures of the edit could not be written: ")))
        << message.toStdString();
    // Exceeding a file-size limit fails with EFBIG, so the message ends with that error's system
    // text and a full stop.
    EXPECT_TRUE(message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.')))
        << message.toStdString();
    // The asset stays in the pending-edits list, so its files still count as older than the edit.
    EXPECT_TRUE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(asset.id));

    // With room again, the next edit writes its pictures and the mark goes.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.25);
    ASSERT_TRUE(await(store.flushPendingSave()));
    EXPECT_TRUE(store.developSaveFailureMessage().isEmpty());
    EXPECT_FALSE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(asset.id));
}

TEST_F(DevelopStoreTest, SaveForAnAssetDeletedMeanwhileReportsNothing) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    // The asset is deleted while its edit is still waiting to be saved.
    catalogStore->deleteAssets({asset.id});
    ASSERT_TRUE(await(store.flushPendingSave()));
    EXPECT_FALSE(stored(asset.id).has_value());
    EXPECT_TRUE(statuses.isEmpty());
    // No row is stored, no status is posted and no preview refresh is made for the missing asset.
    EXPECT_EQ(previewRefreshes, 0);
}

TEST_F(DevelopStoreTest, ResetDropsThePendingSaveAndReportsOnceTheFilesAreDone) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(2), asset.id);
    select(asset.id);
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());

    bool previewPresentAtReport = false;
    // The sink records whether the preview file exists at the moment the reset is reported,
    // proving the report comes after the files are written.
    store.setStatusMessageSink([&](const QString& text) {
        statuses.append(text);
        previewPresentAtReport = QFileInfo::exists(asset.previewPath.value_or(QString()));
    });
    // This edit is still pending when the reset drops it.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 4);
    ASSERT_TRUE(await(store.resetAdjustments()));

    EXPECT_EQ(statuses, QStringList{QStringLiteral("Develop adjustments reset")});
    EXPECT_TRUE(previewPresentAtReport);
    EXPECT_FALSE(stored(asset.id).has_value());
    EXPECT_EQ(store.developAdjustments(), DevelopAdjustments());
    EXPECT_TRUE(store.isShowingOriginalDevelopRender());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    // A quiet time passes here; had the dropped save run, the row would reappear.
    pumpFor(150);
    EXPECT_FALSE(stored(asset.id).has_value()) << "the dropped save wrote the old values back";
    EXPECT_EQ(statuses.size(), 1);

    // The next edit is saved as usual.
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    ASSERT_TRUE(await(store.flushPendingSave()));
    EXPECT_EQ(stored(asset.id), withExposure(1));
}

TEST_F(DevelopStoreTest, FailedResetDeleteLeavesValuesAndFilesUntouched) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(2), asset.id);
    select(asset.id);
    // With the table renamed, the reset's delete fails.
    execRaw(QStringLiteral("ALTER TABLE develop_adjustments RENAME TO develop_adjustments_elsewhere"));

    ASSERT_TRUE(await(store.resetAdjustments()));
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_NE(statuses.front(), QStringLiteral("Develop adjustments reset"));
    // The old values stay on screen and the preview is never written, not even 100 ms later.
    EXPECT_EQ(store.developAdjustments(), withExposure(2));
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    EXPECT_FALSE(QFileInfo::exists(asset.previewPath.value_or(QString())));
    pumpFor(100);
    EXPECT_FALSE(QFileInfo::exists(asset.previewPath.value_or(QString())));
}

TEST_F(DevelopStoreTest, ViewportCarriesOverOnlyFromAnAssetThatHasOne) {
    const QUuid a = makeUuid();
    const QUuid b = makeUuid();
    auto renewals = countEmissions(&store, &DevelopStore::viewportUpdateTokenChanged);
    // Each of these three carries must do nothing: the source has no viewport, the source equals
    // the target, or there is no source at all.
    store.carryOverViewport(a, b);
    store.carryOverViewport(a, a);
    store.carryOverViewport(std::nullopt, b);
    EXPECT_EQ(*renewals, 0);
    EXPECT_TRUE(store.developViewportsByAssetID().isEmpty());

    store.storeDevelopViewport(FullDefinitionViewport{a, QRectF(0.2, 0.3, 0.4, 0.5)});
    store.carryOverViewport(a, b);
    // Storing the viewport and carrying it over each renew the token, which gives two renewals.
    EXPECT_EQ(*renewals, 2);
    ASSERT_TRUE(store.developViewport(b).has_value());
    EXPECT_EQ(*store.developViewport(b), (FullDefinitionViewport{b, QRectF(0.2, 0.3, 0.4, 0.5)}));
}

// Develop on screen follows the review selection: the zoomed region carries over, the new photo's
// adjustments load and then the filmstrip scrolls to it; every entry reloads; off screen,
// nothing happens.
TEST_F(DevelopStoreTest, OnScreenDevelopFollowsTheSelectionAndEveryEntryReloads) {
    const LibraryAsset first = addAsset(QStringLiteral("first.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("second.jpg"));
    catalogStore->saveDevelopAdjustments(withExposure(1.5), second.id);
    int scrolls = 0;
    store.setFilmstripScrollSink([&] { ++scrolls; });

    selection = first.id;
    const int revision = store.developAdjustmentLoadRevision();
    ASSERT_TRUE(await(store.selectionDidChange()));
    // With Develop off screen a selection change loads nothing and does not scroll.
    EXPECT_EQ(store.developAdjustmentLoadRevision(), revision) << "Develop is not on screen";
    EXPECT_EQ(scrolls, 0);

    // Appearing loads the selected photo's adjustments and scrolls the filmstrip once.
    ASSERT_TRUE(await(store.developModeDidAppear()));
    EXPECT_GT(store.developAdjustmentLoadRevision(), revision);
    EXPECT_EQ(scrolls, 1);
    store.storeDevelopViewport(FullDefinitionViewport{first.id, QRectF(0.1, 0.2, 0.3, 0.4)});

    selection = second.id;
    // On screen, the change carries the first photo's zoomed region to the second, loads its
    // exposure of 1.5 and scrolls again.
    ASSERT_TRUE(await(store.selectionDidChange()));
    EXPECT_EQ(scrolls, 2);
    EXPECT_DOUBLE_EQ(store.developAdjustments().exposureEV, 1.5);
    ASSERT_TRUE(store.developViewport(second.id).has_value());
    EXPECT_EQ(store.developViewport(second.id)->normalizedVisibleRect, QRectF(0.1, 0.2, 0.3, 0.4));
    // The same selection announced again (its set changed) loads nothing.
    const int loaded = store.developAdjustmentLoadRevision();
    ASSERT_TRUE(await(store.selectionDidChange()));
    EXPECT_EQ(store.developAdjustmentLoadRevision(), loaded);

    // Once Develop has disappeared, selection changes neither load nor scroll.
    store.developModeDidDisappear();
    selection = first.id;
    ASSERT_TRUE(await(store.selectionDidChange()));
    EXPECT_EQ(store.developAdjustmentLoadRevision(), loaded);
    EXPECT_EQ(scrolls, 2);
}

// Quitting right after an edit: the edit still waiting for its quiet time is stored, a held
// regeneration runs, and the wait ends once the files show the edit.
TEST_F(DevelopStoreTest, FinishingTheEditsSavesTheWaitingEditAndWaitsForItsFiles) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    // The drag is still held, so nothing has started the regeneration yet and no preview file
    // exists.
    store.beginAdjustmentDrag();
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.25);
    EXPECT_TRUE(store.hasUnfinishedEdits());
    EXPECT_FALSE(QFileInfo::exists(asset.previewPath.value_or(QString())));

    // Finishing stores the waiting edit, runs the held regeneration and returns true once the
    // preview and full-definition files are written, all within 20 seconds.
    EXPECT_TRUE(store.finishEditsWithin(std::chrono::seconds(20)));
    EXPECT_EQ(stored(asset.id), withExposure(1.25));
    EXPECT_TRUE(QFileInfo::exists(asset.previewPath.value_or(QString())));
    EXPECT_TRUE(QFileInfo::exists(fullDefinitionFilePath(asset, false)));
    EXPECT_FALSE(store.hasUnfinishedEdits());
    EXPECT_FALSE(store.areRegenerationsHeld()) << "nothing holds the files back once quitting";
    EXPECT_FALSE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(asset.id));
    // Ends the drag begun above so the store's begin and end calls stay paired.
    store.endAdjustmentDrag();
}

} // namespace
} // namespace tavrin
