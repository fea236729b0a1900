/*
 * Tests the review toolbar against the stores supplied by the ReviewStoresTest fixture. Each test
 * drives either a store or a toolbar control and checks that the other side follows. The fixture
 * makes four sample assets and builds the toolbar lazily, so a test can put the stores into a
 * starting state before the toolbar first reads them. Asset reloads are counted through
 * reloadsRun, and settle waits for an exact number of them before a test goes on. The last tests
 * cover the layout across pane widths and the review view swapping grid and preview under one
 * toolbar.
 */
#include "review/ReviewToolbarView.h"

#include "catalog/CatalogStore.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/GridModeView.h"
#include "review/MultiSelectSegmentedFilterControl.h"
#include "review/PreviewModeView.h"
#include "review/ReviewView.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "review/ThumbnailSizeToolbarView.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/TavrinSlider.h"

#include "ReviewStoresTest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
class ReviewToolbarTest : public test::ReviewStoresTest {
protected:
    // Four assets named IMG_0.jpg to IMG_3.jpg. None is in the window until a test passes them to
    // setVisibleAssets.
    ReviewToolbarTest() {
        for (int i = 0; i < 4; ++i) {
            shown.append(test::makeAsset(QStringLiteral("IMG_%1.jpg").arg(i)));
        }
    }

    // Built on first use at 1400 by 70 and shown, because the isVisible checks only pass on a
    // shown widget. Any store state set before the first call is what the toolbar starts from.
    ReviewToolbarView& toolbar() {
        if (!toolbar_) {
            toolbar_ = std::make_unique<ReviewToolbarView>(assets, analysis, previewStore, review, actions);
            toolbar_->resize(1400, 70);
            toolbar_->show();
        }
        return *toolbar_;
    }
    // Reloads end with the catalog's (empty) window: wait for them, then show ours again.
    void settle(int reloadsBefore, int expected) {
        // The count must match exactly, so one reload too many fails the wait just as one too few
        // does.
        EXPECT_TRUE(test::waitUntil([&] { return assets.reloadsRun() == reloadsBefore + expected; }));
        QCoreApplication::processEvents();
    }

    // The assets a test puts in the window and selects from. A test may edit an entry and push the
    // list again, as the badge test does with aiAnalysisState.
    QList<LibraryAsset> shown;
    // Owned by the fixture and null until toolbar() is first called.
    std::unique_ptr<ReviewToolbarView> toolbar_;
};

TEST_F(ReviewToolbarTest, ActionsFollowTheWindowAndTheSelection) {
    ReviewToolbarView& bar = toolbar();
    // Nothing to act on.
    EXPECT_FALSE(bar.analysisButton()->isEnabled());
    EXPECT_FALSE(bar.exportButton()->isEnabled());
    EXPECT_FALSE(bar.deleteButton()->isEnabled());
    EXPECT_FALSE(bar.analysisBadge()->isVisible());

    // Visible assets, no selection: analysis targets the first asset; export and delete wait.
    assets.setVisibleAssets(shown);
    EXPECT_TRUE(bar.analysisButton()->isEnabled());
    EXPECT_FALSE(bar.exportButton()->isEnabled());
    EXPECT_FALSE(bar.deleteButton()->isEnabled());

    // Selects the third asset with the jump intent, with the four assets as the window. From here
    // on, export and delete act on this single asset.
    review.selectAsset(shown.at(2).id, PreviewSelectionIntent::jump, shown);
    EXPECT_TRUE(bar.exportButton()->isEnabled());
    EXPECT_TRUE(bar.deleteButton()->isEnabled());
    EXPECT_EQ(bar.exportButton()->toolTip(), "Export Selected");
    EXPECT_EQ(bar.deleteButton()->accessibleName(), "Delete Selected");

    // Each button is the review actions' operation on the selection within the window.
    QTest::mouseClick(bar.analysisButton(), Qt::LeftButton);
    // The fixture's app signs no one in, so running analysis ends in this status message.
    EXPECT_TRUE(test::waitUntil([&] { return app.statusMessage() == "Sign in to run AI analysis."; }));
    QStringList offered;
    // Returning nullopt cancels the export once the chooser has been asked. A single offered name
    // shows that only the selection was exported.
    actions.setExportDestinationChooser([&](const QString& fileName) {
        offered.append(fileName);
        return std::nullopt;
    });
    QTest::mouseClick(bar.exportButton(), Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{shown.at(2).fileName});
    QTest::mouseClick(bar.deleteButton(), Qt::LeftButton);
    // Delete opens a confirmation rather than deleting. The pending list holds just the selected
    // asset.
    EXPECT_TRUE(actions.showingDeleteAssetsConfirmation());
    ASSERT_EQ(actions.pendingDeletionAssets().size(), 1);
    EXPECT_EQ(actions.pendingDeletionAssets().first().id, shown.at(2).id);
}

