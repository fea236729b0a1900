#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <utility>

namespace tavrin {

// Where the review grid puts its cards: as many equal columns as fit cards of at least the
// thumbnail size with the spacing between them, inside 16 points of padding; rows of equal cards
// with the same spacing between rows. A card is 10 points of padding around the thumbnail (one
// and a half times as wide as tall), 8 points, and the metadata row. Pure arithmetic, integers
// throughout, so that cards sit on whole pixels.
class GridLayout {
public:
    static constexpr int padding = 16;
    static constexpr int defaultSpacing = 14;
    static constexpr int cellPadding = 10;
    static constexpr int stackSpacing = 8;
    static constexpr double thumbnailAspectRatio = 1.5;

    // How many columns fit a width W for cards of at least `thumbnailSize`: with U = W − 32 (at
    // least the thumbnail size) and P = size + spacing (at least 1), the whole part of
    // (U + spacing) / P, and never less than one.
    static int columnCount(double width, double thumbnailSize, double spacing);

    GridLayout() = default;
    GridLayout(int width, double thumbnailSize, int count, int metadataRowHeight, int spacing = defaultSpacing);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int count() const { return count_; }
    int spacing() const { return spacing_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    // The whole scrolled content, padding included; empty without cards.
    QSize contentSize() const { return contentSize_; }

    // The card of item `index` in content coordinates (origin at the content's top-left).
    QRect itemRect(int index) const;
    // The item whose card holds `point`, -1 in the gaps, the padding or past the last card.
    int indexAt(const QPoint& point) const;
    // The first and last items whose cards meet `rect` (first > last when none does).
    std::pair<int, int> itemsIntersecting(const QRect& rect) const;

    // Inside a card (card coordinates): the thumbnail, the pick and reject buttons over its
    // bottom-trailing corner, and the metadata row.
    QRect thumbnailRect() const;
    QRect pickButtonRect() const;
    QRect rejectButtonRect() const;
    QRect metadataRect() const;

    // The unit point at which a frame is brought into view: the side of `visible` it sticks out
    // of (top, bottom, leading, trailing, in this order), else the centre; the centre too when
    // nothing is visible yet.
    static QPointF scrollAnchor(const QRect& frame, const QRect& visible);
    // The vertical offset that puts the frame's point at `anchor` on the viewport's point at the
    // same unit position, clamped to the scroll range.
    static int scrollOffset(const QRect& frame, QPointF anchor, int viewportHeight, int contentHeight);

    static constexpr QPointF centre{0.5, 0.5};
    static constexpr QPointF top{0.5, 0.0};
    static constexpr QPointF bottom{0.5, 1.0};
    static constexpr QPointF leading{0.0, 0.5};
    static constexpr QPointF trailing{1.0, 0.5};

    static constexpr int selectionButtonSize = 12;
    static constexpr int selectionButtonSpacing = 2;
    static constexpr int selectionButtonInset = 6;

private:
    int columns_ = 1;
    int rows_ = 0;
    int count_ = 0;
    int spacing_ = defaultSpacing;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int thumbnailHeight_ = 0;
    int metadataRowHeight_ = 0;
    int leftInset_ = padding;
    QSize contentSize_;
};

} // namespace tavrin
