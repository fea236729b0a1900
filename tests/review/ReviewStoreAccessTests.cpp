/*
 * Checks that ReviewStoreAccess forwards selection moves, range and toggle selection, select-all,
 * the grid scroll token and the review mode to a ReviewStore over seven assets. It also checks the
 * change signals it emits.
 */
#include "review/ReviewStoreAccess.h"

#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"

#include "ReviewTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ReviewStoreAccessTest, ForwardsTheStoresSelectionAnchorsAndTokens) {
    AssetsStore assetsStore{LibraryServices{}};
    ReviewPreviewStore previewStore;
    ReviewStore store(LibraryServices{}, &assetsStore, nullptr, &previewStore, nullptr, {});
    ReviewStoreAccess access(&store);
    QList<LibraryAsset> assets;
    for (int i = 0; i < 7; ++i) {
        assets.append(test::makeAsset(QStringLiteral("IMG_%1.jpg").arg(i)));
    }

    QSignalSpy selection(&access, &ReviewStateAccess::selectedAssetIDsChanged);
    QSignalSpy primary(&access, &ReviewStateAccess::selectedAssetIDChanged);
    QSignalSpy token(&access, &ReviewStateAccess::gridScrollTokenChanged);
    QSignalSpy mode(&access, &ReviewStateAccess::reviewModeChanged);

    // The anchor starts centred. Moving down puts it at the bottom edge (0.5, 1.0), and moving
    // left puts it at the left edge (0.0, 0.5).
    EXPECT_EQ(access.gridScrollAnchor(), QPointF(0.5, 0.5));
    EXPECT_TRUE(access.moveSelection(ReviewStateAccess::Move::down, 3, assets));
    EXPECT_EQ(access.selectedAssetID(), assets.at(3).id);
    EXPECT_EQ(access.gridScrollAnchor(), QPointF(0.5, 1.0));
    EXPECT_TRUE(access.moveSelection(ReviewStateAccess::Move::left, 3, assets));
    EXPECT_EQ(access.gridScrollAnchor(), QPointF(0.0, 0.5));
    // A move over an empty asset list returns false.
    EXPECT_FALSE(access.moveSelection(ReviewStateAccess::Move::right, 3, {}));
    EXPECT_GE(selection.count(), 2);
    EXPECT_GE(primary.count(), 2);

    // Extending to index 5 yields four ids, a range reaching back to index 2, where the left move
    // put the primary. Toggling index 3 then drops one, leaving three.
    access.extendSelection(assets.at(5).id, assets, PreviewSelectionIntent::jump);
    EXPECT_EQ(access.selectedAssetIDs().size(), 4);
    access.toggleSelection(assets.at(3).id, assets, PreviewSelectionIntent::jump);
    EXPECT_EQ(access.selectedAssetIDs().size(), 3);
    access.selectAll(assets);
    EXPECT_EQ(access.selectedAssetIDs().size(), 7);

    const QUuid before = access.gridScrollToken();
    access.renewGridScrollToken();
    EXPECT_NE(access.gridScrollToken(), before);
    // One renewal emits exactly one token signal.
    EXPECT_EQ(token.count(), 1);

    access.setReviewMode(ReviewMode::preview, assets);
    EXPECT_EQ(access.reviewMode(), ReviewMode::preview);
    EXPECT_EQ(mode.count(), 1);
}

} // namespace
} // namespace tavrin