TEST_F(ReviewToolbarTest, AnalysisBadgeShowsOnlyInThePreviewWhileTheTargetIsAnalysed) {
    assets.setVisibleAssets(shown);
    ReviewToolbarView& bar = toolbar();
    review.selectAsset(shown.at(1).id, PreviewSelectionIntent::jump, shown);
    // A running analysis in the analysis store both disables the button and, in preview mode only,
    // shows the badge.
    analysis.insertInProgressAssetID(shown.at(1).id);
    EXPECT_FALSE(bar.analysisBadge()->isVisible()); // grid mode
    EXPECT_FALSE(bar.analysisButton()->isEnabled());
    review.setReviewMode(ReviewMode::preview, shown);
    EXPECT_TRUE(bar.analysisBadge()->isVisible());

    // A stored in-progress state shows the badge but leaves the button enabled.
    analysis.removeInProgressAssetIDs({shown.at(1).id});
    EXPECT_FALSE(bar.analysisBadge()->isVisible());
    // Here the in-progress state lives on the asset record rather than in the analysis store's
    // running set. That state alone shows the badge but does not disable the button.
    shown[1].aiAnalysisState = AIAnalysisState::inProgress;
    assets.setVisibleAssets(shown);
    EXPECT_TRUE(bar.analysisBadge()->isVisible());
    EXPECT_TRUE(bar.analysisButton()->isEnabled());
}

TEST_F(ReviewToolbarTest, FlagSegmentsWriteOnlyTheThreeFlagsAndFollowTheStore) {
    // The non-flag filters, the query and the sort are set before the toolbar exists. The
    // assertions after the click prove the flags change nothing else.
    LibraryFilters filters;
    filters.folderPath = QStringLiteral("/photos/2024");
    filters.minimumRating = 2;
    filters.cameraMake = QStringLiteral("Canon");
    assets.setSearchFilters(filters);
    assets.setSearchQuery(QStringLiteral("beach"));
    assets.setSortOption(LibrarySortOption::ratingAscending);
    ReviewToolbarView& bar = toolbar();
    MultiSelectSegmentedFilterControl* flags = bar.flagFilter();

    const int reloads = assets.reloadsRun();
    // Segment 1 is Rejected, so only onlyRejected turns on.
    QTest::mouseClick(flags, Qt::LeftButton, {}, flags->segmentRect(1).center());
    LibraryFilters expected = filters;
    expected.onlyRejected = true;
    EXPECT_EQ(assets.searchFilters(), expected);
    EXPECT_EQ(assets.searchQuery(), "beach");
    EXPECT_EQ(assets.sortOption(), LibrarySortOption::ratingAscending);
    settle(reloads, 1); // the flags reload at once

    LibraryFilters fromSidebar = expected;
    fromSidebar.onlyRejected = false;
    fromSidebar.onlyPicked = true;
    fromSidebar.tagged = true;
    // A write from elsewhere, such as the sidebar, updates all three flag segments without any
    // click.
    assets.setSearchFilters(fromSidebar);
    EXPECT_TRUE(flags->picked());
    EXPECT_FALSE(flags->rejected());
    EXPECT_TRUE(flags->tagged());
}

