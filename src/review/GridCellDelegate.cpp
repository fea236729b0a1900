/*
 * Paints review-grid cards and keeps them as pixmaps. paint() gathers what a card shows into a
 * CardLook, reuses the pixmap kept under the asset's id when the look is equal, and otherwise has
 * drawCard render it in card coordinates through paintThumbnail, paintSelectionButtons and
 * paintMetadata, keeping it at a cost in kilobytes. setLayout and finishResizing decide when kept
 * cards are dropped. Symbol pixmaps are kept separately.
 */
#include "review/GridCellDelegate.h"

#include "review/AssetGridModel.h"
#include "review/ByteCountText.h"
#include "viewer/CachedImageLoader.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrin {

namespace {

constexpr int ratingHorizontalPadding = 8;
constexpr int ratingVerticalPadding = 5;
constexpr int metadataSpacing = 8;

const QFont& nameFont() {
    static const QFont font = textFont(TextStyle::callout, QFont::Medium);
    return font;
}

const QFont& sizeFont() {
    static const QFont font = textFont(TextStyle::caption2);
    return font;
}

const QFont& ratingFont() {
    static const QFont font = textFont(TextStyle::caption2, QFont::DemiBold);
    return font;
}

// The tile behind a thumbnail, from a lighter grey at the top-left to a darker one at the
// bottom-right.
QLinearGradient tileGradient(const QRectF& box) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.16f, 0.16f, 0.18f));
    gradient.setColorAt(1, QColor::fromRgbF(0.08f, 0.09f, 0.11f));
    return gradient;
}

} // namespace

GridCellDelegate::GridCellDelegate(const AssetGridModel& model, CachedImageLoader& thumbnails, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model), thumbnails_(thumbnails) {
    cards_.setMaxCost(cardCacheKilobytes);
}

void GridCellDelegate::setLayout(const GridLayout& layout, bool resizing) {
    // Only the card size counts: a layout with the same cell width and height keeps every kept
    // card and the current resizing state.
    const bool sizeChanged = layout.cellWidth() != layout_.cellWidth() || layout.cellHeight() != layout_.cellHeight();
    layout_ = layout;
    if (!sizeChanged) {
        return;
    }
    // A size change while resizing keeps the cards so paint() can stretch them; one without
    // resizing drops them now, which also ends an earlier resize.
    resizing_ = resizing;
    if (!resizing_) {
        cards_.clear(); // every card is drawn again at the new size
    }
}

void GridCellDelegate::finishResizing() {
    if (resizing_) {
        resizing_ = false;
        cards_.clear();
    }
}

// For example 3 gives three stars, 7 gives five, and 0 or a negative rating gives an empty string,
// meaning no badge.
QString GridCellDelegate::ratingBadgeText(int rating) {
    return rating < 1 ? QString() : QString(std::min(rating, 5), QChar(0x2605));
}

GridCellDelegate::Outline GridCellDelegate::outline(bool selected) {
    return selected ? Outline{SharedColors::accent(), 2.0} : Outline{SharedColors::white(0.06), 1.0};
}

int GridCellDelegate::metadataRowHeight() {
    return std::max(QFontMetrics(nameFont()).height(), QFontMetrics(sizeFont()).height());
}

QRect GridCellDelegate::aiBadgeRect() const {
    const QRect box = layout_.thumbnailRect();
    return QRect(box.left() + aiBadgeInset, box.top() + aiBadgeInset, ThumbnailAIAnalysisBadge::badgeSize,
                 ThumbnailAIAnalysisBadge::badgeSize);
}

// The capsule is the stars' width plus 16 by the font height plus 10, its right edge 8 inside the
// thumbnail's. With the thumbnail at x 10 and 200 wide, right() + 1 is 210, so a 40-wide capsule
// covers 162 to 201.
QRect GridCellDelegate::ratingBadgeRect(int rating) const {
    const QString text = ratingBadgeText(rating);
    if (text.isEmpty()) {
        return QRect();
    }
    const QFontMetrics metrics(ratingFont());
    const QSize size(metrics.horizontalAdvance(text) + 2 * ratingHorizontalPadding,
                     metrics.height() + 2 * ratingVerticalPadding);
    const QRect box = layout_.thumbnailRect();
    return QRect(QPoint(box.right() + 1 - ratingBadgeInset - size.width(), box.top() + ratingBadgeInset), size);
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(layout_.cellWidth(), layout_.cellHeight());
}

