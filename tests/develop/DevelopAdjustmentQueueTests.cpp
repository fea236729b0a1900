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
