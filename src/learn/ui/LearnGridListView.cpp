/*
 * Shows a LearnListModel in a wrapping icon-mode QListView. Its grid cell width comes from the
 * viewport width, and its fixed height follows the row count up to a maximum. updateGrid runs
 * after every resize and model reset. It sets the grid size, then fixes the height from sizeHint,
 * which counts rows with the same column formula.
 */
#include "learn/ui/LearnGridListView.h"

#include "learn/ui/LearnListModel.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace tavrin {

LearnGridListView::LearnGridListView(int minimumColumnWidth, int spacing, int rowHeight, int maximumHeight,
                                     QWidget* parent)
    : QListView(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing), rowHeight_(rowHeight),
      maximumHeight_(maximumHeight), model_(new LearnListModel(this)) {
    setModel(model_);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A reset changes the row count, so the height and the grid are recomputed.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        updateGeometry();
        updateGrid();
    });
}

int LearnGridListView::columnCount(int width) const {
    // With a minimum of 180 and spacing 8, a width of 560 gives 568 / 188 = 3 columns; narrower
    // widths still give 1.
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

int LearnGridListView::usableWidth() const {
    // The list view keeps a margin against the edge and room for a scroll bar when it wraps.
    return std::max(minimumColumnWidth_, viewport()->width() - 20);
}

QSize LearnGridListView::sizeHint() const {
    const int columns = columnCount(usableWidth());
    // Ceiling division, so 7 items in 3 columns make 3 rows.
    const int rows = static_cast<int>((model_->rowCount() + columns - 1) / columns);
    const int height = rows * (rowHeight_ + spacing_);
    // With a row height of 40, spacing 8 and 3 rows, the height is 144 + 2 = 146 before the
    // maximumHeight cap. Past the cap the view scrolls.
    return {minimumColumnWidth_, std::min(height + 2, maximumHeight_)};
}

QSize LearnGridListView::itemSize() const {
    // The width stays at least 1, even when the grid cell is unset or narrower than the spacing.
    return {std::max(1, gridSize().width() - spacing_), rowHeight_};
}

QSize LearnGridListView::minimumSizeHint() const { return {minimumColumnWidth_, std::min(rowHeight_, maximumHeight_)}; }

void LearnGridListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGrid();
    updateGeometry();
}

void LearnGridListView::updateGrid() {
    const int width = usableWidth();
    const int columns = columnCount(width);
    // Cells widen to split the usable width evenly among the columns, and never fall below the
    // minimum width.
    setGridSize(QSize(std::max(minimumColumnWidth_, width / columns), rowHeight_ + spacing_));
    // The height is fixed to the hinted value, so layouts cannot stretch the view beyond its rows.
    setFixedHeight(sizeHint().height());
}

} // namespace tavrin

#include "moc_LearnGridListView.cpp"
