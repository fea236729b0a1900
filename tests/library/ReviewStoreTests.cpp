/*
 * Exercises the review selection model and the actions built on it: arrow and click selection,
 * review modes, preview warm-ups, the moving window of visible assets, export, deletion, preview
 * regeneration and manual AI analysis. The fixture builds one AssetsStore, AIAnalysisStore,
 * ReviewPreviewStore, DevelopPreviewStore, ReviewStore and ReviewActions over the base fixture's
 * catalog and worker, with a fake session store and a fake analysis service. The assets store
 * reads and changes the primary selection through the review store, so window moves and deletions
 * flow back into the selection. Each status message the actions post is recorded together with the
 * selection at that moment, so tests can check both what was said and the order of the steps.
 */
#include "access/AIAnalysisService.h"
#include "catalog/AppSettingsStore.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "ReviewTestSupport.h"

#include <QPromise>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// In-memory account session: a test signs in by assigning `session` and is signed out while it is
// empty.
class FakeSessionStore final : public AccountSessionStore {
public:
    std::optional<AccountSession> loadAccountSession() override { return session; }
    void saveAccountSession(const AccountSession& saved) override { session = saved; }
    void clearAccountSession() override { session.reset(); }

    // Empty until a test assigns it; saving replaces it and clearing empties it again.
    std::optional<AccountSession> session;
};

// Answers every analysis with `result` (or fails); records the asset it was given.
class FakeAnalysisService final : public AIAnalysisServicing {
public:
    // Appends the asset and token before anything else, so a refused or failing call is still
    // visible in `analysed` and `tokens`; then runs the optional hook, so a test can change the
    // catalog while the analysis is in flight.
    QFuture<AIAnalysisResult> analyze(const LibraryAsset& asset, const AIAnalysisSettings&,
                                      const QString& token) override {
        analysed.append(asset);
        tokens.append(token);
        if (beforeAnswer) {
            beforeAnswer(asset);
        }
        // The failure is thrown on the waiting pool, so it reaches the caller through the future
        // rather than out of analyze itself.
        if (fails) {
            return async::run(async::waitingPool(), []() -> AIAnalysisResult {
                throw Error(QStringLiteral("Test"), 7, QStringLiteral("The analysis server is unreachable."));
            });
        }
        return async::ready(result);
    }

    AIAnalysisResult result;
    bool fails = false;
    // Called synchronously inside analyze, after the asset has been recorded and before the answer
    // is returned.
    std::function<void(const LibraryAsset&)> beforeAnswer;
    QList<LibraryAsset> analysed;
    QStringList tokens;
};

// Members initialise in declaration order: sessions and analysis must exist before services() is
// called for assetsStore, and each store must be built before the stores that take its address.
class ReviewStoreTest : public test::ReviewServicesTest {
protected:
    ReviewStoreTest() {
        // Lets the assets store ask which asset is the primary, for example to keep it selected
        // while the window moves.
        assetsStore.setCurrentSelectedAssetIDProvider([this] { return review.selectedAssetID(); });
        // When the assets store picks a new primary (after a deletion or a window move), the
        // change goes through selectAsset with a jump intent against the current window.
        assetsStore.setUpdateSelectedAssetID([this](const std::optional<QUuid>& id) {
            review.selectAsset(id, PreviewSelectionIntent::jump, assetsStore.visibleAssets());
        });
        // Only the last post's selection is kept; the deletion tests use it to show that the
        // selection was cleaned before the count was posted.
        actions.setStatusMessageSink([this](const QString& text) {
            statuses.append(text);
            selectionWhenPosted = review.selectedAssetIDs();
        });
    }

    // Each call returns a fresh bundle over the same shared catalog, services and worker; no
    // preview cache is set, so only stores given one decode previews.
    LibraryServices services() {
        LibraryServices made;
        made.catalogStore = catalog;
        made.importService = importService;
        made.derivedImageRegenerator = regenerator;
        made.aiAnalysisService = analysis;
        made.accountSessionStore = sessions;
        made.backgroundTaskPool = &worker;
        return made;
    }

    // Assets that exist only in the list (selection tests need no catalog).
    static QList<LibraryAsset> listOf(int count) {
        QList<LibraryAsset> made;
        for (int i = 0; i < count; ++i) {
            LibraryAsset asset;
            // A fresh id for each asset, so assets from two calls never match; the shift-click
            // test relies on this for its outside asset.
            asset.id = makeUuid();
            asset.fileName = QStringLiteral("IMG_%1.JPG").arg(i);
            made.append(asset);
        }
        return made;
    }

    // The index must be within the list; the whole list is passed as the context for the
    // selection.
    void selectAt(const QList<LibraryAsset>& list, int index) {
        review.selectAsset(list[index].id, PreviewSelectionIntent::jump, list);
    }
    // Linear scan by id: -1 when there is no primary or the primary is not in this list.
    int positionOfPrimary(const QList<LibraryAsset>& list) const {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].id == review.selectedAssetID()) {
                return i;
            }
        }
        return -1;
    }
    // Increases once for each preview-cache warm-up the selection starts; tests compare it before
    // and after a step.
    int warmups() const { return assetsStore.previewCacheWarmupRevision(); }

    // Stores assets with their originals and cache files; asset i sorts at position i.
    QList<LibraryAsset> storeAssets(int count) {
        QList<LibraryAsset> made;
        for (int i = 0; i < count; ++i) {
            made.append(withCachePaths(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), true, i), true, true, true));
        }
        // One upsert for all of them; the assets store only lists them after a reload.
        catalog->upsertAssets(made);
        return made;
    }

    std::shared_ptr<FakeSessionStore> sessions = std::make_shared<FakeSessionStore>();
    std::shared_ptr<FakeAnalysisService> analysis = std::make_shared<FakeAnalysisService>();
    // Read through the lambdas below on each call, so a test can flip `enabled` after construction
    // and later actions see it.
    AIAnalysisSettings analysisSettings;
    AssetsStore assetsStore{services()};
    AIAnalysisStore analysisStore{nullptr, nullptr, [this] { return analysisSettings; }};
    ReviewPreviewStore previewStore;
    DevelopPreviewStore developPreviewStore;
    // Holds raw pointers to the stores above; declaration order makes them outlive it.
    ReviewStore review{services(), &assetsStore, &analysisStore, &previewStore};
    ReviewActions actions{services(),    &review,   &assetsStore, &analysisStore, &previewStore, &developPreviewStore,
                          [this] { return analysisSettings; }};
    // Every posted status in posting order; tests clear it between phases.
    QStringList statuses;
    QSet<QUuid> selectionWhenPosted;
};