TEST_F(ReviewToolbarTest, TypingReloadsAfterAPauseAndReturnAtOnce) {
    ReviewToolbarView& bar = toolbar();
    EXPECT_EQ(bar.searchField()->placeholderText(), "Search file names, tags, cameras, captions");
    const int reloads = assets.reloadsRun();
    QTest::keyClicks(bar.searchField(), QStringLiteral("dog "));
    EXPECT_EQ(assets.searchQuery(), "dog "); // untrimmed, keystroke by keystroke
    EXPECT_TRUE(assets.isSearchReloadPending());
    // The fixture's clock is advanced by hand. One millisecond short of searchReloadDelay, no
    // reload has run yet.
    clock.advance(AssetsStore::searchReloadDelay - 1ms);
    EXPECT_EQ(assets.reloadsRun(), reloads);
    // At exactly the delay the pending reload runs, which makes one reload since the start.
    clock.advance(1ms);
    settle(reloads, 1);

    QTest::keyClicks(bar.searchField(), QStringLiteral("x"));
    // Return cancels the pending delay and reloads at once, so two reloads in all, not three.
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    EXPECT_FALSE(assets.isSearchReloadPending());
    settle(reloads, 2);

    // The field mirrors the store's query even when the query was set elsewhere.
    assets.setSearchQuery(QStringLiteral("from elsewhere"));
    EXPECT_EQ(bar.searchField()->text(), "from elsewhere");
}

TEST_F(ReviewToolbarTest, SortMenuListsTheSixOrdersAndWritesTheChoice) {
    ReviewToolbarView& bar = toolbar();
    QComboBox* sort = bar.sortMenu();
    EXPECT_EQ(bar.sortLabel()->text(), "Sort");
    EXPECT_TRUE(bar.sortLabel()->isVisible());
    EXPECT_EQ(bar.sortLabel()->buddy(), sort);
    ASSERT_EQ(sort->count(), 6);
    EXPECT_EQ(sort->itemText(0), "Capture Date (Newest)");
    EXPECT_EQ(sort->itemText(5), "Rating (Low-High)");
    EXPECT_EQ(sort->currentText(), "Capture Date (Newest)");
    const int reloads = assets.reloadsRun();
    // Emits the activated signal directly, as a user's choice would. Index 3 maps to
    // fileNameDescending.
    sort->activated(3);
    EXPECT_EQ(assets.sortOption(), LibrarySortOption::fileNameDescending);
    settle(reloads, 1);
    // A sort set in the store moves the menu's shown text.
    assets.setSortOption(LibrarySortOption::ratingDescending);
    EXPECT_EQ(sort->currentText(), "Rating (High-Low)");
}

TEST_F(ReviewToolbarTest, ModeGroupShowsTheSizeSliderOrTheZoomControl) {
    ReviewToolbarView& bar = toolbar();
    EXPECT_TRUE(bar.thumbnailSizeControl()->isVisible());
    EXPECT_FALSE(bar.zoomControl()->isVisible());

    QTest::mouseClick(bar.modePicker(), Qt::LeftButton, {}, bar.modePicker()->segmentRect(0).center());
    EXPECT_EQ(review.reviewMode(), ReviewMode::grid); // choosing the shown mode changes nothing

    QTest::mouseClick(bar.modePicker(), Qt::LeftButton, {}, bar.modePicker()->segmentRect(1).center());
    EXPECT_EQ(review.reviewMode(), ReviewMode::preview);
    EXPECT_FALSE(bar.thumbnailSizeControl()->isVisible());
    EXPECT_TRUE(bar.zoomControl()->isVisible());

    // Emitted directly to stand in for a user's zoom change. The value reaches the preview store's
    // channel zoom ratio.
    emit bar.zoomControl()->zoomValueChanged(1.0);
    EXPECT_EQ(previewStore.channelZoomRatio(), 1.0);
    // Even a tiny ratio near fit is shown in the zoom control exactly as stored.
    previewStore.setChannelZoomRatio(0.0005);
    EXPECT_EQ(bar.zoomControl()->zoomValue(), 0.0005);

    // The size slider's signal writes the preview store, and the store's size moves the slider
    // back.
    emit bar.thumbnailSizeControl()->thumbnailSizeChanged(222);
    EXPECT_EQ(previewStore.thumbnailSize(), 222);
    previewStore.setThumbnailSize(150);
    EXPECT_EQ(bar.thumbnailSizeControl()->slider()->value(), 150);
}

