/*
 * Drives a PreviewModeView built over the fixture's stores, with time moved by hand on `clock` and
 * images served by `source`, and checks each behaviour through those stores. The behaviours are
 * which asset shows as the window and the selection change, how keys become review-store calls,
 * how arrows at a window edge make the assets store publish a moved window, how filmstrip clicks
 * with modifiers shape the selection, and that no image of an earlier asset is painted. The view
 * reads the stores live, so a test can set the selection, the mode or the window before or after
 * makeView().
 */
#include "review/PreviewModeView.h"

#include "viewer/ReviewPreviewLoader.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/FilmstripModel.h"
#include "viewer/FilmstripView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/KeyCommandCatcher.h"

#include "ReviewStoresTest.h"

#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Four assets, IMG_0 to IMG_3, make up `window`. The assets store does not get them until a test
// calls setVisibleAssets, so each test chooses whether the view starts empty.
class PreviewModeViewTest : public test::ReviewStoresTest {
protected:
    PreviewModeViewTest() {
        for (int i = 0; i < 4; ++i) {
            window.append(makeAsset(QStringLiteral("/p/IMG_%1.JPG").arg(i), 100, i));
        }
    }

    // Replaces any earlier view. The fixed size gives the filmstrip and the image area real
    // geometry for item frames and clicks.
    PreviewModeView& makeView() {
        view = std::make_unique<PreviewModeView>(assets, analysis, previewStore, review, actions, source, clock.factory());
        view->resize(900, 700);
        return *view;
    }
    // Returns nullopt when the empty state is up or no preview view exists, so comparing it with
    // an expected ID fails as an assertion instead of dereferencing a null view.
    std::optional<QUuid> shownID() const {
        if (view->showsEmptyState() || !view->previewView()) {
            return std::nullopt;
        }
        return view->previewView()->content().asset().id;
    }

    QList<LibraryAsset> window;
    std::unique_ptr<PreviewModeView> view;
};

TEST_F(PreviewModeViewTest, TheShownAssetFollowsTheWindowAndTheSelection) {
    // The selection is set before the view exists and while the window is still empty.
    review.applySelection({window[2].id}, window[2].id, window[2].id);
    PreviewModeView& screen = makeView();
    EXPECT_TRUE(screen.showsEmptyState()) << "an empty window shows the empty state even with a selection";
    EXPECT_EQ(screen.emptyState().title(), QStringLiteral("No asset selected"));

    // Only the window is published here; the stored primary, window[2], then shows with no further
    // selection call.
    assets.setVisibleAssets(window);
    EXPECT_FALSE(screen.showsEmptyState());
    EXPECT_EQ(shownID(), window[2].id);
    EXPECT_EQ(screen.filmstrip().filmstripModel().rowCount(), 4);
    EXPECT_EQ(screen.filmstrip().height(), PreviewModeView::filmstripHeight);

    // A primary outside the window: the first selected asset inside it, else the first asset.
    const QUuid outside = QUuid::createUuid();
    // The selected set holds outside, window[3] and window[1]. window[1] is shown because it is
    // the first selected asset in window order; in selection-list order window[3] would come
    // first.
    review.applySelection({outside, window[3].id, window[1].id}, outside, outside);
    EXPECT_EQ(shownID(), window[1].id);
    // No selected asset lies in the window, so the fallback is window[0].
    review.applySelection({outside}, outside, outside);
    EXPECT_EQ(shownID(), window[0].id);

    // The pointer is kept so the next check can prove the image area is reused, not rebuilt, on a
    // jump.
    ReviewPreviewView* const kept = screen.previewView();
    review.selectAsset(window[3].id, PreviewSelectionIntent::jump, window);
    EXPECT_EQ(screen.previewView(), kept) << "the image area stays in place with the new asset";
    EXPECT_EQ(shownID(), window[3].id);

    assets.setVisibleAssets({});
    EXPECT_TRUE(screen.showsEmptyState());
}

