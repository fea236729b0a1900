#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Debouncer.h"
#include "review/GridLayout.h"
#include "viewer/PreviewImageSource.h"

#include <QAbstractItemView>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace tavrin {

class AssetGridModel;
class CachedImageLoader;
class GridCellDelegate;

// What the grid reports to its owner; it changes no store itself.
struct AssetGridCallbacks {
    // A single click on a card (the first click of a double click too), with the modifiers held.
    std::function<void(const QUuid& assetID, Qt::KeyboardModifiers modifiers)> onTap;
    std::function<void(const QUuid& assetID)> onDoubleTap;
    std::function<void(const LibraryAsset& asset)> onPicked;
    std::function<void(const LibraryAsset& asset)> onRejected;
    // A secondary click on a card: whether it fell on the thumbnail, and where (global).
    std::function<void(const LibraryAsset& asset, bool onThumbnail, const QPoint& globalPosition)> onContextMenu;
};

// The scrolling grid of asset cards: one delegate paints every card at the place GridLayout
// gives it, so the column count follows the adaptive formula exactly. Only the cards in view
// are painted; the selection is the owner's (the view keeps no selection model of its own)
// and the view takes no keyboard focus: the grid's key catcher has it.
class AssetGridView : public QAbstractItemView {
    Q_OBJECT
public:
    // How long the thumbnail size must rest before the stretched cards are drawn afresh.
    static constexpr int resizeSettleMilliseconds = 120;

    explicit AssetGridView(PreviewImageSource& source, QWidget* parent = nullptr);
    ~AssetGridView() override;

    void setAssets(const QList<LibraryAsset>& assets);
    void setSelection(const QSet<QUuid>& selected);
    void setAnalysisInProgress(const QSet<QUuid>& inProgress);
    void setThumbnailSize(double size);
    double thumbnailSize() const { return thumbnailSize_; }
    // Draws the cards stretched by a size change afresh (also done on its own once the size has
    // rested for a moment).
    void settleResize();
    // A new value makes every card look up its thumbnail again.
    void setRefreshToken(const QUuid& token);
    void setCallbacks(AssetGridCallbacks callbacks) { callbacks_ = std::move(callbacks); }

    AssetGridModel& gridModel() const { return *model_; }
    GridCellDelegate& cellDelegate() const { return *delegate_; }
    CachedImageLoader& thumbnails() const { return *thumbnails_; }
    const GridLayout& gridLayout() const { return layout_; }
    int columnCount() const { return layout_.columns(); }
    // The visible part of the content, in content coordinates (origin at its top-left).
    QRect visibleContentRect() const;
    // A card's frame in content coordinates, for any card of the window.
    std::optional<QRect> itemFrame(const QUuid& id) const;
    // How long an eased scroll takes.
    static constexpr int scrollEaseMilliseconds = 500;
    enum class ScrollMotion { jump, ease };
    // Scrolls so that the frame's point at the unit `anchor` meets the viewport's point there,
    // at once or eased; a user's own scroll (wheel, scroll bar) stops an eased one where it is.
    void scrollToFrame(const QRect& frame, QPointF anchor, ScrollMotion motion = ScrollMotion::jump);
    bool isScrollEasing() const;
    // Where an eased scroll is heading (the current offset when none runs).
    int scrollTarget() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void visibleRectChanged(const QRect& rect);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Target { none, card, thumbnail, pick, reject };
    struct Hit {
        int row = -1;
        Target target = Target::none;
    };

    Hit hitAt(const QPoint& viewportPoint) const;
    void relayout(bool resizing = false);
    void updateRow(int row);
    void updateSpinner();

    AssetGridModel* model_;
    CachedImageLoader* thumbnails_;
    GridCellDelegate* delegate_;
    QTimer* spinnerTimer_;
    QVariantAnimation* scrollEase_;
    Debouncer<> resizeSettle_;
    AssetGridCallbacks callbacks_;
    GridLayout layout_;
    double thumbnailSize_ = 180;
    int metadataRowHeight_ = 0;
};

} // namespace tavrin