// MARK: Selection

TEST_F(ReviewStoreTest, ArrowKeysMoveByCellsAndRowsClampedToTheList) {
    const QList<LibraryAsset> list = listOf(10);
    struct Case {
        int from;
        GridMoveDirection direction;
        int columns;
        int to;
    };
    // Rows are `columns` wide and moves clamp to the list: 7 down by 5 gives 12, clamped to 9; 3
    // up by 5 gives -2, clamped to 0. With 0 or -2 columns a vertical move steps a single asset (4
    // up gives 3, 4 down gives 5). Moves already at an edge stay put and still return true.
    const Case cases[] = {
        {7, GridMoveDirection::down, 5, 9},  {3, GridMoveDirection::up, 5, 0},   {2, GridMoveDirection::down, 5, 7},
        {4, GridMoveDirection::up, 0, 3},    {4, GridMoveDirection::down, -2, 5}, {0, GridMoveDirection::left, 5, 0},
        {9, GridMoveDirection::right, 5, 9}, {5, GridMoveDirection::right, 5, 6},
    };
    for (const Case& c : cases) {
        selectAt(list, c.from);
        EXPECT_TRUE(review.moveSelection(c.direction, c.columns, list));
        EXPECT_EQ(positionOfPrimary(list), c.to) << "from " << c.from << " direction " << int(c.direction);
    }
    // The last case stepped right, which leaves the grid anchored at the trailing edge.
    EXPECT_EQ(review.gridScrollAnchor(), GridScrollAnchor::trailing);
}

// A move clamped at the edge still counts: the two-asset selection shrinks to the primary alone.
TEST_F(ReviewStoreTest, ArrowKeyAtTheEdgeCollapsesAMultipleSelection) {
    const QList<LibraryAsset> list = listOf(4);
    selectAt(list, 3);
    review.toggleSelection(list[1].id, list, PreviewSelectionIntent::jump);
    ASSERT_EQ(review.selectedAssetIDs().size(), 2);
    EXPECT_TRUE(review.moveSelection(GridMoveDirection::right, 2, list));
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{list[3].id});
    EXPECT_EQ(review.selectedAssetID(), list[3].id);
}

TEST_F(ReviewStoreTest, ArrowKeysWithoutAPrimaryStartAtTheFirstAssetAndAnEmptyListChangesNothing) {
    const QList<LibraryAsset> list = listOf(3);
    // With no primary the move starts from index 0, so one step right lands on index 1.
    EXPECT_TRUE(review.moveSelection(GridMoveDirection::right, 3, list));
    EXPECT_EQ(positionOfPrimary(list), 1);
    review.selectAsset(std::nullopt, PreviewSelectionIntent::jump, list);
    // Left from no primary clamps at index 0 and anchors the grid at the leading edge.
    EXPECT_TRUE(review.moveSelection(GridMoveDirection::left, 3, list));
    EXPECT_EQ(positionOfPrimary(list), 0);
    EXPECT_EQ(review.gridScrollAnchor(), GridScrollAnchor::leading);

    // Counts anchor-change emissions from here on; an empty list must move nothing and write no
    // anchor.
    const auto anchorWrites = test::countSignals(&review, &ReviewStore::gridScrollAnchorChanged);
    EXPECT_FALSE(review.moveSelection(GridMoveDirection::down, 3, {}));
    EXPECT_EQ(*anchorWrites, 0);
    EXPECT_EQ(review.gridScrollAnchor(), GridScrollAnchor::leading);
}

TEST_F(ReviewStoreTest, SelectionWritesTheSetAndAnchorBeforeThePrimaryAndRepeatsEqualValues) {
    const QList<LibraryAsset> list = listOf(3);
    selectAt(list, 1);
    std::optional<QUuid> anchorSeen;
    QSet<QUuid> setSeen;
    bool updatingSeen = false;
    // Captures the state seen from inside the primary-change signal, to prove the set and anchor
    // are already written by then and the updating flag is up during the emission.
    QObject::connect(&review, &ReviewStore::selectedAssetIDChanged, &review, [&] {
        anchorSeen = review.selectionAnchorAssetID();
        setSeen = review.selectedAssetIDs();
        updatingSeen = review.isUpdatingSelectionState();
    });
    const auto primaryWrites = test::countSignals(&review, &ReviewStore::selectedAssetIDChanged);
    const int before = warmups();
    // Selecting the same asset again still emits the primary signal once and starts one more
    // warm-up.
    selectAt(list, 1); // the same asset again
    EXPECT_EQ(*primaryWrites, 1);
    EXPECT_EQ(warmups(), before + 1);
    // From primary 1 to asset 2, so the anchor seen inside the signal must be asset 1 and the set
    // must hold both.
    review.extendSelection(list[2].id, list, PreviewSelectionIntent::forward);
    EXPECT_EQ(anchorSeen, list[1].id);
    EXPECT_EQ(setSeen, (QSet<QUuid>{list[1].id, list[2].id}));
    EXPECT_TRUE(updatingSeen);
    EXPECT_FALSE(review.isUpdatingSelectionState());
}

