/*
 * Checks crop editing in DevelopStore through the DevelopStoreTest fixture. beginCropEditing opens
 * a draft for an asset, setDevelopCropDraftRect changes it, and commitCropEditing or
 * cancelCropEditing ends editing. The tests pin down how a draft is normalised into the unit
 * square. They also cover what beginning and committing do to the aspect ratio lock, the zoom and
 * the selected field, and when the keyboard focus token changes and a save is queued. Selecting
 * another asset must throw the draft away.
 */
#include "DevelopTestSupport.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::DevelopStoreTest;

using DevelopCropEditingTest = DevelopStoreTest;

TEST_F(DevelopCropEditingTest, CommitNormalisesTheDraft) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    // Rects read x, y, width, height as fractions of the picture. 0.9 + 0.5 passes the right edge,
    // so x moves back to 1 - 0.5 = 0.5. A width of 1.5 becomes 1, with x at 0.
    const struct {
        DevelopCropRect draft;
        DevelopCropRect committed;
    } cases[] = {
        {{0.9, 0.2, 0.5, 0.5}, {0.5, 0.2, 0.5, 0.5}},  // moved inside, size kept
        {{0.1, 0.1, 0.01, 0.5}, {0.1, 0.1, 0.02, 0.5}}, // sides at least 0.02
        {{-0.2, -0.1, 0.4, 0.3}, {0, 0, 0.4, 0.3}},     // negative origin
        {{0.3, 0.3, 1.5, 0.2}, {0, 0.3, 1, 0.2}},       // too wide
    };
    for (const auto& c : cases) {
        // Each case opens a fresh edit of the same asset, so each commit replaces the one before.
        store.beginCropEditing(asset.id, 1.5);
        store.setDevelopCropDraftRect(c.draft);
        // activeCropRect already shows the normalised draft before the commit.
        EXPECT_EQ(store.activeCropRect(), c.committed);
        store.commitCropEditing();
        EXPECT_EQ(store.developAdjustments().cropRect, c.committed);
        EXPECT_EQ(store.activeCropRect(), c.committed);
        EXPECT_FALSE(store.isEditingDevelopCrop());
        EXPECT_FALSE(store.developCropDraftRect().has_value());
    }
    ASSERT_TRUE(await(store.flushPendingSave()));
    ASSERT_TRUE(stored(asset.id).has_value());
    // After the loop, the store holds the last case's crop.
    EXPECT_EQ(stored(asset.id)->cropRect, (DevelopCropRect{0, 0.3, 1, 0.2}));
}

TEST_F(DevelopCropEditingTest, BeginLocksAtTheRatioAndCommitKeepsTheLock) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    store.setSelectedDevelopAdjustmentField(DevelopAdjustmentField::contrast);
    store.setDevelopZoomRatio(0.7);
    // Outside editing, the toggle leaves the lock off.
    store.toggleCropAspectRatioLock(1.5);
    EXPECT_FALSE(store.isDevelopCropAspectRatioLocked());

    // With no asset, beginning does nothing.
    store.beginCropEditing(std::nullopt, 1.5);
    EXPECT_FALSE(store.isEditingDevelopCrop());

    // Beginning clears the selected field, resets zoom to 0, locks at the given ratio and starts
    // from the full-frame draft.
    store.beginCropEditing(asset.id, 1.5);
    EXPECT_TRUE(store.isEditingDevelopCrop());
    EXPECT_FALSE(store.selectedDevelopAdjustmentField().has_value());
    EXPECT_EQ(store.developZoomRatio(), 0);
    EXPECT_TRUE(store.isDevelopCropAspectRatioLocked());
    EXPECT_EQ(store.developCropAspectRatioLock(), 1.5);
    EXPECT_EQ(store.developCropDraftRect(), DevelopCropRect::full());

    store.setDevelopCropDraftRect(DevelopCropRect{0.1, 0.1, 0.6, 0.4});
    store.commitCropEditing();
    EXPECT_TRUE(store.isDevelopCropAspectRatioLocked());
    EXPECT_EQ(store.developCropAspectRatioLock(), 1.5);

    // Toggling a held lock removes it; toggling again locks at the new ratio 2, not the old 1.5.
    store.toggleCropAspectRatioLock(2);
    EXPECT_FALSE(store.isDevelopCropAspectRatioLocked());
    EXPECT_FALSE(store.developCropAspectRatioLock().has_value());
    store.toggleCropAspectRatioLock(2);
    EXPECT_EQ(store.developCropAspectRatioLock(), 2);
    ASSERT_TRUE(await(store.flushPendingSave()));
}

TEST_F(DevelopCropEditingTest, CommittingTheStoredCropOrEndingTwiceChangesNothing) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    const QUuid token = store.developKeyboardFocusToken();
    // With no edit open, neither commit nor cancel touches the focus token.
    store.commitCropEditing();
    store.cancelCropEditing();
    EXPECT_EQ(store.developKeyboardFocusToken(), token);

    store.beginCropEditing(asset.id, 1.5);
    // Committing an unchanged full-frame draft ends editing and returns focus, but queues no save.
    store.commitCropEditing();
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_NE(store.developKeyboardFocusToken(), token);
    EXPECT_FALSE(store.hasPendingSave());

    // Cancelling keeps the stored crop and hands the keyboard back.
    const QUuid afterCommit = store.developKeyboardFocusToken();
    store.beginCropEditing(asset.id, 1.5);
    store.setDevelopCropDraftRect(DevelopCropRect{0.2, 0.2, 0.3, 0.3});
    store.cancelCropEditing();
    EXPECT_EQ(store.developAdjustments().cropRect, DevelopCropRect::full());
    EXPECT_NE(store.developKeyboardFocusToken(), afterCommit);
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(DevelopCropEditingTest, SelectingAnotherAssetEndsEditingWithoutCommitting) {
    const LibraryAsset first = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("b.jpg"));
    select(first.id);
    store.beginCropEditing(first.id, 1.5);
    store.setDevelopCropDraftRect(DevelopCropRect{0.2, 0.2, 0.3, 0.3});
    // Changing the selection drops the draft, stores nothing for the first asset and shows the
    // second asset's full crop.
    select(second.id);
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_FALSE(store.developCropDraftRect().has_value());
    EXPECT_FALSE(stored(first.id).has_value());
    EXPECT_EQ(store.activeCropRect(), DevelopCropRect::full());
}

} // namespace
} // namespace tavrin