TEST_F(PreviewModeViewTest, KeysBecomeReviewStoreOperations) {
    assets.setVisibleAssets(window);
    review.selectAsset(window[1].id, PreviewSelectionIntent::jump, window);
    review.setReviewMode(ReviewMode::preview, window);
    PreviewModeView& screen = makeView();
    KeyCommandCatcher& keys = screen.keyCatcher();

    // The token is read before the key press; a changed token afterwards means the view asked the
    // filmstrip to scroll.
    const QUuid scrollToken = previewStore.channelFilmstripScrollToken();
    QTest::keyClick(&keys, Qt::Key_Right);
    EXPECT_EQ(review.selectedAssetID(), window[2].id);
    EXPECT_EQ(shownID(), window[2].id);
    EXPECT_NE(previewStore.channelFilmstripScrollToken(), scrollToken) << "the filmstrip is asked to scroll";
    // Starting from window[2], two Left presses reach window[0].
    QTest::keyClick(&keys, Qt::Key_Left);
    QTest::keyClick(&keys, Qt::Key_Left);
    EXPECT_EQ(review.selectedAssetID(), window[0].id);

    // The catcher claims Return, Enter, Up and Down, yet here none of them moves the selection or
    // leaves preview mode.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up, Qt::Key_Down}) {
        EXPECT_TRUE(keys.consumes(key, Qt::NoModifier)) << key;
        QTest::keyClick(&keys, key);
    }
    EXPECT_EQ(review.selectedAssetID(), window[0].id);
    EXPECT_EQ(review.reviewMode(), ReviewMode::preview);

    // Ctrl+A selects all four window assets, and Escape then drops back to the grid.
    QTest::keyClick(&keys, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(review.selectedAssetIDs().size(), 4);
    QTest::keyClick(&keys, Qt::Key_Escape);
    EXPECT_EQ(review.reviewMode(), ReviewMode::grid);
}

TEST_F(PreviewModeViewTest, ArrowsPastTheWindowsEdgesMoveTheWindowThroughTheStore) {
    QList<LibraryAsset> library;
    // The names are zero-padded to three digits, so each of the 203 paths is unique.
    for (int i = 0; i < 203; ++i) {
        library.append(makeAsset(QStringLiteral("/p/IMG_%1.JPG").arg(i, 3, 10, QLatin1Char('0')), 100, i));
    }
    // With 203 assets in the catalog and 200 in a window, a window that starts past index 0
    // exists.
    services.catalogStore->upsertAssets(library);
    // As the composition root links them: the assets store selects the asset it moved to.
    assets.setCurrentSelectedAssetIDProvider([this] { return review.selectedAssetID(); });
    assets.setUpdateSelectedAssetID([this](const std::optional<QUuid>& id) {
        review.selectAsset(id, PreviewSelectionIntent::jump, assets.visibleAssets());
    });
    // The published-window count is read before each action, and awaitWindowAfter is given that
    // count.
    int windows = windowsPublished;
    assets.reloadAssets(true);
    ASSERT_TRUE(awaitWindowAfter(windows));
    const QList<LibraryAsset> first = assets.visibleAssets();
    ASSERT_EQ(first.size(), 200);
    // Returns false for nullopt, so an empty selection never counts as inside a window.
    const auto inWindow = [](const QList<LibraryAsset>& list, const std::optional<QUuid>& id) {
        return std::any_of(list.begin(), list.end(), [&](const LibraryAsset& a) { return id && a.id == *id; });
    };
    PreviewModeView& screen = makeView();

    // Right at the window's last asset: the window moves on and the next asset shows.
    review.selectAsset(first.last().id, PreviewSelectionIntent::jump, first);
    // The count is taken again before the key, so only a window published in response to this
    // press satisfies the wait.
    windows = windowsPublished;
    QTest::keyClick(&screen.keyCatcher(), Qt::Key_Right);
    ASSERT_TRUE(awaitWindowAfter(windows));
    // It is not enough that a new window was published; the selected asset must also have left the
    // old window.
    ASSERT_TRUE(test::waitUntil([&] { return !inWindow(first, review.selectedAssetID()); }, 20000));
    // The moved window must start past 0; the next block compares against this start.
    const qint64 movedStart = assets.visibleAssetWindowStartIndex();
    EXPECT_GT(movedStart, 0);
    EXPECT_EQ(shownID(), review.selectedAssetID());

    // Left at the moved window's first asset: the window moves back.
    const QList<LibraryAsset> second = assets.visibleAssets();
    // Selecting the moved window's first asset puts Left at its edge, so the key cannot be handled
    // inside the window.
    review.selectAsset(second.first().id, PreviewSelectionIntent::jump, second);
    windows = windowsPublished;
    QTest::keyClick(&screen.keyCatcher(), Qt::Key_Left);
    ASSERT_TRUE(awaitWindowAfter(windows));
    ASSERT_TRUE(test::waitUntil([&] { return !inWindow(second, review.selectedAssetID()); }, 20000));
    EXPECT_LT(assets.visibleAssetWindowStartIndex(), movedStart);
    EXPECT_EQ(shownID(), review.selectedAssetID());
}