TEST_F(ReviewStoreTest, ShiftClickExtendsFromTheAnchorOrTheFirstAsset) {
    const QList<LibraryAsset> list = listOf(5);
    // No anchor and no primary: the range starts at the first listed asset, which is stored.
    review.extendSelection(list[2].id, list, PreviewSelectionIntent::jump);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{list[0].id, list[1].id, list[2].id}));
    EXPECT_EQ(review.selectionAnchorAssetID(), list[0].id);
    EXPECT_EQ(review.selectedAssetID(), list[2].id);
    // The anchor stays while the other end moves.
    review.extendSelection(list[1].id, list, PreviewSelectionIntent::jump);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{list[0].id, list[1].id}));
    EXPECT_EQ(review.selectionAnchorAssetID(), list[0].id);
    // An asset outside the list is selected alone.
    const LibraryAsset outside = listOf(1).first();
    // The asset is not in the list, so no range can be formed: it becomes the whole selection and
    // its own anchor.
    review.extendSelection(outside.id, list, PreviewSelectionIntent::jump);
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{outside.id});
    EXPECT_EQ(review.selectionAnchorAssetID(), outside.id);
}

// Toggling adds or removes one asset while the primary and anchor stay; when the primary itself is
// removed, the new primary is the first remaining asset in list order (1 before 4), since the set
// has no order.
TEST_F(ReviewStoreTest, CtrlClickAddsWithoutMovingThePrimaryAndRemovingThePrimaryPicksTheFirstRemaining) {
    const QList<LibraryAsset> list = listOf(5);
    selectAt(list, 3);
    review.toggleSelection(list[1].id, list, PreviewSelectionIntent::jump);
    review.toggleSelection(list[4].id, list, PreviewSelectionIntent::jump);
    EXPECT_EQ(review.selectedAssetID(), list[3].id);
    EXPECT_EQ(review.selectionAnchorAssetID(), list[3].id);
    review.toggleSelection(list[3].id, list, PreviewSelectionIntent::jump);
    EXPECT_EQ(review.selectedAssetID(), list[1].id);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{list[1].id, list[4].id}));
    // The anchor stays at asset 3 even though asset 3 is no longer selected.
    EXPECT_EQ(review.selectionAnchorAssetID(), list[3].id);

    review.toggleSelection(list[1].id, list, PreviewSelectionIntent::jump);
    const int before = warmups();
    // Removing the last selected asset clears the primary and anchor and starts no warm-up.
    review.toggleSelection(list[4].id, list, PreviewSelectionIntent::jump);
    EXPECT_TRUE(review.selectedAssetIDs().isEmpty());
    EXPECT_EQ(review.selectedAssetID(), std::nullopt);
    EXPECT_EQ(review.selectionAnchorAssetID(), std::nullopt);
    EXPECT_EQ(warmups(), before);
}

TEST_F(ReviewStoreTest, SelectAllAndTheSelectedAssetFallBackToTheFirstListedAsset) {
    const QList<LibraryAsset> list = listOf(3);
    // An empty list gives no asset; with nothing selected, a non-empty list falls back to its
    // first asset.
    EXPECT_EQ(review.selectedAsset({}), std::nullopt);
    EXPECT_EQ(review.selectedAsset(list)->id, list[0].id);
    selectAt(list, 2);
    // Select all makes the first listed asset the primary and the anchor, replacing the primary at
    // index 2.
    review.selectAll(list);
    EXPECT_EQ(review.selectedAssetIDs().size(), 3);
    EXPECT_EQ(review.selectedAssetID(), list[0].id);
    EXPECT_EQ(review.selectionAnchorAssetID(), list[0].id);
    // A primary outside the list: the first listed selected asset, in list order.
    review.applySelection({list[2].id}, makeUuid(), std::nullopt);
    EXPECT_EQ(review.selectedAsset(list)->id, list[2].id);
    review.applySelection({list[2].id, list[1].id}, makeUuid(), std::nullopt);
    // With assets 2 and 1 selected, list order decides: index 1 comes first.
    EXPECT_EQ(review.selectedAsset(list)->id, list[1].id);
    review.selectAll({});
    EXPECT_TRUE(review.selectedAssetIDs().isEmpty());
    EXPECT_EQ(review.selectedAssetID(), std::nullopt);
}

// Entering the preview starts one warm-up; setting the same mode again emits nothing and warms
// nothing; returning to the grid centres it, replacing the bottom anchor, without a warm-up.
TEST_F(ReviewStoreTest, SwitchingModesWarmsThePreviewOrCentresTheGrid) {
    const QList<LibraryAsset> list = listOf(3);
    selectAt(list, 1);
    const int before = warmups();
    review.setGridScrollAnchor(GridScrollAnchor::bottom);
    review.setReviewMode(ReviewMode::preview, list);
    EXPECT_EQ(warmups(), before + 1);
    const auto modeWrites = test::countSignals(&review, &ReviewStore::reviewModeChanged);
    review.setReviewMode(ReviewMode::preview, list);
    EXPECT_EQ(*modeWrites, 0);
    EXPECT_EQ(warmups(), before + 1);
    review.setReviewMode(ReviewMode::grid, list);
    EXPECT_EQ(review.gridScrollAnchor(), GridScrollAnchor::center);
    EXPECT_EQ(warmups(), before + 1);
}

