#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SingleShotScheduler.h"
#include "library/ReviewStore.h"
#include "review/AssetGridView.h"

#include <QPointF>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class QStackedLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetContextMenuView;
class AssetGridView;
class AssetsStore;
class EmptyStateView;
class GridKeyCommandCatcher;
class PreviewImageSource;
class ReviewActions;
class ReviewPreviewStore;

// The grid sub-mode of Review: every asset of the loaded window as a card, in the store's order,
// or the empty state when the window is empty. Clicks select (Shift extends, Ctrl toggles), a
// double click opens the preview, the arrow keys move the selection. The grid scrolls the
// primary selection into view when it is shown and whenever the review store renews its scroll
// token; other selection changes never scroll it.
//
// A secondary click on a card's thumbnail opens the thumbnail menu for that asset, elsewhere
// on the card the asset menu; neither changes the selection.
//
// The cards in view count as laid out: a selected card among them that is fully visible is left
// where it is, one cut off is aligned with the edge it sticks out of, and one out of view is
// brought in at the review store's anchor (the side of the last arrow move, or the centre).
//
// Scrolling to the first or last row of the loaded window, while the search holds more photos
// beyond it, has the assets store move the window around the card at the middle of the screen;
// that card is then put back where it was, and the selection stays as it is.
class GridModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 14;

    // The stores are the composition root's and outlive the view.
    GridModeView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                 ReviewStore& reviewStore, ReviewActions& reviewActions, PreviewImageSource& source,
                 QWidget* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~GridModeView() override;

    // The column count for a width with the store's thumbnail size.
    static int columnCount(double width, double thumbnailSize);
    // The column count of the grid as laid out now (what the arrow keys use).
    int columnCount() const;
    // Where a cell brought into view is aligned, as a unit point (0.5, 0.5 = centre).
    static QPointF anchorPoint(GridScrollAnchor anchor);

    // The click rules for one asset.
    void handleTap(const QUuid& assetID, Qt::KeyboardModifiers modifiers);
    void handleDoubleTap(const QUuid& assetID);
    // Brings the primary selection into view, at once or eased; whether it scrolled.
    bool scrollToSelection(AssetGridView::ScrollMotion motion = AssetGridView::ScrollMotion::jump);
    bool isScrollPending() const;

    // The visible part of the content and the frames of the cards in it (content coordinates).
    QRect visibleRect() const { return visibleRect_; }
    std::optional<QRect> builtItemFrame(const QUuid& assetID) const;

    AssetGridView* gridView() const { return grid_; }
    EmptyStateView* emptyState() const { return empty_; }
    GridKeyCommandCatcher* keyCatcher() const { return keys_; }
    bool showsEmptyState() const;

    // Opens the menu of one asset at a global position: the thumbnail form or the asset form.
    AssetContextMenuView* openContextMenu(const LibraryAsset& asset, bool onThumbnail, const QPoint& globalPosition);

signals:
    void contextMenuOpened(AssetContextMenuView* menu);
    // A scroll run ended: whether it moved the grid.
    void scrollRunFinished(bool scrolled);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Tells the assets store which cards are on screen (none while the grid is hidden), so that a
    // running import makes their pictures first.
    void reportCardsOnScreen();
    void scheduleScroll(AssetGridView::ScrollMotion motion);
    void showAssets();
    // Puts the selected card in the middle of the screen at once.
    void jumpToSelection();
    void followWindowEdge();
    void moveSelection(GridMoveDirection direction);
    QList<LibraryAsset> visibleAssets() const;

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    QStackedLayout* stack_;
    EmptyStateView* empty_;
    AssetGridView* grid_;
    GridKeyCommandCatcher* keys_;
    std::unique_ptr<SingleShotScheduler> scrollScheduler_;
    QRect visibleRect_;
    // The card kept in place while the store moves the window: its offset from the top of the
    // visible part.
    struct WindowAnchor {
        QUuid assetID;
        int offsetInView = 0;
        // The move it was taken for: the end of an earlier move leaves it alone.
        quint64 move = 0;
    };
    std::optional<WindowAnchor> windowAnchor_;
    quint64 windowMovesAsked_ = 0;
    // The window start the grid shows, to tell a window the store moved elsewhere.
    qint64 shownWindowStart_ = 0;
    // Such a window is out and the store has yet to say which of its photos is selected: the
    // grid goes to it then, and moves no window meanwhile.
    bool awaitingSelection_ = false;
};

} // namespace tavrin
