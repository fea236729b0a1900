#pragma once

#include "widgets/Icon.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QPixmap>
#include <QRectF>

namespace tavrin {

class FilmstripModel;

// Draws one filmstrip card: the 144 × 96 thumbnail box over the file name, the pick and reject
// buttons in its bottom-trailing corner and the selection ring (2 points of accent when selected,
// else 1 point of white at 6 %). Each item's rectangle also holds the row's padding: 14 points
// before the first card and after the last, 10 between cards; the card is centred vertically.
class FilmstripItemDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int thumbnailWidth = 144;
    static constexpr int thumbnailHeight = 96;
    static constexpr int stackSpacing = 8;
    static constexpr int verticalPadding = 8;
    static constexpr int cardSpacing = 10;
    static constexpr int rowPadding = 14;
    static constexpr double cornerRadius = 12;
    static constexpr int buttonSize = 12;
    static constexpr int buttonSpacing = 2;
    static constexpr int buttonInset = 2;

    explicit FilmstripItemDelegate(const FilmstripModel& model, QObject* parent = nullptr);

    // The height of the strip's visible row: every item is that tall, its card centred in it.
    void setRowHeight(int height) { rowHeight_ = height; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static int nameHeight();
    static int cardHeight();
    // The space before and after a card inside its item rectangle.
    static int leadingSpace(int row, int count);
    static int trailingSpace(int row, int count);
    // The card (the cell the ring surrounds) inside an item rectangle.
    static QRect cardRect(const QRect& itemRect, int row, int count);
    static QRectF thumbnailRect(const QRect& card);
    static QRectF pickButtonRect(const QRect& card);
    static QRectF rejectButtonRect(const QRect& card);

private:
    QPixmap symbol(Icon icon, int size, const QColor& color, qreal dpr) const;

    const FilmstripModel& model_;
    int rowHeight_ = 0;
    mutable QHash<QString, QPixmap> symbols_;
};

} // namespace tavrin
