#pragma once

#include "import/PreviewCacheService.h"
#include "review/GridLayout.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "widgets/Icon.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QUuid>
#include <optional>

namespace tavrin {

class AssetGridModel;
class CachedImageLoader;
struct LibraryAsset;

// Paints one card of the review grid, back to front: the card's ground (radius 18), the
// thumbnail on its gradient tile (radius 14) with the AI badge in its top-leading corner, the
// rating badge in its top-trailing corner and the pick and reject buttons in its bottom-trailing
// corner, the file name and size below it, and the selection outline around the card (2 points
// of accent when selected, else 1 point of faint white). Each card is kept as a pixmap until
// what it shows changes (within a memory budget), so repainting the grid is a blit per card;
// only a turning spinner is drawn live over its card.
class GridCellDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr double cardCornerRadius = 18;
    static constexpr double thumbnailCornerRadius = 14;
    static constexpr int aiBadgeInset = 4;
    static constexpr int ratingBadgeInset = 8;
    static constexpr int placeholderSymbolSize = 17;
    static constexpr int selectionSymbolSize = 8;

    struct Outline {
        QColor color;
        double width = 1;
    };

    GridCellDelegate(const AssetGridModel& model, CachedImageLoader& thumbnails, QObject* parent = nullptr);

    // The geometry every card follows (its size and inner rectangles). While `resizing`, kept
    // cards of another size are stretched to the new one instead of being drawn again, so the
    // grid follows the thumbnail-size slider smoothly; the owner ends it with
    // finishResizing() once the size has settled, which draws every card afresh.
    void setLayout(const GridLayout& layout, bool resizing = false);
    void finishResizing();
    bool isResizing() const { return resizing_; }
    const GridLayout& layout() const { return layout_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The star character repeated min(rating, 5) times; empty for a rating below 1.
    static QString ratingBadgeText(int rating);
    static Outline outline(bool selected);
    // The rating badge's rectangle in a card (empty without a badge).
    QRect ratingBadgeRect(int rating) const;
    // The AI badge's square in a card.
    QRect aiBadgeRect() const;
    // The height of the file name and size row.
    static int metadataRowHeight();
    // Forgets the kept cards (after the thumbnails were reloaded).
    void clearCardCache() { cards_.clear(); }
    int cachedCardCount() const { return static_cast<int>(cards_.size()); }
    // The budget of kept cards, in kilobytes of pixels.
    static constexpr int cardCacheKilobytes = 48 * 1024;

private:
    // What a kept card shows; a card whose look differs is drawn again.
    struct CardLook {
        qint64 imageKey = 0; // 0: the placeholder
        bool selected = false;
        std::optional<ThumbnailAIAnalysisBadge::Display> badge;
        QString fileName;
        qint64 fileSize = 0;
        int rating = 0;
        bool isPicked = false;
        bool isRejected = false;
        QSize size;
        qreal devicePixelRatio = 1;
        bool operator==(const CardLook& other) const = default;
    };
    struct Card {
        CardLook look;
        QPixmap pixmap;
    };

    QPixmap drawCard(const LibraryAsset& asset, const CardLook& look, const std::optional<DecodedImage>& image) const;
    QPixmap symbol(Icon icon, int size, const QColor& color, qreal dpr) const;
    void paintThumbnail(QPainter& painter, const std::optional<DecodedImage>& image, const QRect& box, qreal dpr) const;
    void paintSelectionButtons(QPainter& painter, const LibraryAsset& asset, const QPoint& origin, qreal dpr) const;
    void paintMetadata(QPainter& painter, const LibraryAsset& asset, const QRect& row) const;

    const AssetGridModel& model_;
    CachedImageLoader& thumbnails_;
    GridLayout layout_;
    mutable QCache<QUuid, Card> cards_;
    bool resizing_ = false;
    mutable QHash<QString, QPixmap> symbols_;
};

} // namespace tavrin