// Arrow keys in the grid move over thumbnails only: no warm-up starts, and the one a click started
// around the first photo stops. The preview, once entered, warms around where the steps ended.
TEST_F(ReviewStoreTest, GridArrowStepsStartNoPreviewDecode) {
    // Unlike the fixture's review store, this one gets the base fixture's preview cache, so
    // warm-ups really decode into it.
    LibraryServices warming = services();
    warming.previewCache = &previewCache;
    ReviewStore grid{warming, &assetsStore, &analysisStore, &previewStore};
    QList<LibraryAsset> list;
    // Sixty assets with cache files, enough that 50 steps stay inside the list.
    for (int i = 0; i < 60; ++i) {
        list.append(withCachePaths(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), false, i), true, true, true));
    }
    grid.selectAsset(list[0].id, PreviewSelectionIntent::jump, list);
    // With 6 columns, 50 single steps right move from index 0 to index 50.
    for (int step = 0; step < 50; ++step) {
        EXPECT_TRUE(grid.moveSelection(GridMoveDirection::right, 6, list));
    }
    EXPECT_EQ(grid.selectedAssetID(), list[50].id);
    // Lets any queued decode finish before counting, so a zero `finished` means the first warm-up
    // was stopped, not merely still running.
    worker.queue().waitForDone();
    const ReviewStore::WarmupCounts counts = grid.warmupCounts();
    EXPECT_EQ(counts.requested, 1);
    EXPECT_EQ(counts.finished, 0);
    EXPECT_EQ(previewCache.cachedImageCount(ImageKind::fullDefinition), 0);
    EXPECT_FALSE(previewCache.cachedImage(list[50], ImageKind::preview));

    // The preview warm-up is the second request, and the only one to finish; it caches the preview
    // of asset 50.
    grid.setReviewMode(ReviewMode::preview, list);
    worker.queue().waitForDone();
    EXPECT_EQ(grid.warmupCounts().requested, 2);
    EXPECT_EQ(grid.warmupCounts().finished, 1);
    EXPECT_TRUE(previewCache.cachedImage(list[50], ImageKind::preview));
}

TEST_F(ReviewStoreTest, SelectingAnotherPrimaryCarriesTheViewportOver) {
    const QList<LibraryAsset> list = listOf(2);
    selectAt(list, 0);
    const QRectF visible(0.25, 0.25, 0.5, 0.5);
    // A zoomed region on asset 0, given as a rectangle normalised to the image.
    previewStore.storeFullDefinitionViewport({list[0].id, visible});
    // Changing the primary copies the old primary's viewport to the new one.
    selectAt(list, 1);
    ASSERT_TRUE(previewStore.fullDefinitionViewport(list[1].id).has_value());
    EXPECT_EQ(previewStore.fullDefinitionViewport(list[1].id)->normalizedVisibleRect, visible);

    // The window's callback without an assets store: only the primary changes.
    const auto setWrites = test::countSignals(&review, &ReviewStore::selectedAssetIDsChanged);
    // setSelectedAssetID replaces only the primary: the set still holds asset 1 and its change
    // signal does not fire.
    review.setSelectedAssetID(list[0].id);
    EXPECT_EQ(review.selectedAssetID(), list[0].id);
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{list[1].id});
    EXPECT_EQ(*setWrites, 0);
}

TEST_F(ReviewStoreTest, DeletionCleansTheSelectionOnlyWhenASelectedAssetWentAway) {
    const QList<LibraryAsset> list = listOf(4);
    selectAt(list, 1);
    review.toggleSelection(list[2].id, list, PreviewSelectionIntent::jump);
    AIAnalysisResult result;
    result.captionText = QStringLiteral("a beach");
    analysisStore.setAIAnalysisResult(result);

    const auto primaryWrites = test::countSignals(&review, &ReviewStore::selectedAssetIDChanged);
    // Asset 3 was not selected, so the primary stays and the AI analysis result is kept.
    review.clearDeletedAssets({list[3].id});
    EXPECT_EQ(*primaryWrites, 0);
    EXPECT_TRUE(analysisStore.aiAnalysisResult().has_value());

    previewStore.storeFullDefinitionViewport({list[1].id, QRectF(0.1, 0.1, 0.2, 0.2)});
    // Deleting the primary drops its viewport, moves primary and anchor to the remaining asset 2,
    // and clears the analysis result.
    review.clearDeletedAssets({list[1].id});
    EXPECT_FALSE(previewStore.fullDefinitionViewport(list[1].id).has_value());
    // The deleted asset's viewport is not carried to the new primary.
    EXPECT_FALSE(previewStore.fullDefinitionViewport(list[2].id).has_value());
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{list[2].id});
    EXPECT_EQ(review.selectedAssetID(), list[2].id);
    EXPECT_EQ(review.selectionAnchorAssetID(), list[2].id);
    EXPECT_FALSE(analysisStore.aiAnalysisResult().has_value());
}

TEST_F(ReviewStoreTest, AdjacentAssetPastTheWindowMovesTheWindowAndRenewsTheFilmstripToken) {
    // 203 assets: the first window holds 0-199.
    QList<LibraryAsset> made;
    for (int i = 0; i < 203; ++i) {
        LibraryAsset asset = makeAsset(QStringLiteral("IMG_%1.JPG").arg(i, 3, 10, QLatin1Char('0')), false, i);
        made.append(asset);
    }
    catalog->upsertAssets(made);
    // reloadAssets returns a future; await reports whether it finished successfully.
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    ASSERT_EQ(assetsStore.visibleAssets().size(), 200);

    // Inside the window: the neighbour at once, the token renewed only when asked.
    selectAt(assetsStore.visibleAssets(), 198);
    QUuid token = previewStore.channelFilmstripScrollToken();
    // The last argument is false and asset 199 is still inside the window, so the selection moves
    // at once and the filmstrip token is left alone.
    review.selectAdjacentAsset(1, PreviewSelectionIntent::forward, assetsStore.visibleAssets(), false);
    EXPECT_EQ(review.selectedAssetID(), made[199].id);
    EXPECT_EQ(previewStore.channelFilmstripScrollToken(), token);

    // Asset 200 lies past the window, so the window moves first (its start becomes positive) and
    // the returned future ends after the selection and a new filmstrip token.
    ASSERT_TRUE(await(review.selectAdjacentAsset(1, PreviewSelectionIntent::forward, assetsStore.visibleAssets(), true)));
    EXPECT_EQ(review.selectedAssetID(), made[200].id);
    EXPECT_NE(previewStore.channelFilmstripScrollToken(), token);
    EXPECT_GT(assetsStore.visibleAssetWindowStartIndex(), 0);

    // The last asset of the search: nothing happens.
    const QList<LibraryAsset>& window = assetsStore.visibleAssets();
    // After the move the window reaches the end of the 203 results, so its last entry is asset
    // 202.
    selectAt(window, int(window.size()) - 1);
    ASSERT_EQ(review.selectedAssetID(), made[202].id);
    token = previewStore.channelFilmstripScrollToken();
    const int reloads = assetsStore.reloadsRun();
    // With nothing after asset 202 the call returns a finished future at once, without reloading
    // or changing the selection or token.
    EXPECT_TRUE(review.selectAdjacentAsset(1, PreviewSelectionIntent::forward, window, true).isFinished());
    EXPECT_EQ(assetsStore.reloadsRun(), reloads);
    EXPECT_EQ(review.selectedAssetID(), made[202].id);
    EXPECT_EQ(previewStore.channelFilmstripScrollToken(), token);
}

