#include "review/GridModeView.h"

#include "core/Async.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridLayout.h"
#include "widgets/EmptyStateView.h"

#include <QHideEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <utility>

namespace tavrin {

GridModeView::GridModeView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                           ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                           ReviewActions& reviewActions, PreviewImageSource& source, QWidget* parent,
                           const SchedulerFactory& schedulers)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore), reviewActions_(reviewActions),
      stack_(new QStackedLayout(this)),
      empty_(new EmptyStateView(QStringLiteral("No assets yet"),
                                QStringLiteral("Import photos to scan them or wait for the catalog seed data to load."),
                                Icon::photosAngled, this)),
      grid_(new AssetGridView(source, this)), keys_(new GridKeyCommandCatcher(this)),
      scrollScheduler_(makeScheduler(schedulers)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(empty_);
    stack_->addWidget(grid_);

    grid_->setCallbacks({[this](const QUuid& id, Qt::KeyboardModifiers modifiers) { handleTap(id, modifiers); },
                         [this](const QUuid& id) { handleDoubleTap(id); },
                         [this](const LibraryAsset& asset) { assetsStore_.togglePicked(asset); },
                         [this](const LibraryAsset& asset) { assetsStore_.toggleRejected(asset); },
                         [this](const LibraryAsset& asset, bool onThumbnail, const QPoint& globalPosition) {
                             openContextMenu(asset, onThumbnail, globalPosition);
                         }});
    connect(grid_, &AssetGridView::visibleRectChanged, this, [this](const QRect& rect) {
        visibleRect_ = rect;
        reportCardsOnScreen();
        followWindowEdge();
    });

    keys_->setCommands({nullptr, [this] { reviewStore_.selectAll(visibleAssets()); },
                        [this] { reviewStore_.setReviewMode(ReviewMode::preview, visibleAssets()); },
                        [this] { moveSelection(GridMoveDirection::left); },
                        [this] { moveSelection(GridMoveDirection::right); },
                        [this] { moveSelection(GridMoveDirection::up); },
                        [this] { moveSelection(GridMoveDirection::down); }});
    keys_->resize(0, 0);

    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &GridModeView::showAssets);
    connect(&aiAnalysisStore_, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, this,
            [this] { grid_->setAnalysisInProgress(aiAnalysisStore_.aiAnalysisInProgressAssetIDs()); });
    grid_->setAnalysisInProgress(aiAnalysisStore_.aiAnalysisInProgressAssetIDs());
    connect(&reviewPreviewStore_, &ReviewPreviewStore::thumbnailSizeChanged, this,
            [this] { grid_->setThumbnailSize(reviewPreviewStore_.thumbnailSize()); });
    connect(&reviewPreviewStore_, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this,
            [this] { grid_->setRefreshToken(reviewPreviewStore_.previewCacheRefreshToken()); });
    grid_->setThumbnailSize(reviewPreviewStore_.thumbnailSize());
    grid_->setRefreshToken(reviewPreviewStore_.previewCacheRefreshToken());
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this,
            [this] { grid_->setSelection(reviewStore_.selectedAssetIDs()); });
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, [this] {
        if (std::exchange(awaitingSelection_, false)) {
            jumpToSelection();
        }
    });
    // A move of the selection eases the grid to it; showing the grid puts it there at once.
    connect(&reviewStore_, &ReviewStore::gridScrollTokenChanged, this,
            [this] { scheduleScroll(AssetGridView::ScrollMotion::ease); });
    grid_->setSelection(reviewStore_.selectedAssetIDs());
    showAssets();
}

GridModeView::~GridModeView() {
    // Its cards leave the screen with it (the preview mode replaces the grid).
    if (!assetsStore_.assetsOnScreen().isEmpty()) {
        assetsStore_.setAssetsOnScreen({});
    }
}

int GridModeView::columnCount(double width, double thumbnailSize) {
    return GridLayout::columnCount(width, thumbnailSize, spacing);
}

int GridModeView::columnCount() const { return grid_->columnCount(); }

QPointF GridModeView::anchorPoint(GridScrollAnchor anchor) {
    switch (anchor) {
    case GridScrollAnchor::leading:
        return {0.0, 0.5};
    case GridScrollAnchor::trailing:
        return {1.0, 0.5};
    case GridScrollAnchor::top:
        return {0.5, 0.0};
    case GridScrollAnchor::bottom:
        return {0.5, 1.0};
    case GridScrollAnchor::center:
        break;
    }
    return {0.5, 0.5};
}