TEST_F(ReviewToolbarTest, ControlsNeitherOverlapNorShrinkFromTheNarrowestPaneUp) {
    // The review pane of the narrowest window (1,400 points) with the sidebar and the inspector at
    // their ideal widths (240 and 340) and the two 1-point dividers.
    constexpr int narrowestPane = 1400 - 240 - 340 - 2;
    QWidget pane; // the bar sits in a layout, as in the review view
    auto* column = new QVBoxLayout(&pane);
    column->setContentsMargins(0, 0, 0, 0);
    // Parented to the pane, which deletes it. It sits in a column with a stretch below it, so the
    // layout gives it only its height.
    auto* bar = new ReviewToolbarView(assets, analysis, previewStore, review, actions, &pane);
    column->addWidget(bar);
    column->addStretch(1);
    pane.show();
    assets.setVisibleAssets(shown);
    review.selectAsset(shown.at(0).id, PreviewSelectionIntent::jump, shown);
    analysis.insertInProgressAssetID(shown.at(0).id); // the badge shows in the preview

    for (const ReviewMode mode : {ReviewMode::grid, ReviewMode::preview}) {
        review.setReviewMode(mode, shown);
        EXPECT_LE(bar->minimumSizeHint().width(), narrowestPane);
        // The widths are 818 (the narrowest pane), 898 (1400 − 220 − 280 − 2), exactly the one-row
        // threshold, and 1600. This covers both layouts and the boundary between them.
        for (const int width : {narrowestPane, 1400 - 220 - 280 - 2, bar->oneRowMinimumWidth(), 1600}) {
            pane.resize(width, 200);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents(); // the rows may change once the bar has its width
            ASSERT_EQ(bar->width(), width);
            // The threshold is inclusive: at exactly oneRowMinimumWidth the bar uses one row.
            EXPECT_EQ(bar->isOneRow(), width >= bar->oneRowMinimumWidth()) << width;
            // With 16-point margins, one row of 28 gives a height of 60. Two rows of 24 and 28
            // with a 10-point gap give 94.
            EXPECT_EQ(bar->height(), bar->isOneRow() ? 16 + 28 + 16 : 16 + 24 + 10 + 28 + 16) << width;

            QList<QWidget*> controls{bar->searchField(),    bar->flagFilter(),   bar->sortMenu(), bar->sortLabel(),
                                     bar->modePicker(),     bar->analysisButton(), bar->exportButton(),
                                     bar->deleteButton()};
            // The size control shows only in grid mode, and the zoom control and the badge only in
            // preview mode. So the list checked depends on the mode.
            if (mode == ReviewMode::grid) {
                controls << bar->thumbnailSizeControl()->titleLabel() << bar->thumbnailSizeControl()->slider();
            } else {
                controls << bar->zoomControl() << bar->analysisBadge();
            }
            QList<QRect> frames;
            for (QWidget* control : controls) {
                const char* name = control->metaObject()->className();
                ASSERT_TRUE(control->isVisible()) << name;
                // The frame is in the bar's coordinates, so the margin check and the overlap check
                // compare like with like.
                const QRect frame(control->mapTo(bar, QPoint(0, 0)), control->size());
                frames << frame;
                // Inside the bar's margins, and no control squeezed below what it needs to show.
                EXPECT_TRUE(bar->rect().adjusted(16, 16, -16, -16).contains(frame)) << name << " at " << width;
                EXPECT_GE(frame.width(), control->minimumSizeHint().width()) << name << " at " << width;
            }
            // Every pair of frames is checked once: j starts past i.
            for (qsizetype i = 0; i < frames.size(); ++i) {
                for (qsizetype j = i + 1; j < frames.size(); ++j) {
                    EXPECT_FALSE(frames[i].intersects(frames[j]))
                        << controls[i]->metaObject()->className() << " and " << controls[j]->metaObject()->className()
                        << " at " << width;
                }
            }
            // The given sizes hold and the texts show whole.
            EXPECT_GE(bar->searchField()->width(), ReviewToolbarView::searchFieldMinimumWidth) << width;
            EXPECT_LE(bar->searchField()->width(), 360);
            // The field takes what its row leaves, up to its full width.
            if (!bar->isOneRow()) {
                // In two rows the field shares its row with the flag filter and the sort control,
                // between 16-point margins and 10-point gaps. It takes the rest, capped at 360.
                EXPECT_EQ(bar->searchField()->width(),
                          std::min(360, width - 16 - 10 - bar->flagFilter()->width() - 10 - bar->sortControl()->width() - 16));
            } else if (width == 1600) {
                EXPECT_EQ(bar->searchField()->width(), 360);
            }
            // Three fixed segments of 82, 92 and 74 make 248 points, whatever the width.
            EXPECT_EQ(bar->flagFilter()->width(), 82 + 92 + 74);
            EXPECT_GE(bar->sortMenu()->width(), bar->sortMenu()->sizeHint().width());
            EXPECT_GE(bar->sortLabel()->width(), bar->sortLabel()->sizeHint().width());
            EXPECT_LT(bar->sortLabel()->mapTo(bar, QPoint(0, 0)).x(), bar->sortMenu()->mapTo(bar, QPoint(0, 0)).x())
                << "the title stands before its menu";
            EXPECT_GE(bar->modePicker()->width(), bar->modePicker()->sizeHint().width());
            EXPECT_LE(bar->modePicker()->width(), 220);
            if (mode == ReviewMode::grid) {
                QLabel* title = bar->thumbnailSizeControl()->titleLabel();
                EXPECT_GE(title->width(), title->sizeHint().width());
                // The thumbnail slider keeps its fixed 180 by 28 at every width.
                EXPECT_EQ(bar->thumbnailSizeControl()->slider()->size(), QSize(180, 28));
            }
        }
    }
}