TEST_F(ReviewStoreTest, AdjacentAssetBeforeTheFirstAssetDoesNothing) {
    const QList<LibraryAsset> list = listOf(3);
    selectAt(list, 0);
    const QUuid token = previewStore.channelFilmstripScrollToken();
    // Stepping back from the first asset returns a finished future and changes neither the
    // selection nor the token; an empty list behaves the same.
    EXPECT_TRUE(review.selectAdjacentAsset(-1, PreviewSelectionIntent::backward, list, true).isFinished());
    EXPECT_EQ(review.selectedAssetID(), list[0].id);
    EXPECT_EQ(previewStore.channelFilmstripScrollToken(), token);
    EXPECT_TRUE(review.selectAdjacentAsset(1, PreviewSelectionIntent::forward, {}, true).isFinished());
}

TEST_F(ReviewStoreTest, AdjacentAssetFutureEndsWhenTheStoreIsGoneBeforeTheWindowMoved) {
    QList<LibraryAsset> made;
    for (int i = 0; i < 201; ++i) {
        made.append(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), false, i));
    }
    catalog->upsertAssets(made);
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    // A local store, so it can be destroyed while its window move is still pending.
    auto store = std::make_unique<ReviewStore>(services(), &assetsStore, &analysisStore, &previewStore);
    // Asset 199 is the last of the 200-asset window, so the next step must move the window.
    store->selectAsset(made[199].id, PreviewSelectionIntent::jump, assetsStore.visibleAssets());
    const QFuture<void> moved =
        store->selectAdjacentAsset(1, PreviewSelectionIntent::forward, assetsStore.visibleAssets(), true);
    // The store is gone before the window move completes; the returned future must still finish.
    store.reset();
    EXPECT_TRUE(await(moved));
}

// The chosen photo stays the selection while the grid's scrolling moves the window away from it
// and back: the inspector's asset, export and delete act on it, and the arrows step from it.
TEST_F(ReviewStoreTest, AChosenPhotoStaysTheSelectionWhereverTheWindowMoves) {
    // 450 photos, many_0450 first: many_0445 is the sixth of the first window.
    QList<LibraryAsset> made;
    // Built in reverse, so made[k] is many_(450-k) at sort position k; only many_0445 gets true as
    // the second argument, and it is the photo exported below.
    for (int i = 450; i >= 1; --i) {
        const QString name = QStringLiteral("many_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        made.append(makeAsset(name, i == 445, 450 - i));
    }
    catalog->upsertAssets(made);
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    const LibraryAsset chosen = made[5];
    ASSERT_EQ(chosen.fileName, QStringLiteral("many_0445.jpg"));
    selectAt(assetsStore.visibleAssets(), 5);
    const auto moveWindowTo = [&](qint64 middle, qint64 start) {
        const std::optional<QFuture<void>> moved = assetsStore.moveWindowAround(middle);
        ASSERT_TRUE(moved && await(*moved));
        ASSERT_EQ(assetsStore.visibleAssetWindowStartIndex(), start);
    };
    const auto window = [&] { return assetsStore.visibleAssets(); };

    for (const qint64 middle : {150, 300, 400}) {
        // The window is 200 wide and clamps at the end of the 450 results: a middle of 150 starts
        // at 50, 300 at 200, and 400 would start at 300 but clamps to 250.
        moveWindowTo(middle, std::min<qint64>(middle - 100, 250));
        EXPECT_EQ(review.selectedAssetID(), chosen.id);
        EXPECT_EQ(review.selectedAsset(window())->id, chosen.id) << "the inspector's asset";
    }
    // Export offers it and copies its file.
    QStringList offered;
    actions.setExportDestinationChooser([&](const QString& name) {
        offered.append(name);
        return home.path() + QStringLiteral("/exported.jpg");
    });
    ASSERT_TRUE(await(actions.exportSelectedAsset(window())));
    EXPECT_EQ(offered, QStringList{chosen.fileName});
    EXPECT_EQ(statuses.value(0), QStringLiteral("Exported many_0445.jpg"));
    // Delete asks about it; the question is left unanswered here.
    actions.requestDeleteSelectedAssets(window());
    ASSERT_EQ(actions.pendingDeletionAssets().size(), 1);
    EXPECT_EQ(actions.pendingDeletionAssets().first().id, chosen.id);
    actions.setShowingDeleteAssetsConfirmation(false);

    // Right in the grid steps from it: the window comes back, the next photo is selected and the
    // grid is told to scroll to it.
    const QUuid scrollToken = review.gridScrollToken();
    // The chosen photo is outside the current window, so the new selection arrives after the
    // window reloads; hence the wait rather than an immediate check.
    EXPECT_TRUE(review.moveSelection(GridMoveDirection::right, 6, window()));
    ASSERT_TRUE(test::waitUntil([&] { return review.selectedAssetID() == made[6].id; }));
    EXPECT_EQ(assetsStore.visibleAssetWindowStartIndex(), 0);
    EXPECT_NE(review.gridScrollToken(), scrollToken);
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{made[6].id});

    // Left in the preview, from the end of the result: the photo before it.
    moveWindowTo(400, 250);
    ASSERT_TRUE(await(review.selectAdjacentAsset(-1, PreviewSelectionIntent::backward, window(), true)));
    EXPECT_EQ(review.selectedAssetID(), chosen.id);

    // Deleted from afar: the photo that followed it takes its place, the window moves to it and
    // the grid is told to scroll there.
    moveWindowTo(400, 250);
    // The primary is the chosen photo again, so this asks to delete it while the window sits at
    // 250.
    actions.requestDeleteSelectedAssets(window());
    const QUuid tokenBeforeDeletion = review.gridScrollToken();
    ASSERT_TRUE(await(actions.confirmPendingDeletion()));
    EXPECT_FALSE(catalog->assetByID(chosen.id).has_value());
    EXPECT_EQ(review.selectedAssetID(), made[6].id);
    EXPECT_EQ(review.selectedAsset(window())->id, made[6].id);
    EXPECT_EQ(assetsStore.visibleAssetWindowStartIndex(), 0);
    EXPECT_NE(review.gridScrollToken(), tokenBeforeDeletion);
}

