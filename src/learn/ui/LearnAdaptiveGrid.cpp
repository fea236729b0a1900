/*
 * Places owned item widgets in a QGridLayout whose column count follows the widget's width, the
 * minimum column width and the spacing. setItems deletes the old items, adopts the new ones and
 * forces a layout. resizeEvent recomputes the column count, and relayout only re-places items when
 * that count changed. Every used column gets equal stretch, so the columns share spare width.
 */
#include "learn/ui/LearnAdaptiveGrid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace tavrin {

LearnAdaptiveGrid::LearnAdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    layout_->setAlignment(Qt::AlignTop);
}

void LearnAdaptiveGrid::setItems(const QList<QWidget*>& items) {
    // The old items are deleted here, so pointers to them held elsewhere become dangling.
    for (QWidget* item : std::as_const(items_)) {
        layout_->removeWidget(item);
        delete item;
    }
    items_ = items;
    for (QWidget* item : std::as_const(items_)) {
        item->setParent(this);
    }
    // Resetting the cached count makes relayout run even when the new count equals the old one.
    columns_ = 0;
    // Before the first layout the width can be 0. In that case the minimum column width is used,
    // which gives one column.
    relayout(columnsFor(width() > 0 ? width() : minimumColumnWidth_));
}

int LearnAdaptiveGrid::columnsFor(int width) const {
    // With a minimum of 200 and spacing 10, a width of 620 gives 630 / 210 = 3 columns. Any width
    // below one column still gives 1.
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

void LearnAdaptiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout(columnsFor(event->size().width()));
}

void LearnAdaptiveGrid::relayout(int columns) {
    if (columns == columns_) {
        return;
    }
    columns_ = columns;
    for (QWidget* item : std::as_const(items_)) {
        layout_->removeWidget(item);
    }
    // Stretch is cleared on every existing column, so a drop in the column count leaves no
    // stretched empty columns.
    for (int c = 0; c < layout_->columnCount(); ++c) {
        layout_->setColumnStretch(c, 0);
    }
    for (qsizetype i = 0; i < items_.size(); ++i) {
        layout_->addWidget(items_[i], static_cast<int>(i / columns), static_cast<int>(i % columns));
        items_[i]->show();
    }
    for (int c = 0; c < columns; ++c) {
        layout_->setColumnStretch(c, 1);
    }
    updateGeometry();
}

} // namespace tavrin

#include "moc_LearnAdaptiveGrid.cpp"