bool GridModeView::showsEmptyState() const { return stack_->currentWidget() == empty_; }

QList<LibraryAsset> GridModeView::visibleAssets() const { return assetsStore_.visibleAssets(); }

void GridModeView::showAssets() {
    const QList<LibraryAsset> assets = visibleAssets();
    const qint64 start = assetsStore_.visibleAssetWindowStartIndex();
    const bool movedElsewhere = start != std::exchange(shownWindowStart_, start) && !windowAnchor_;
    // Where the selected card is on screen before the new window is laid out.
    const std::optional<QUuid> selected = reviewStore_.selectedAssetID();
    std::optional<int> selectedOffset;
    if (const std::optional<QRect> frame = selected ? builtItemFrame(*selected) : std::nullopt) {
        selectedOffset = frame->top() - visibleRect_.top();
    }
    // Laying a window the store moved out must not make the grid move it on from where the old
    // one was scrolled to.
    awaitingSelection_ = movedElsewhere;
    grid_->setAssets(assets);
    stack_->setCurrentWidget(assets.isEmpty() ? static_cast<QWidget*>(empty_) : grid_);
    reportCardsOnScreen();
    awaitingSelection_ = false;
    // After a move of the window, the card that was at the middle of the screen is put back where
    // it was, so what the user looks at does not jump.
    if (const std::optional<WindowAnchor> anchor = std::exchange(windowAnchor_, std::nullopt)) {
        if (const std::optional<QRect> frame = grid_->itemFrame(anchor->assetID)) {
            grid_->verticalScrollBar()->setValue(frame->top() - anchor->offsetInView);
        }
        return;
    }
    // The store moved the window around the selection (a step past the window, the photo after a
    // deletion, a reload in place): the selected card stays where it was on screen, or, when it was
    // not on screen, comes to the middle.
    if (!movedElsewhere) {
        return;
    }
    const std::optional<QRect> frame = selected ? grid_->itemFrame(*selected) : std::nullopt;
    if (frame && selectedOffset) {
        grid_->verticalScrollBar()->setValue(frame->top() - *selectedOffset);
    } else if (frame) {
        jumpToSelection();
    } else {
        // The store selects in the new window right after showing it (a deletion's next photo).
        awaitingSelection_ = true;
        QTimer::singleShot(0, this, [this] { awaitingSelection_ = false; });
    }
}

void GridModeView::jumpToSelection() {
    const std::optional<QUuid> selected = reviewStore_.selectedAssetID();
    if (const std::optional<QRect> frame = selected ? grid_->itemFrame(*selected) : std::nullopt) {
        grid_->scrollToFrame(*frame, anchorPoint(GridScrollAnchor::center));
    }
}

void GridModeView::followWindowEdge() {
    // Scrolled to the first or the last row of the loaded window while more photos lie beyond
    // it: the store moves the window around the card at the middle of the screen.
    const QList<LibraryAsset> assets = visibleAssets();
    if (!isVisible() || assets.isEmpty() || windowAnchor_ || awaitingSelection_ || assetsStore_.isMovingWindow() ||
        visibleRect_.isEmpty() || grid_->verticalScrollBar()->maximum() <= 0) {
        return;
    }
    const qint64 start = assetsStore_.visibleAssetWindowStartIndex();
    const GridLayout& layout = grid_->gridLayout();
    const bool firstRowShown = start > 0 && layout.itemRect(0).intersects(visibleRect_);
    const bool lastRowShown = start + assets.size() < assetsStore_.totalLibraryAssetCount() &&
                              layout.itemRect(static_cast<int>(assets.size()) - 1).intersects(visibleRect_);
    if (!firstRowShown && !lastRowShown) {
        return;
    }
    const int middleY = visibleRect_.center().y();
    int middle = static_cast<int>(assets.size()) - 1;
    for (int row = 0; row < assets.size(); ++row) {
        if (layout.itemRect(row).bottom() >= middleY) {
            middle = row;
            break;
        }
    }
    const quint64 move = ++windowMovesAsked_;
    windowAnchor_ = WindowAnchor{assets[middle].id, layout.itemRect(middle).top() - visibleRect_.top(), move};
    const std::optional<QFuture<void>> moved = assetsStore_.moveWindowAround(start + middle);
    if (!moved) {
        windowAnchor_.reset();
        return;
    }
    // A move that published nothing (overtaken, failed) leaves no anchor behind. This comes a turn
    // after the move has ended, when the next move (a scroll right after it) may have taken its
    // own anchor already.
    async::whenFinished(*moved, this, [move](GridModeView& view, WorkResult<Done>) {
        if (view.windowAnchor_ && view.windowAnchor_->move == move) {
            view.windowAnchor_.reset();
        }
    });
}