// The copy of a selected photo the window has moved away from follows its stored row: an edit
// handed to the window, and a change the catalog holds when the window moves again.
TEST_F(ReviewStoreTest, ASelectedPhotoOutsideTheWindowShowsItsStoredRow) {
    QList<LibraryAsset> made;
    for (int i = 0; i < 300; ++i) {
        made.append(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), false, i));
    }
    catalog->upsertAssets(made);
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    // Asset 3 becomes the primary, then the window moves around 250 and no longer holds it.
    selectAt(assetsStore.visibleAssets(), 3);
    const std::optional<QFuture<void>> moved = assetsStore.moveWindowAround(250);
    ASSERT_TRUE(moved && await(*moved));
    ASSERT_FALSE(assetsStore.visibleAssets().contains(made[3]));

    const auto announced = test::countSignals(&review, &ReviewStore::selectedAssetIDsChanged);
    LibraryAsset tagged = made[3];
    tagged.userTags = {QStringLiteral("harbour")};
    // The asset is outside the window, so replaceVisibleAsset reports false, yet the review
    // store's copy of the selected photo takes the new tags and announces the set once.
    EXPECT_FALSE(assetsStore.replaceVisibleAsset(tagged));
    EXPECT_EQ(review.selectedAsset(assetsStore.visibleAssets())->userTags, tagged.userTags);
    EXPECT_EQ(*announced, 1);

    // The pick is written straight to the catalog; the review store's copy only learns of it when
    // the window reloads, which happens asynchronously.
    catalog->setPickedRejected(made[3].id, true, false);
    const std::optional<QFuture<void>> movedAgain = assetsStore.moveWindowAround(150);
    ASSERT_TRUE(movedAgain && await(*movedAgain));
    ASSERT_TRUE(test::waitUntil([&] { return review.selectedAsset(assetsStore.visibleAssets())->isPicked; }));
    EXPECT_EQ(*announced, 2);
    EXPECT_EQ(review.selectedAssetID(), made[3].id);
}

// MARK: Export

TEST_F(ReviewStoreTest, ExportOffersTheSelectedAssetAndCopiesItsFile) {
    const QList<LibraryAsset> list = {makeAsset(QStringLiteral("IMG_1.JPG")), makeAsset(QStringLiteral("IMG_2.JPG"))};
    QStringList offered;
    const QString destination = home.path() + QStringLiteral("/exported.jpg");
    std::optional<QString> answer = destination;
    actions.setExportDestinationChooser([&](const QString& name) {
        offered.append(name);
        // Returning the empty optional acts as a cancelled file dialog.
        return answer;
    });

    // Nothing selected: the first listed asset is offered.
    ASSERT_TRUE(await(actions.exportSelectedAsset(list)));
    EXPECT_EQ(offered, QStringList{QStringLiteral("IMG_1.JPG")});
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Exported IMG_1.JPG")});
    EXPECT_TRUE(QFileInfo::exists(destination));

    statuses.clear();
    answer.reset(); // cancelled
    // The cancelled export posts nothing; the export over an empty list posts a prompt without
    // asking for a destination, so only two names were ever offered.
    ASSERT_TRUE(await(actions.exportSelectedAsset(list)));
    ASSERT_TRUE(await(actions.exportSelectedAsset({})));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Select an asset to export.")});
    EXPECT_EQ(offered.size(), 2);
}

TEST_F(ReviewStoreTest, ExportOfAMissingOriginalPostsTheFailure) {
    // The second argument false gives an asset whose original file is missing.
    const QList<LibraryAsset> list = {makeAsset(QStringLiteral("IMG_1.JPG"), false)};
    actions.setExportDestinationChooser([&](const QString&) { return home.path() + QStringLiteral("/out.jpg"); });
    ASSERT_TRUE(await(actions.exportSelectedAsset(list)));
    ASSERT_EQ(statuses.size(), 1);
    // Exactly one status, neither a success message nor empty; its wording is not pinned here.
    EXPECT_FALSE(statuses.first().startsWith(QStringLiteral("Exported")));
    EXPECT_FALSE(statuses.first().isEmpty());
}

// MARK: Deletion