// Keyed by the icon's number, size, ARGB colour and pixel ratio, so each combination is rendered
// once and then copied from the hash.
QPixmap GridCellDelegate::symbol(Icon icon, int size, const QColor& color, qreal dpr) const {
    const QString key = QString::number(static_cast<int>(icon)) + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') +
                        color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(dpr);
    auto found = symbols_.constFind(key);
    if (found == symbols_.constEnd()) {
        found = symbols_.insert(key, Icons::pixmap(icon, size, color, dpr));
    }
    return *found;
}

void GridCellDelegate::paintThumbnail(QPainter& painter, const std::optional<DecodedImage>& image, const QRect& box,
                                      qreal dpr) const {
    if (box.isEmpty()) {
        return;
    }
    const QRectF area(box);
    QPainterPath rounded;
    rounded.addRoundedRect(area, thumbnailCornerRadius, thumbnailCornerRadius);
    painter.fillPath(rounded, tileGradient(area));
    if (image && !image->image.isNull()) {
        // The image is fitted inside the tile and centred: a 300×200 image in a 200×133 tile
        // becomes 199.5×133, leaving a thin band at each side.
        const QSizeF fitted = QSizeF(image->image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // The image as a texture over the rounded tile: one filled shape, no clip mask and no
        // scaled copy, so a card is drawn quickly enough to follow the size slider.
        QBrush texture(image->image);
        // The brush maps image pixels onto the target, so a 1200-pixel-wide image shown 180 wide
        // is scaled by 0.15 and moved to the target's corner.
        texture.setTransform(QTransform::fromTranslate(target.x(), target.y())
                                 .scale(target.width() / image->image.width(), target.height() / image->image.height()));
        QPainterPath shown;
        shown.addRect(target);
        // When the image fills the tile exactly the rounded tile is the shape; otherwise the tile
        // is cut to the image's rectangle, keeping rounded corners where the two meet.
        painter.fillPath(target == area ? rounded : rounded.intersected(shown), texture);
        return;
    }
    const QPixmap photo = symbol(Icon::photo, placeholderSymbolSize, SharedColors::secondaryText(), dpr);
    painter.drawPixmap(QPointF(area.center().x() - placeholderSymbolSize / 2.0,
                               area.center().y() - placeholderSymbolSize / 2.0),
                       photo);
}

void GridCellDelegate::paintSelectionButtons(QPainter& painter, const LibraryAsset& asset, const QPoint& origin,
                                             qreal dpr) const {
    // Each button is a filled circle, its on colour when set and the control background otherwise,
    // with a white symbol centred in it; origin moves the layout's card-relative rectangles.
    const auto button = [&](const QRect& rect, bool on, const QColor& onColor, Icon name) {
        const QRectF circle = QRectF(rect.translated(origin));
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? onColor : SharedColors::controlBackground());
        painter.drawEllipse(circle);
        painter.drawPixmap(QPointF(circle.center().x() - selectionSymbolSize / 2.0,
                                   circle.center().y() - selectionSymbolSize / 2.0),
                           symbol(name, selectionSymbolSize, Qt::white, dpr));
    };
    button(layout_.pickButtonRect(), asset.isPicked, SharedColors::green(), Icon::checkmark);
    button(layout_.rejectButtonRect(), asset.isRejected, SharedColors::red(), Icon::close);
}

