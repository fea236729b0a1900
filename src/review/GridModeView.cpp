#include "review/GridModeView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/AssetGridView.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridLayout.h"
#include "review/ThumbnailContextMenu.h"
#include "widgets/EmptyStateView.h"

#include <QShowEvent>
#include <QStackedLayout>

namespace tavrin {

GridModeView::GridModeView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                           ReviewPreviewStore* reviewPreviewStore, ReviewStateAccess* reviewState,
                           PreviewImageSource& source, QWidget* parent, const SchedulerFactory& schedulers)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewState_(reviewState), stack_(new QStackedLayout(this)),
      empty_(new EmptyStateView(QStringLiteral("No assets yet"),
                                QStringLiteral("Import photos to scan them or wait for the catalog seed data to load."),
                                QStringLiteral("photo.on.rectangle.angled"), this)),
      grid_(new AssetGridView(source, this)), keys_(new GridKeyCommandCatcher(this)),
      scrollScheduler_(makeScheduler(schedulers)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(empty_);
    stack_->addWidget(grid_);

    grid_->setCallbacks({[this](const QUuid& id, Qt::KeyboardModifiers modifiers) { handleTap(id, modifiers); },
                         [this](const QUuid& id) { handleDoubleTap(id); },
                         [this](const LibraryAsset& asset) {
                             if (assetsStore_) {
                                 assetsStore_->togglePicked(asset);
                             }
                         },
                         [this](const LibraryAsset& asset) {
                             if (assetsStore_) {
                                 assetsStore_->toggleRejected(asset);
                             }
                         },
                         [this](const LibraryAsset& asset, bool onThumbnail, const QPoint& globalPosition) {
                             openContextMenu(asset, onThumbnail, globalPosition);
                         }});
    connect(grid_, &AssetGridView::visibleRectChanged, this, [this](const QRect& rect) { visibleRect_ = rect; });

    keys_->setCommands({nullptr,
                        [this] {
                            if (reviewState_) {
                                reviewState_->selectAll(visibleAssets());
                            }
                        },
                        [this] {
                            if (reviewState_) {
                                reviewState_->setReviewMode(ReviewMode::preview, visibleAssets());
                            }
                        },
                        [this] { moveSelection(ReviewStateAccess::Move::left); },
                        [this] { moveSelection(ReviewStateAccess::Move::right); },
                        [this] { moveSelection(ReviewStateAccess::Move::up); },
                        [this] { moveSelection(ReviewStateAccess::Move::down); }});
    keys_->resize(0, 0);

    if (assetsStore_) {
        connect(assetsStore_, &AssetsStore::visibleAssetsChanged, this, &GridModeView::showAssets);
    }
    if (aiAnalysisStore_) {
        connect(aiAnalysisStore_, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, this,
                [this] { grid_->setAnalysisInProgress(aiAnalysisStore_->aiAnalysisInProgressAssetIDs()); });
        grid_->setAnalysisInProgress(aiAnalysisStore_->aiAnalysisInProgressAssetIDs());
    }
    if (reviewPreviewStore_) {
        connect(reviewPreviewStore_, &ReviewPreviewStore::thumbnailSizeChanged, this,
                [this] { grid_->setThumbnailSize(reviewPreviewStore_->thumbnailSize()); });
        connect(reviewPreviewStore_, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this,
                [this] { grid_->setRefreshToken(reviewPreviewStore_->previewCacheRefreshToken()); });
        grid_->setThumbnailSize(reviewPreviewStore_->thumbnailSize());
        grid_->setRefreshToken(reviewPreviewStore_->previewCacheRefreshToken());
    }
    if (reviewState_) {
        connect(reviewState_, &ReviewStateAccess::selectedAssetIDsChanged, this,
                [this] { grid_->setSelection(reviewState_->selectedAssetIDs()); });
        connect(reviewState_, &ReviewStateAccess::gridScrollTokenChanged, this, &GridModeView::scheduleScroll);
        grid_->setSelection(reviewState_->selectedAssetIDs());
    }
    showAssets();
}

GridModeView::~GridModeView() = default;