TEST_F(ReviewStoreTest, DeletingConfirmedAssetsCleansTheSelectionThenPostsTheCount) {
    const QList<LibraryAsset> stored = storeAssets(5);
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    const QList<LibraryAsset> window = assetsStore.visibleAssets();
    // Assets 0 to 2 are selected as a range from asset 0, and asset 1 is also marked as generating
    // its full-definition image.
    selectAt(window, 0);
    review.extendSelection(window[2].id, window, PreviewSelectionIntent::jump);
    previewStore.insertFullDefinitionGenerationInProgressAssetID(window[1].id);

    // The request only raises the confirmation and records the three pending assets; nothing is
    // deleted until confirmation.
    actions.requestDeleteSelectedAssets(window);
    EXPECT_TRUE(actions.showingDeleteAssetsConfirmation());
    ASSERT_EQ(actions.pendingDeletionAssets().size(), 3);
    ASSERT_TRUE(await(actions.confirmPendingDeletion()));
    EXPECT_FALSE(actions.showingDeleteAssetsConfirmation());
    EXPECT_TRUE(actions.pendingDeletionAssets().isEmpty());
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Deleted 3 assets")});
    // The selection was already empty when the count was posted, so cleaning happens before the
    // status.
    EXPECT_TRUE(selectionWhenPosted.isEmpty());
    // Deletion also clears the deleted assets' full-definition generation marks.
    EXPECT_TRUE(previewStore.fullDefinitionGenerationInProgressAssetIDs().isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(catalog->assetByID(window[i].id).has_value());
    }

    statuses.clear();
    // The window reloads after the deletion asynchronously, leaving the two survivors.
    ASSERT_TRUE(test::waitUntil([&] { return assetsStore.visibleAssets().size() == 2; }));
    const LibraryAsset survivor = assetsStore.visibleAssets().first();
    selectAt(assetsStore.visibleAssets(), 0);
    ASSERT_TRUE(await(actions.deleteAssets({survivor})));
    // A single deletion names the file instead of posting a count.
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Deleted ") + survivor.fileName});
    EXPECT_FALSE(selectionWhenPosted.contains(survivor.id));
    EXPECT_EQ(stored.size(), 5);
}

TEST_F(ReviewStoreTest, DeleteRequestWithoutASelectedListedAssetOnlyPostsAndEmptyConfirmationOnlyLowersTheFlag) {
    const QList<LibraryAsset> list = listOf(3);
    // The primary is a fresh id matching no listed asset, so there is nothing to delete.
    review.selectAsset(makeUuid(), PreviewSelectionIntent::jump, list);
    actions.requestDeleteSelectedAssets(list);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Select an asset to delete.")});
    EXPECT_FALSE(actions.showingDeleteAssetsConfirmation());

    statuses.clear();
    // Raising the flag by hand with no pending assets: confirming only lowers it and posts
    // nothing.
    actions.setShowingDeleteAssetsConfirmation(true);
    EXPECT_TRUE(await(actions.confirmPendingDeletion()));
    EXPECT_FALSE(actions.showingDeleteAssetsConfirmation());
    EXPECT_TRUE(statuses.isEmpty());
}

// MARK: Preview regeneration

TEST_F(ReviewStoreTest, RegenerationRewritesTheCachesAndKeepsAPickMadeMeanwhile) {
    LibraryAsset asset = makeAsset(QStringLiteral("IMG_1.JPG"));
    catalog->upsertAssets({asset});
    // A pick stored after the caller took its copy.
    catalog->setPickedRejected(asset.id, true, false);
    const QUuid reviewToken = previewStore.previewCacheRefreshToken();
    const QUuid developToken = developPreviewStore.previewCacheRefreshToken();

    // The action is handed the copy taken before the pick, yet the stored row must keep isPicked
    // afterwards.
    ASSERT_TRUE(await(actions.requestPreviewRegeneration(asset)));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Preview regenerated")});
    const std::optional<LibraryAsset> stored = catalog->assetByID(asset.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isPicked);
    EXPECT_TRUE(exists(stored->previewPath));
    EXPECT_TRUE(exists(stored->thumbnailPath));
    EXPECT_TRUE(QFileInfo::exists(fullDefinitionFilePath(*stored)));
    // Both preview stores get new refresh tokens after a successful regeneration.
    EXPECT_NE(previewStore.previewCacheRefreshToken(), reviewToken);
    EXPECT_NE(developPreviewStore.previewCacheRefreshToken(), developToken);
    EXPECT_TRUE(previewStore.fullDefinitionGenerationInProgressAssetIDs().isEmpty());
}

TEST_F(ReviewStoreTest, RegenerationOfAMissingOriginalPostsTheFailureAndRenewsNothing) {
    const LibraryAsset asset = makeAsset(QStringLiteral("IMG_1.JPG"), false);
    catalog->upsertAssets({asset});
    const QUuid token = previewStore.previewCacheRefreshToken();
    // The future still completes normally; the failure is reported through one status only.
    ASSERT_TRUE(await(actions.requestPreviewRegeneration(asset)));
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_NE(statuses.first(), QStringLiteral("Preview regenerated"));
    EXPECT_EQ(previewStore.previewCacheRefreshToken(), token);
    EXPECT_TRUE(previewStore.fullDefinitionGenerationInProgressAssetIDs().isEmpty());
}

// MARK: Manual AI analysis

TEST_F(ReviewStoreTest, AnalysisIsRefusedWithTheReasonBeforeAnythingStarts) {
    const QList<LibraryAsset> list = listOf(1);
    analysisSettings.enabled = false;
    // With analysis disabled, the disabled message wins even for an empty list; once enabled, an
    // empty list asks for a selection.
    ASSERT_TRUE(await(actions.analyzeSelection({})));
    analysisSettings.enabled = true;
    ASSERT_TRUE(await(actions.analyzeSelection({})));
    // A listed asset but no signed-in session posts the sign-in message.
    ASSERT_TRUE(await(actions.analyzeSelection(list))); // no session
    sessions->session = AccountSession{QStringLiteral("a@example.com"), QStringLiteral("token"), {}};
    // Marking the asset as in progress makes the next start refuse, even with the status flag
    // false.
    analysisStore.insertInProgressAssetID(list[0].id);
    ASSERT_TRUE(await(actions.startAIAnalysis(list[0], false)));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("AI analysis is disabled in Settings."),
                                     QStringLiteral("Select an asset to analyze."),
                                     QStringLiteral("Sign in to run AI analysis."),
                                     QStringLiteral("AI analysis is already running for this photo.")}));
    // Each refusal happens before the service is called: it never saw an asset.
    EXPECT_TRUE(analysis->analysed.isEmpty());
}

