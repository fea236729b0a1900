/*
 * Paints each filmstrip card (dark ground, thumbnail tile, file name, pick and reject buttons,
 * selection ring) for a view over FilmstripModel, reading the asset, its thumbnail and its
 * selection from the model by row. All card geometry comes from static helpers that depend only on
 * the item rect, the row and the row count, and sizeHint and paint share them, so the space an
 * item asks for matches what is drawn in it. Rendered symbols are cached by icon, size, colour and
 * pixel ratio, so repaints reuse the same pixmaps.
 */
#include "viewer/FilmstripItemDelegate.h"

#include "viewer/FilmstripModel.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

// Title-3 symbols are drawn about this tall.
constexpr int placeholderSymbolSize = 18;
constexpr int buttonSymbolSize = 8;

} // namespace

FilmstripItemDelegate::FilmstripItemDelegate(const FilmstripModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model) {}

// The name line is as tall as the caption2 font, so the card's height follows that font.
int FilmstripItemDelegate::nameHeight() { return QFontMetrics(textFont(TextStyle::caption2)).height(); }

int FilmstripItemDelegate::cardHeight() {
    return verticalPadding + thumbnailHeight + stackSpacing + nameHeight() + verticalPadding;
}

// Together with trailingSpace, the gap between neighbours is split so its two parts always add up
// to cardSpacing, even when it is odd: 9 gives 5 after one card and 4 before the next. The two
// ends of the strip get rowPadding instead.
int FilmstripItemDelegate::leadingSpace(int row, int) { return row == 0 ? rowPadding : cardSpacing / 2; }

int FilmstripItemDelegate::trailingSpace(int row, int count) {
    return row == count - 1 ? rowPadding : cardSpacing - cardSpacing / 2;
}

QRect FilmstripItemDelegate::cardRect(const QRect& itemRect, int row, int count) {
    const int height = cardHeight();
    // The card is centred vertically in the item, pinned to the top when the item is shorter than
    // the card; horizontally it starts after the row's leading space.
    const int top = itemRect.y() + std::max(0, (itemRect.height() - height) / 2);
    return QRect(itemRect.x() + leadingSpace(row, count), top, thumbnailWidth, height);
}

QRectF FilmstripItemDelegate::thumbnailRect(const QRect& card) {
    // The thumbnail spans the card's full width and sits just below the card's top padding.
    return QRectF(card.x(), card.y() + verticalPadding, thumbnailWidth, thumbnailHeight);
}

QRectF FilmstripItemDelegate::rejectButtonRect(const QRect& card) {
    // The reject button sits in the card's bottom-right corner, inset by buttonInset; pick is the
    // same circle moved one button and one gap to the left.
    const double right = card.x() + card.width() - buttonInset;
    const double bottom = card.y() + card.height() - buttonInset;
    return QRectF(right - buttonSize, bottom - buttonSize, buttonSize, buttonSize);
}

QRectF FilmstripItemDelegate::pickButtonRect(const QRect& card) {
    return rejectButtonRect(card).translated(-(buttonSize + buttonSpacing), 0);
}

QSize FilmstripItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int count = model_.rowCount();
    const int row = index.row();
    // The item is as wide as the card plus its share of the gaps, and never shorter than
    // rowHeight_; a taller item leaves the card centred by cardRect.
    return QSize(leadingSpace(row, count) + thumbnailWidth + trailingSpace(row, count),
                 std::max(cardHeight() + 2 * rowPadding, rowHeight_));
}

QPixmap FilmstripItemDelegate::symbol(Icon icon, int size, const QColor& color, qreal dpr) const {
    // The key includes the colour's alpha and the device pixel ratio, so the same icon drawn
    // dimmer or for another screen gets its own pixmap.
    const QString key = QString::number(static_cast<int>(icon)) + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name(QColor::HexArgb) +
                        QLatin1Char('/') + QString::number(dpr);
    auto found = symbols_.constFind(key);
    if (found == symbols_.constEnd()) {
        found = symbols_.insert(key, Icons::pixmap(icon, size, color, dpr));
    }
    return *found;
}

void FilmstripItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const int count = model_.rowCount();
    // Rows the model no longer has draw nothing.
    if (row < 0 || row >= count) {
        return;
    }
    const LibraryAsset& asset = model_.assetAt(row);
    const QRect card = cardRect(option.rect, row, count);
    // Without a paint device the ratio falls back to 1, so symbols render at one pixel per point.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // save and restore keep this card's pen, brush, font and hints from leaking into the view's
    // other drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    // The card's ground.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter->drawRoundedRect(QRectF(card), cornerRadius, cornerRadius);

    // The thumbnail box: a gradient tile, the image fitted over it, else the placeholder symbol.
    const QRectF box = thumbnailRect(card);
    QLinearGradient ground(box.topLeft(), box.bottomRight());
    ground.setColorAt(0, QColor::fromRgbF(0.16f, 0.16f, 0.18f));
    ground.setColorAt(1, QColor::fromRgbF(0.08f, 0.09f, 0.11f));
    painter->setBrush(ground);
    painter->drawRoundedRect(box, cornerRadius, cornerRadius);
    // A missing thumbnail or a null image falls through to the placeholder symbol.
    if (const std::optional<DecodedImage> thumbnail = model_.thumbnail(row); thumbnail && !thumbnail->image.isNull()) {
        const QSizeF imageSize(thumbnail->image.size());
        // The image fits whole inside the box and is centred: a 400 × 300 image in a 100 × 100 box
        // becomes 100 × 75, leaving 12.5 above and below.
        const QSizeF fitted = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter->drawImage(target, thumbnail->image);
    } else {
        const QPixmap photo = symbol(Icon::photo, placeholderSymbolSize, SharedColors::secondaryText(), dpr);
        const QPointF topLeft(box.center().x() - placeholderSymbolSize / 2.0, box.center().y() - placeholderSymbolSize / 2.0);
        painter->drawPixmap(topLeft, photo);
    }

    // The file name, one line, shortened in the middle.
    const QFont nameFont = textFont(TextStyle::caption2);
    const QFontMetrics metrics(nameFont);
    const QRectF nameRect(card.x(), box.bottom() + stackSpacing, thumbnailWidth, nameHeight());
    painter->setFont(nameFont);
    painter->setPen(SharedColors::secondaryText());
    // Middle elision keeps the start and end of the file name, its extension included, visible
    // within the thumbnail's width.
    painter->drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      metrics.elidedText(asset.fileName, Qt::ElideMiddle, thumbnailWidth));

    // Pick and reject.
    const auto drawButton = [&](const QRectF& rect, bool on, const QColor& onColor, Icon name) {
        painter->setPen(Qt::NoPen);
        // A button is filled with its own colour only while its flag is on, otherwise with the
        // control background; the white mark is drawn either way.
        painter->setBrush(on ? onColor : SharedColors::controlBackground());
        painter->drawEllipse(rect);
        const QPixmap mark = symbol(name, buttonSymbolSize, Qt::white, dpr);
        painter->drawPixmap(QPointF(rect.center().x() - buttonSymbolSize / 2.0, rect.center().y() - buttonSymbolSize / 2.0),
                            mark);
    };
    drawButton(pickButtonRect(card), asset.isPicked, SharedColors::green(), Icon::checkmark);
    drawButton(rejectButtonRect(card), asset.isRejected, SharedColors::red(), Icon::close);

    // The selection ring, stroked inside the card's edge.
    const bool selected = model_.isSelected(row);
    // A selected card gets a 2 px accent ring, any other a faint 1 px line. The ring is inset by
    // half the pen width and its radius shrunk by the same amount, so the whole stroke stays
    // inside the card and follows its corners.
    const double width = selected ? 2.0 : 1.0;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(selected ? SharedColors::accent() : SharedColors::white(0.06), width));
    const QRectF ring = QRectF(card).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter->drawRoundedRect(ring, cornerRadius - width / 2, cornerRadius - width / 2);

    painter->restore();
}

} // namespace tavrin

#include "moc_FilmstripItemDelegate.cpp"