AssetContextMenuView* GridModeView::openContextMenu(const LibraryAsset& asset, bool onThumbnail,
                                                   const QPoint& globalPosition) {
    auto* menu = new AssetContextMenuView(
        assetsStore_, aiAnalysisStore_, reviewStore_, reviewActions_, asset, {},
        onThumbnail ? AssetContextMenuView::Form::thumbnail : AssetContextMenuView::Form::asset, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    emit contextMenuOpened(menu);
    return menu;
}

void GridModeView::handleTap(const QUuid& assetID, Qt::KeyboardModifiers modifiers) {
    // Shift is tested first, so Shift with Ctrl extends.
    if (modifiers & Qt::ShiftModifier) {
        reviewStore_.extendSelection(assetID, visibleAssets(), PreviewSelectionIntent::jump);
    } else if (modifiers & Qt::ControlModifier) {
        reviewStore_.toggleSelection(assetID, visibleAssets(), PreviewSelectionIntent::jump);
    } else {
        reviewStore_.selectAsset(assetID, PreviewSelectionIntent::jump, visibleAssets());
    }
}

void GridModeView::handleDoubleTap(const QUuid& assetID) {
    reviewStore_.selectAsset(assetID, PreviewSelectionIntent::jump, visibleAssets());
    reviewStore_.setReviewMode(ReviewMode::preview, visibleAssets());
}

void GridModeView::moveSelection(GridMoveDirection direction) {
    if (reviewStore_.moveSelection(direction, columnCount(), visibleAssets())) {
        reviewStore_.renewGridScrollToken();
    }
}

void GridModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        scheduleScroll(AssetGridView::ScrollMotion::jump);
    }
    reportCardsOnScreen();
}

void GridModeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    reportCardsOnScreen();
}

void GridModeView::reportCardsOnScreen() {
    QList<QUuid> onScreen;
    if (isVisible() && !showsEmptyState()) {
        const AssetGridModel& model = grid_->gridModel();
        const auto [first, last] = grid_->gridLayout().itemsIntersecting(visibleRect_);
        for (int row = std::max(first, 0); row <= last && row < model.rowCount(); ++row) {
            onScreen.append(model.assetAt(row).id);
        }
    }
    if (onScreen != assetsStore_.assetsOnScreen()) {
        assetsStore_.setAssetsOnScreen(onScreen);
    }
}

void GridModeView::scheduleScroll(AssetGridView::ScrollMotion motion) {
    // One turn of the event loop first, so the layout and the visible part of the same update
    // are in place; a newer request replaces a waiting one.
    scrollScheduler_->schedule(std::chrono::milliseconds(0),
                               [this, motion] { emit scrollRunFinished(scrollToSelection(motion)); });
}

bool GridModeView::isScrollPending() const { return scrollScheduler_->isPending(); }

std::optional<QRect> GridModeView::builtItemFrame(const QUuid& assetID) const {
    const std::optional<QRect> frame = grid_->itemFrame(assetID);
    if (!frame || !frame->intersects(visibleRect_)) {
        return std::nullopt;
    }
    return frame;
}

bool GridModeView::scrollToSelection(AssetGridView::ScrollMotion motion) {
    const std::optional<QUuid> selected = reviewStore_.selectedAssetID();
    if (!selected || !grid_->itemFrame(*selected)) {
        return false;
    }
    // While an eased scroll runs, the grid is judged where it is heading.
    const QRect visible = grid_->isScrollEasing()
                              ? QRect(visibleRect_.left(), grid_->scrollTarget(), visibleRect_.width(), visibleRect_.height())
                              : visibleRect_;
    std::optional<QRect> built = grid_->itemFrame(*selected);
    if (!built->intersects(visible)) {
        built.reset();
    }
    const bool hasVisible = visible.width() > 0 && visible.height() > 0;
    if (built && hasVisible && visible.contains(*built)) {
        return false; // fully visible
    }
    const QPointF anchor = built ? GridLayout::scrollAnchor(*built, visible) : anchorPoint(reviewStore_.gridScrollAnchor());
    grid_->scrollToFrame(*grid_->itemFrame(*selected), anchor, motion);
    return true;
}

} // namespace tavrin

#include "moc_GridModeView.cpp"