void GridCellDelegate::paintMetadata(QPainter& painter, const LibraryAsset& asset, const QRect& row) const {
    const QString size = byteCountFileText(asset.fileSize);
    const QFontMetrics sizeMetrics(sizeFont());
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    // The size keeps its full width at the right; the name gets what remains less 8 points, at
    // least zero, shortened in the middle. In a 200-wide row with a 40-wide size, the name has
    // 152.
    const int nameWidth = std::max(0, row.width() - sizeWidth - metadataSpacing);
    const QFontMetrics nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(SharedColors::primaryText());
    painter.drawText(QRect(row.left(), row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     nameMetrics.elidedText(asset.fileName, Qt::ElideMiddle, nameWidth));
    painter.setFont(sizeFont());
    painter.setPen(SharedColors::secondaryText());
    painter.drawText(QRect(row.right() + 1 - sizeWidth, row.top(), sizeWidth, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, size);
}

QPixmap GridCellDelegate::drawCard(const LibraryAsset& asset, const CardLook& look,
                                   const std::optional<DecodedImage>& image) const {
    const qreal dpr = look.devicePixelRatio;
    // The pixmap holds device pixels but, with its pixel ratio set, is painted in points, so the
    // layout's card coordinates apply unchanged.
    QPixmap pixmap(look.size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF card(QPointF(0, 0), QSizeF(look.size));

    painter.setPen(Qt::NoPen);
    painter.setBrush(SharedColors::withOpacity(SharedColors::underPageBackground(), 0.75));
    painter.drawRoundedRect(card, cardCornerRadius, cardCornerRadius);

    paintThumbnail(painter, image, layout_.thumbnailRect(), dpr);

    // A badge still in progress is left out of the kept card; paint() draws its spinner live on
    // top.
    if (look.badge && look.badge->state != AIAnalysisState::inProgress) {
        ThumbnailAIAnalysisBadge::paint(painter, QPointF(aiBadgeRect().topLeft()), *look.badge, 0);
    }
    if (const QRect rating = ratingBadgeRect(asset.rating); !rating.isEmpty()) {
        const QRectF capsule(rating);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.12f, 0.12f, 0.13f, 0.62f));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(ratingFont());
        painter.setPen(SharedColors::primaryText());
        painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, ratingBadgeText(asset.rating));
    }
    paintSelectionButtons(painter, asset, QPoint(0, 0), dpr);
    paintMetadata(painter, asset, layout_.metadataRect());

    // The outline lies wholly inside the card's edge; filled as a ring, which is much cheaper
    // than stroking the rounded shape.
    const Outline line = outline(look.selected);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(card, cardCornerRadius, cardCornerRadius);
    // The inner shape is inset by the outline width with its radius reduced by the same, so the
    // band keeps an even width; when selected that is 2 points inside a radius-16 hole.
    ring.addRoundedRect(card.adjusted(line.width, line.width, -line.width, -line.width), cardCornerRadius - line.width,
                        cardCornerRadius - line.width);
    painter.fillPath(ring, line.color);
    return pixmap;
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (row < 0 || row >= model_.rowCount()) {
        return;
    }
    const LibraryAsset& asset = model_.assetAt(row);
    const QRect card = option.rect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const std::optional<DecodedImage> image = thumbnails_.thumbnail(asset);

    CardLook look;
    // The image's cache key stands for its pixels, so a reloaded thumbnail changes the look and
    // the card is drawn again.
    look.imageKey = image && !image->image.isNull() ? image->image.cacheKey() : 0;
    look.selected = model_.isSelected(row);
    look.badge = ThumbnailAIAnalysisBadge::forAsset(asset, model_.analysisInProgress());
    look.fileName = asset.fileName;
    look.fileSize = asset.fileSize;
    look.rating = asset.rating;
    look.isPicked = asset.isPicked;
    look.isRejected = asset.isRejected;
    look.size = card.size();
    look.devicePixelRatio = dpr;

    const Card* kept = cards_.object(asset.id);
    // During a resize a kept card of another size is compared with its size swapped for the new
    // one; if nothing else differs it is scaled into the new rectangle.
    if (kept && resizing_ && kept->look.size != look.size) {
        CardLook resized = kept->look;
        resized.size = look.size;
        if (resized == look) {
            // Only the size differs: stretch the kept card until the size settles.
            painter->drawPixmap(card, kept->pixmap);
            return;
        }
    }
    QPixmap pixmap;
    if (kept && kept->look == look) {
        pixmap = kept->pixmap;
    } else {
        pixmap = drawCard(asset, look, image);
        // Four bytes per pixel, in kilobytes and at least 1: a 240×200 card at ratio 2 is 480×400
        // pixels, 750 kilobytes, so about 65 such cards fit before the least recently used are
        // dropped.
        const int kilobytes = std::max(1, static_cast<int>(pixmap.width() * pixmap.height() * 4 / 1024));
        cards_.insert(asset.id, new Card{look, pixmap}, kilobytes);
    }
    painter->drawPixmap(card.topLeft(), pixmap);

    // The spinner's phase is read anew on each paint and drawn over the blitted card, moved to the
    // card's position.
    if (look.badge && look.badge->state == AIAnalysisState::inProgress) {
        ThumbnailAIAnalysisBadge::paint(*painter, QPointF(aiBadgeRect().translated(card.topLeft()).topLeft()),
                                        *look.badge, ThumbnailAIAnalysisBadge::spinnerPhaseNow());
    }
}

} // namespace tavrin

#include "moc_GridCellDelegate.cpp"