TEST_F(PreviewModeViewTest, FilmstripClicksSelectExtendAndToggleAndTheStripFollowsTheStore) {
    assets.setVisibleAssets(window);
    review.selectAsset(window[0].id, PreviewSelectionIntent::jump, window);
    PreviewModeView& screen = makeView();
    // The view is shown, and the manual clock is advanced by zero so work due at once can run
    // before card frames are read.
    screen.show();
    clock.advance(0ms);
    FilmstripView& strip = screen.filmstrip();
    // itemFrame is in content coordinates. Subtracting the horizontal scroll value maps it into
    // the viewport, which is where the click is sent. The frame is dereferenced unchecked, so the
    // row must have a card.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect card = *strip.itemFrame(window[row].id);
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, modifiers,
                          card.center() - QPoint(strip.horizontalScrollBar()->value(), 0));
    };

    click(2, Qt::NoModifier);
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[2].id});
    EXPECT_EQ(shownID(), window[2].id);
    // Shift takes precedence over Ctrl and extends from the anchor, window[2], back to window[0],
    // giving rows 0 to 2.
    click(0, Qt::ShiftModifier | Qt::ControlModifier); // Shift wins
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{window[0].id, window[1].id, window[2].id}));
    // Ctrl toggles window[1] out and leaves the rest of the range as it was.
    click(1, Qt::ControlModifier);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{window[0].id, window[2].id}));

    // A store change reaches the strip's rings.
    review.applySelection({window[3].id}, window[3].id, window[3].id);
    // The selection was changed in the store, not by a click, so this checks that the model
    // follows the store.
    EXPECT_TRUE(strip.filmstripModel().isSelected(3));
    EXPECT_FALSE(strip.filmstripModel().isSelected(0));
    EXPECT_EQ(strip.filmstripModel().primary(), window[3].id);
}

TEST_F(PreviewModeViewTest, NothingOfAnEarlierAssetIsEverPainted) {
    assets.setVisibleAssets(window);
    // A red preview in memory makes the first asset show at once, with no pending load.
    source.putInMemory(window[0], ImageKind::preview, test::makeDecoded(QSize(60, 40), QSize(), Qt::red));
    review.selectAsset(window[0].id, PreviewSelectionIntent::jump, window);
    PreviewModeView& screen = makeView();
    ReviewPreviewViewContent& content = screen.previewView()->content();
    ASSERT_FALSE(content.displayedImage().isNull()) << "a preview in memory shows at once";
    // Resting for fullDefinitionRest on the manual clock starts the full-definition load; its
    // entry in source.pending is completed late below.
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    ASSERT_FALSE(source.pending.isEmpty());
    ASSERT_EQ(source.pending[0].asset.id, window[0].id);

    // The switch must clear the image at once rather than keep window[0]'s picture until window[1]
    // loads.
    review.selectAsset(window[1].id, PreviewSelectionIntent::jump, window);
    EXPECT_TRUE(content.displayedImage().isNull()) << "the previous asset's image is dropped at once";
    // The first asset's load finishes late: it is not shown.
    source.complete(0, test::makeDecoded(QSize(60, 40), QSize(), Qt::red));
    // Completing window[0]'s stale load with red still leaves nothing displayed.
    EXPECT_TRUE(content.displayedImage().isNull());

    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    // Only entries for window[1] are completed, with blue, so the pixel check below can tell them
    // apart from window[0]'s red.
    for (int i = static_cast<int>(source.pending.size()) - 1; i >= 0; --i) {
        if (source.pending[i].asset.id == window[1].id) {
            source.complete(i, test::makeDecoded(QSize(60, 40), QSize(), Qt::blue));
        }
    }
    ASSERT_FALSE(content.displayedImage().isNull());
    EXPECT_EQ(content.displayedImage().pixelColor(0, 0), QColor(Qt::blue));

    // A cache refresh reloads both images, keeping the ones on screen meanwhile.
    source.forgetMemory(); // as a regeneration does
    // The history size before the refresh is compared afterwards to prove new loads were
    // requested.
    const int before = static_cast<int>(source.history.size());
    previewStore.renewPreviewCacheRefreshToken();
    // Right after the refresh token changes, the image on screen stays until the reloads arrive.
    EXPECT_FALSE(content.displayedImage().isNull());
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    EXPECT_GT(static_cast<int>(source.history.size()), before);
}

} // namespace
} // namespace tavrin
