#pragma once

#include "review/AssetContextMenuView.h"
#include "review/PreviewImageSource.h"
#include "review/ReviewStateAccess.h"
#include "review/SingleShotScheduler.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class QStackedLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetGridView;
class AssetsStore;
class EmptyStateView;
class GridKeyCommandCatcher;
class ReviewPreviewStore;

// The grid sub-mode of Review: every asset of the loaded window as a card, in the store's order,
// or the empty state when the window is empty. Clicks select (Shift extends, Ctrl toggles), a
// double click opens the preview, the arrow keys move the selection. The grid scrolls the
// primary selection into view when it is shown and whenever the review state renews its scroll
// token; other selection changes never scroll it.
//
// A secondary click on a card's thumbnail opens the thumbnail menu for that asset, elsewhere
// on the card the asset menu; neither changes the selection.
//
// The cards in view count as laid out: a selected card among them that is fully visible is left
// where it is, one cut off is aligned with the edge it sticks out of, and one out of view is
// brought in at the review state's anchor (the side of the last arrow move, or the centre).
class GridModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 14;

    GridModeView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore, ReviewPreviewStore* reviewPreviewStore,
                 ReviewStateAccess* reviewState, PreviewImageSource& source, QWidget* parent = nullptr,
                 const SchedulerFactory& schedulers = {});
    ~GridModeView() override;

    // The column count for a width with the store's thumbnail size.
    static int columnCount(double width, double thumbnailSize);
    // The column count of the grid as laid out now (what the arrow keys use).
    int columnCount() const;

    // The click rules for one asset.
    void handleTap(const QUuid& assetID, Qt::KeyboardModifiers modifiers);
    void handleDoubleTap(const QUuid& assetID);
    // Brings the primary selection into view; whether it scrolled.
    bool scrollToSelection();
    bool isScrollPending() const;

    // The visible part of the content and the frames of the cards in it (content coordinates).
    QRect visibleRect() const { return visibleRect_; }
    std::optional<QRect> builtItemFrame(const QUuid& assetID) const;

    AssetGridView* gridView() const { return grid_; }
    EmptyStateView* emptyState() const { return empty_; }
    GridKeyCommandCatcher* keyCatcher() const { return keys_; }
    bool showsEmptyState() const;

    // What the card menus ask of the review store (the owner's); without them the menus can only
    // flag, reveal and copy.
    void setContextMenuActions(AssetContextMenuActions actions) { contextMenuActions_ = std::move(actions); }
    // Opens the menu of one asset at a global position: the thumbnail form or the asset form.
    AssetContextMenuView* openContextMenu(const LibraryAsset& asset, bool onThumbnail, const QPoint& globalPosition);

signals:
    void contextMenuOpened(AssetContextMenuView* menu);
    // A scroll run ended: whether it moved the grid.
    void scrollRunFinished(bool scrolled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleScroll();
    void showAssets();
    void moveSelection(ReviewStateAccess::Move direction);
    QList<LibraryAsset> visibleAssets() const;

    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    QPointer<ReviewStateAccess> reviewState_;
    QStackedLayout* stack_;
    EmptyStateView* empty_;
    AssetGridView* grid_;
    GridKeyCommandCatcher* keys_;
    std::unique_ptr<SingleShotScheduler> scrollScheduler_;
    QRect visibleRect_;
    AssetContextMenuActions contextMenuActions_;
};

} // namespace tavrin
