#include "DevelopTestSupport.h"

#include "develop/DevelopAdjustmentQueue.h"

#include <QFile>

using namespace tavrin;
using namespace tavrin::test;

namespace {

bool awaitFuture(const QFuture<DevelopRegeneration>& future) {
    return waitUntil([&] { return future.isFinished(); }, 20000);
}

} // namespace

// While a slider drag holds regenerations back, the edits are stored but no file is rendered;
// each asset keeps only its latest regeneration, which runs once the hold ends.
TEST_F(DevelopStoreTest, HeldRegenerationsWaitAndOnlyEachAssetsLatestRuns) {
    DevelopAdjustmentQueue queue(makeServices());
    const LibraryAsset first = addAsset(QStringLiteral("first.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("second.jpg"));
    queue.setRegenerationsHeld(true);
    const DevelopAdjustmentQueue::Write older = queue.save(first.id, withExposure(0.5));
    const DevelopAdjustmentQueue::Write newer = queue.save(first.id, withExposure(1.0));
    const DevelopAdjustmentQueue::Write other = queue.save(second.id, withExposure(-0.5));
    ASSERT_TRUE(await(other.stored));
    EXPECT_EQ(stored(first.id), withExposure(1.0));
    EXPECT_EQ(stored(second.id), withExposure(-0.5));

    ASSERT_TRUE(awaitFuture(older.regenerated));
    EXPECT_EQ(older.regenerated.result(), DevelopRegeneration::superseded);
    EXPECT_FALSE(newer.regenerated.isFinished());
    EXPECT_FALSE(other.regenerated.isFinished());
    EXPECT_FALSE(QFile::exists(previewFilePath(first)));
    EXPECT_FALSE(QFile::exists(previewFilePath(second)));

    queue.setRegenerationsHeld(false);
    ASSERT_TRUE(awaitFuture(newer.regenerated));
    ASSERT_TRUE(awaitFuture(other.regenerated));
    EXPECT_EQ(newer.regenerated.result(), DevelopRegeneration::finished);
    EXPECT_EQ(other.regenerated.result(), DevelopRegeneration::finished);
    EXPECT_TRUE(QFile::exists(previewFilePath(first)));
    EXPECT_TRUE(QFile::exists(thumbnailFilePath(second)));

    // Not held: a save regenerates at once.
    const DevelopAdjustmentQueue::Write again = queue.save(first.id, withExposure(0.2));
    ASSERT_TRUE(awaitFuture(again.regenerated));
    EXPECT_EQ(again.regenerated.result(), DevelopRegeneration::finished);
}

// An edit marks its asset from before its row is written until its files show it, so that a
// start after a kill knows which files are older than their edit; a regeneration that fails
// (the original is gone, a full disk) leaves the mark.
TEST_F(DevelopStoreTest, AnEditIsMarkedUntilItsFilesAreWritten) {
    DevelopAdjustmentQueue queue(makeServices());
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset gone = addAsset(QStringLiteral("gone.jpg"), false);
    queue.setRegenerationsHeld(true);
    const DevelopAdjustmentQueue::Write write = queue.save(asset.id, withExposure(0.5));
    const DevelopAdjustmentQueue::Write failing = queue.save(gone.id, withExposure(0.5));
    ASSERT_TRUE(await(failing.stored));
    EXPECT_TRUE(queue.isBusy());
    EXPECT_EQ(DerivedImageRegenerator::assetIDsWithPendingEdits(), (QSet<QUuid>{asset.id, gone.id}));
    EXPECT_FALSE(queue.waitUntilIdle(std::chrono::milliseconds(50))) << "held regenerations keep the queue busy";

    const QFuture<void> idle = queue.whenIdle();
    queue.setRegenerationsHeld(false);
    ASSERT_TRUE(await(idle));
    EXPECT_TRUE(write.regenerated.isFinished());
    EXPECT_TRUE(failing.regenerated.isFinished());
    EXPECT_FALSE(queue.isBusy());
    EXPECT_EQ(DerivedImageRegenerator::assetIDsWithPendingEdits(), QSet<QUuid>{gone.id});
    EXPECT_TRUE(queue.waitUntilIdle(std::chrono::milliseconds(0)));

    // A mark set after a render started stays when that render clears older marks.
    DerivedImageRegenerator::markEditPending(asset.id);
    DerivedImageRegenerator::clearEditPending(asset.id, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(asset.id));
    DerivedImageRegenerator::clearEditPending(asset.id, QDateTime::currentDateTimeUtc().addSecs(60));
    EXPECT_FALSE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(asset.id));
}