TEST_F(ReviewToolbarTest, ReviewViewShowsTheGridOrThePreviewUnderTheSameToolbar) {
    // The view is given the fixture's stores, its source, a null argument and the fake clock's
    // factory.
    ReviewView view(assets, analysis, previewStore, review, actions, source, nullptr, clock.factory());
    view.resize(1200, 800);
    view.show();
    ReviewToolbarView* bar = view.toolbar();
    ASSERT_NE(view.grid(), nullptr);
    EXPECT_TRUE(view.grid()->showsEmptyState()); // the empty window still shows the grid

    assets.setVisibleAssets(shown);
    review.selectAsset(shown.at(3).id, PreviewSelectionIntent::jump, shown);
    review.setReviewMode(ReviewMode::preview, shown);
    // In preview mode the grid is torn down, not hidden, so grid() returns null until the view
    // returns to grid mode.
    EXPECT_EQ(view.grid(), nullptr);
    ASSERT_NE(view.preview(), nullptr);
    EXPECT_TRUE(view.content()->isVisible());
    // Only the content below is swapped; the toolbar instance stays the same.
    EXPECT_EQ(view.toolbar(), bar);

    review.setReviewMode(ReviewMode::grid, shown);
    ASSERT_NE(view.grid(), nullptr);
    EXPECT_EQ(view.preview(), nullptr);
    EXPECT_TRUE(view.grid()->isScrollPending()); // a new grid scrolls to the selection
    // The selection made before preview mode survives both mode switches.
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{shown.at(3).id}));
    // The rebuilt grid's card menus act on the review store's actions.
    AssetContextMenuView* menu = view.grid()->openContextMenu(shown.at(2), false, QPoint());
    menu->deleteAction()->trigger();
    menu->close();
    ASSERT_EQ(actions.pendingDeletionAssets().size(), 1);
    EXPECT_EQ(actions.pendingDeletionAssets().first().id, shown.at(2).id);
}

} // namespace
} // namespace tavrin