TEST_F(ReviewStoreTest, AnalysisRegeneratesAMissingThumbnailAndStoresItsPathWithTheTags) {
    sessions->session = AccountSession{QStringLiteral("a@example.com"), QStringLiteral("secret"), {}};
    // Built with the second cache flag false; the test expects the thumbnail to be regenerated
    // before the asset reaches the service.
    LibraryAsset asset = withCachePaths(makeAsset(QStringLiteral("IMG_1.JPG")), true, false, true);
    asset.captionText = QStringLiteral("old caption");
    catalog->upsertAssets({asset});
    ASSERT_TRUE(await(assetsStore.reloadAssets(true)));
    analysis->result.tags = {{QStringLiteral("beach"), 0.9}};
    // A pick made while the analysis runs.
    analysis->beforeAnswer = [&](const LibraryAsset&) { catalog->setPickedRejected(asset.id, true, false); };

    ASSERT_TRUE(await(actions.analyzeSelection(assetsStore.visibleAssets())));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Analyzing IMG_1.JPG..."), QStringLiteral("AI analysis complete")}));
    ASSERT_EQ(analysis->analysed.size(), 1);
    EXPECT_TRUE(exists(analysis->analysed.first().thumbnailPath));
    EXPECT_EQ(analysis->tokens, QStringList{QStringLiteral("secret")});
    const std::optional<LibraryAsset> stored = catalog->assetByID(asset.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->aiAnalysisTags, analysis->result.tags);
    EXPECT_EQ(stored->aiAnalysisState, AIAnalysisState::analyzed);
    // The result carries no caption, so the stored caption is left as it was.
    EXPECT_EQ(stored->captionText, QStringLiteral("old caption"));
    EXPECT_EQ(stored->thumbnailPath, analysis->analysed.first().thumbnailPath);
    EXPECT_TRUE(stored->isPicked);
    EXPECT_EQ(analysisStore.aiAnalysisResult(), analysis->result);
    EXPECT_TRUE(analysisStore.aiAnalysisInProgressAssetIDs().isEmpty());
    // The window shows the stored tags.
    ASSERT_TRUE(test::waitUntil([&] { return assetsStore.visibleAssets().value(0).aiAnalysisTags == analysis->result.tags; }));
}

TEST_F(ReviewStoreTest, AnalysisFailureClearsTheMarkAndPostsOnlyWhenShowingStatus) {
    sessions->session = AccountSession{QStringLiteral("a@example.com"), QStringLiteral("secret"), {}};
    const LibraryAsset asset = withCachePaths(makeAsset(QStringLiteral("IMG_1.JPG")), true, true, true);
    catalog->upsertAssets({asset});
    analysis->fails = true;
    // A previous result is set so the test can see the failure clear it.
    analysisStore.setAIAnalysisResult(AIAnalysisResult{});

    // The second argument false suppresses every status during the failing run, yet the result and
    // the in-progress mark are still cleared.
    ASSERT_TRUE(await(actions.startAIAnalysis(asset, false)));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(analysisStore.aiAnalysisResult().has_value());
    EXPECT_TRUE(analysisStore.aiAnalysisInProgressAssetIDs().isEmpty());

    // With the status shown, the start message is followed by the Error's own message.
    ASSERT_TRUE(await(actions.startAIAnalysis(asset, true)));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Analyzing IMG_1.JPG..."),
                                     QStringLiteral("The analysis server is unreachable.")}));
    EXPECT_EQ(catalog->assetByID(asset.id)->aiAnalysisState, AIAnalysisState::notAnalyzed);
}

// The service answered, but a full disk (the catalog's log cannot grow) kept the tags out.
TEST_F(ReviewStoreTest, AnAnalysisTheCatalogCannotHoldSaysItWasNotSaved) {
    sessions->session = AccountSession{QStringLiteral("a@example.com"), QStringLiteral("secret"), {}};
    const LibraryAsset asset = withCachePaths(makeAsset(QStringLiteral("IMG_1.JPG")), true, true, true);
    catalog->upsertAssets({asset});
    analysis->result.tags = {{QStringLiteral("beach"), 0.9}};
    {
        // Caps file growth at the current size of the catalog's write-ahead log, so the write of
        // the results fails; the scope lifts the limit before the checks below.
        const test::FileSizeLimit fullDisk(QFileInfo(home.path() + QStringLiteral("/tavrin.sqlite3-wal")).size());
        ASSERT_TRUE(await(actions.startAIAnalysis(asset, true)));
    }
    // The status names the file and carries the database's own error text.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Analyzing IMG_1.JPG..."),
                                     QStringLiteral("The AI analysis of IMG_1.JPG was not saved: database or disk is full")}));
    EXPECT_TRUE(catalog->assetByID(asset.id)->aiAnalysisTags.isEmpty());
    EXPECT_TRUE(analysisStore.aiAnalysisInProgressAssetIDs().isEmpty());
}

TEST_F(ReviewStoreTest, AnalysisWithACaptionReplacesTheStoredCaption) {
    sessions->session = AccountSession{QStringLiteral("a@example.com"), QStringLiteral("secret"), {}};
    LibraryAsset asset = withCachePaths(makeAsset(QStringLiteral("IMG_1.JPG")), true, true, true);
    asset.captionText = QStringLiteral("old caption");
    catalog->upsertAssets({asset});
    analysis->result.captionText = QStringLiteral("a beach at dusk");
    // A result with a caption overwrites the stored one, unlike the tags-only result earlier.
    ASSERT_TRUE(await(actions.startAIAnalysis(asset, false)));
    EXPECT_EQ(catalog->assetByID(asset.id)->captionText, QStringLiteral("a beach at dusk"));
    // The thumbnail was there: nothing was regenerated.
    EXPECT_EQ(analysis->analysed.first().thumbnailPath, asset.thumbnailPath);
}

} // namespace
} // namespace tavrin