int GridModeView::columnCount(double width, double thumbnailSize) {
    return GridLayout::columnCount(width, thumbnailSize, spacing);
}

int GridModeView::columnCount() const { return grid_->columnCount(); }

bool GridModeView::showsEmptyState() const { return stack_->currentWidget() == empty_; }

QList<LibraryAsset> GridModeView::visibleAssets() const {
    return assetsStore_ ? assetsStore_->visibleAssets() : QList<LibraryAsset>();
}

void GridModeView::showAssets() {
    const QList<LibraryAsset> assets = visibleAssets();
    grid_->setAssets(assets);
    stack_->setCurrentWidget(assets.isEmpty() ? static_cast<QWidget*>(empty_) : grid_);
}

AssetContextMenuView* GridModeView::openContextMenu(const LibraryAsset& asset, bool onThumbnail,
                                                   const QPoint& globalPosition) {
    AssetContextMenuView* menu = nullptr;
    if (onThumbnail) {
        menu = new ThumbnailContextMenu(assetsStore_, aiAnalysisStore_, contextMenuActions_, asset, this);
    } else {
        menu = new AssetContextMenuView(assetsStore_, aiAnalysisStore_, contextMenuActions_, asset, {},
                                        AssetContextMenuView::Form::asset, this);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    emit contextMenuOpened(menu);
    return menu;
}

void GridModeView::handleTap(const QUuid& assetID, Qt::KeyboardModifiers modifiers) {
    if (!reviewState_) {
        return;
    }
    // Shift is tested first, so Shift with Ctrl extends.
    if (modifiers & Qt::ShiftModifier) {
        reviewState_->extendSelection(assetID, visibleAssets(), PreviewSelectionIntent::jump);
    } else if (modifiers & Qt::ControlModifier) {
        reviewState_->toggleSelection(assetID, visibleAssets(), PreviewSelectionIntent::jump);
    } else {
        reviewState_->selectAsset(assetID, PreviewSelectionIntent::jump, visibleAssets());
    }
}

void GridModeView::handleDoubleTap(const QUuid& assetID) {
    if (!reviewState_) {
        return;
    }
    reviewState_->selectAsset(assetID, PreviewSelectionIntent::jump, visibleAssets());
    reviewState_->setReviewMode(ReviewMode::preview, visibleAssets());
}

void GridModeView::moveSelection(ReviewStateAccess::Move direction) {
    if (reviewState_ && reviewState_->moveSelection(direction, columnCount(), visibleAssets())) {
        reviewState_->renewGridScrollToken();
    }
}

void GridModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        scheduleScroll();
    }
}

void GridModeView::scheduleScroll() {
    // One turn of the event loop first, so the layout and the visible part of the same update
    // are in place; a newer request replaces a waiting one.
    scrollScheduler_->schedule(std::chrono::milliseconds(0), [this] { emit scrollRunFinished(scrollToSelection()); });
}

bool GridModeView::isScrollPending() const { return scrollScheduler_->isPending(); }

std::optional<QRect> GridModeView::builtItemFrame(const QUuid& assetID) const {
    const std::optional<QRect> frame = grid_->itemFrame(assetID);
    if (!frame || !frame->intersects(visibleRect_)) {
        return std::nullopt;
    }
    return frame;
}

bool GridModeView::scrollToSelection() {
    if (!reviewState_) {
        return false;
    }
    const std::optional<QUuid> selected = reviewState_->selectedAssetID();
    if (!selected || !grid_->itemFrame(*selected)) {
        return false;
    }
    const std::optional<QRect> built = builtItemFrame(*selected);
    const bool hasVisible = visibleRect_.width() > 0 && visibleRect_.height() > 0;
    if (built && hasVisible && visibleRect_.contains(*built)) {
        return false; // fully visible
    }
    const QPointF anchor = built ? GridLayout::scrollAnchor(*built, visibleRect_) : reviewState_->gridScrollAnchor();
    grid_->scrollToFrame(*grid_->itemFrame(*selected), anchor);
    return true;
}

} // namespace tavrin

#include "moc_GridModeView.cpp"
