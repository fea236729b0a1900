/*
 * Computes the grid's geometry once per width, size and count, then answers lookups from it. The
 * constructor derives columns, cell size, left inset, rows and content size; itemRect, indexAt and
 * itemsIntersecting map between indices and content coordinates; the card-relative rectangles all
 * hang off thumbnailRect; the two static scroll helpers choose and apply an anchor.
 */
#include "review/GridLayout.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

int GridLayout::columnCount(double width, double thumbnailSize, double spacing) {
    double usable = width - 2 * padding;
    if (usable <= thumbnailSize) {
        usable = thumbnailSize;
    }
    double pitch = thumbnailSize + spacing;
    if (pitch <= 1) {
        pitch = 1;
    }
    // Width 1000, size 200 and spacing 14 give U 968 and P 214, and 982 / 214 ≈ 4.6 truncates to 4
    // columns; a NaN result fails the test below and also gives 1, and the count is capped at
    // 10000.
    const double columns = std::trunc((usable + spacing) / pitch);
    if (!(columns >= 1)) {
        return 1;
    }
    return columns > 10000 ? 10000 : static_cast<int>(columns);
}

GridLayout::GridLayout(int width, double thumbnailSize, int count, int metadataRowHeight, int spacing)
    : columns_(columnCount(width, thumbnailSize, spacing)), count_(std::max(0, count)), spacing_(spacing),
      metadataRowHeight_(std::max(0, metadataRowHeight)) {
    // The columns share the usable width equally; what whole pixels leave over centres the grid.
    const int usable = std::max(width - 2 * padding, static_cast<int>(std::ceil(thumbnailSize)));
    // With the same example, (968 − 3 × 14) / 4 = 231 per cell, using 966 pixels; the 2 left over
    // give a left inset of 17.
    cellWidth_ = std::max(1, (usable - (columns_ - 1) * spacing_) / columns_);
    const int used = columns_ * cellWidth_ + (columns_ - 1) * spacing_;
    leftInset_ = padding + std::max(0, (usable - used) / 2);
    // The thumbnail height is the cell's inner width over 1.5: (231 − 20) / 1.5 rounds to 141.
    thumbnailHeight_ =
        std::max(0, static_cast<int>(std::lround((cellWidth_ - 2 * cellPadding) / thumbnailAspectRatio)));
    cellHeight_ = 2 * cellPadding + thumbnailHeight_ + stackSpacing + metadataRowHeight_;
    // Rows round up, so 10 items in 4 columns take 3; with no items the content size stays empty.
    rows_ = (count_ + columns_ - 1) / columns_;
    if (rows_ > 0) {
        contentSize_ = QSize(std::max(width, usable + 2 * padding),
                             2 * padding + rows_ * cellHeight_ + (rows_ - 1) * spacing_);
    }
}

QRect GridLayout::itemRect(int index) const {
    if (index < 0 || index >= count_) {
        return QRect();
    }
    const int row = index / columns_;
    const int column = index % columns_;
    return QRect(leftInset_ + column * (cellWidth_ + spacing_), padding + row * (cellHeight_ + spacing_), cellWidth_,
                 cellHeight_);
}

int GridLayout::indexAt(const QPoint& point) const {
    if (count_ == 0 || point.x() < leftInset_ || point.y() < padding) {
        return -1;
    }
    // Division picks the candidate cell; the contains test below turns points in the spacing right
    // of or below a card into -1.
    const int column = (point.x() - leftInset_) / (cellWidth_ + spacing_);
    const int row = (point.y() - padding) / (cellHeight_ + spacing_);
    if (column >= columns_ || row >= rows_) {
        return -1;
    }
    const int index = row * columns_ + column;
    return index < count_ && itemRect(index).contains(point) ? index : -1;
}

std::pair<int, int> GridLayout::itemsIntersecting(const QRect& rect) const {
    if (count_ == 0 || rect.isEmpty()) {
        return {0, -1};
    }
    const int pitch = cellHeight_ + spacing_;
    // Subtracting a card height starts the scan at or before the first row that can reach the
    // rect; the intersects test drops any extra items.
    const int firstRow = std::max(0, (rect.top() - padding - cellHeight_) / pitch);
    const int lastRow = std::min(rows_ - 1, std::max(0, rect.bottom() - padding) / pitch);
    int first = -1;
    int last = -2;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const int index = row * columns_ + column;
            if (index < count_ && itemRect(index).intersects(rect)) {
                if (first < 0) {
                    first = index;
                }
                last = index;
            }
        }
    }
    return first < 0 ? std::pair{0, -1} : std::pair{first, last};
}

QRect GridLayout::thumbnailRect() const {
    return QRect(cellPadding, cellPadding, std::max(0, cellWidth_ - 2 * cellPadding), thumbnailHeight_);
}

QRect GridLayout::rejectButtonRect() const {
    const QRect thumbnail = thumbnailRect();
    return QRect(thumbnail.right() + 1 - selectionButtonInset - selectionButtonSize,
                 thumbnail.bottom() + 1 - selectionButtonInset - selectionButtonSize, selectionButtonSize,
                 selectionButtonSize);
}

QRect GridLayout::pickButtonRect() const {
    return rejectButtonRect().translated(-(selectionButtonSize + selectionButtonSpacing), 0);
}

QRect GridLayout::metadataRect() const {
    const QRect thumbnail = thumbnailRect();
    return QRect(cellPadding, thumbnail.bottom() + 1 + stackSpacing, thumbnail.width(), metadataRowHeight_);
}

QPointF GridLayout::scrollAnchor(const QRect& frame, const QRect& visible) {
    if (visible.width() <= 0 || visible.height() <= 0) {
        return centre;
    }
    if (frame.top() < visible.top()) {
        return top;
    }
    if (visible.bottom() < frame.bottom()) {
        return bottom;
    }
    if (frame.left() < visible.left()) {
        return leading;
    }
    if (visible.right() < frame.right()) {
        return trailing;
    }
    return centre;
}

int GridLayout::scrollOffset(const QRect& frame, QPointF anchor, int viewportHeight, int contentHeight) {
    // The frame's anchored point minus the viewport's: with frame top 800, height 185 and a 600
    // viewport, the bottom anchor gives 385, lining the bottoms up, and the top anchor gives 800.
    const double y = frame.top() + anchor.y() * frame.height() - anchor.y() * viewportHeight;
    const int maximum = std::max(0, contentHeight - viewportHeight);
    return std::clamp(static_cast<int>(std::lround(y)), 0, maximum);
}

} // namespace tavrin
