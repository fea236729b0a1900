#include "widgets/WrappingTagLayout.h"

#include <QWidget>
#include <algorithm>

namespace tavrin {

WrappingTagLayout::WrappingTagLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrappingTagLayout::~WrappingTagLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WrappingTagLayout::setSpacing(int spacing) {
    spacing_ = spacing;
    invalidate();
}

void WrappingTagLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int WrappingTagLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* WrappingTagLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrappingTagLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations WrappingTagLayout::expandingDirections() const { return Qt::Horizontal; }

QList<QLayoutItem*> WrappingTagLayout::shownItems() const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    return shown;
}

QList<QSize> WrappingTagLayout::idealSizes(const QList<QLayoutItem*>& items) {
    QList<QSize> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem* item : items) {
        sizes.append(item->sizeHint());
    }
    return sizes;
}

QSize WrappingTagLayout::sizeThatFits(const QList<QSize>& sizes, std::optional<int> proposedWidth, int spacing) {
    const int limit = proposedWidth.value_or(0);
    int rowWidth = 0;
    int rowHeight = 0;
    int totalHeight = 0;
    int widest = 0;
    for (const QSize& size : sizes) {
        const int candidate = rowWidth + spacing + size.width();
        if (rowWidth > 0 && limit > 0 && candidate > limit) {
            totalHeight += rowHeight + spacing;
            widest = std::max(widest, rowWidth);
            rowWidth = size.width();
            rowHeight = size.height();
        } else {
            rowWidth = rowWidth == 0 ? size.width() : candidate;
            rowHeight = std::max(rowHeight, size.height());
        }
    }
    const int height = rowWidth > 0 ? totalHeight + rowHeight : totalHeight;
    const int width = limit > 0 ? limit : std::max(widest, rowWidth);
    return QSize(width, height);
}

QList<QPoint> WrappingTagLayout::placements(const QList<QSize>& sizes, const QRect& bounds, int spacing) {
    QList<QPoint> corners;
    corners.reserve(sizes.size());
    const int minX = bounds.x();
    const int maxX = bounds.x() + bounds.width();
    int x = minX;
    int y = bounds.y();
    int rowHeight = 0;
    for (const QSize& size : sizes) {
        if (x > minX && x + size.width() > maxX) {
            x = minX;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        corners.append(QPoint(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return corners;
}

int WrappingTagLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    const QSize fitted = sizeThatFits(idealSizes(shownItems()), inner, spacing_);
    return fitted.height() + margins.top() + margins.bottom();
}

QSize WrappingTagLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QSize oneRow = sizeThatFits(idealSizes(shownItems()), std::nullopt, spacing_);
    return oneRow.grownBy(margins);
}

QSize WrappingTagLayout::minimumSize() const {
    // Chips are never shrunk; a chip wider than the space extends past the edge, so the layout
    // asks for no minimum width of its own. Its height follows heightForWidth.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WrappingTagLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = shownItems();
    const QList<QSize> sizes = idealSizes(items);
    const QList<QPoint> corners = placements(sizes, bounds, spacing_);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setGeometry(QRect(corners[i], sizes[i]));
    }
}

} // namespace tavrin

#include "moc_WrappingTagLayout.cpp"
