#include "learn/ui/LearnAdaptiveGrid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace tavrin {

LearnAdaptiveGrid::LearnAdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LearnAdaptiveGrid::setItems(const QList<QWidget*>& items) {
    for (QWidget* item : std::as_const(items_)) {
        layout_->removeWidget(item);
        delete item;
    }
    items_ = items;
    for (QWidget* item : std::as_const(items_)) {
        item->setParent(this);
    }
    columns_ = 0;
    relayout(columnsFor(width() > 0 ? width() : minimumColumnWidth_));
}

int LearnAdaptiveGrid::columnsFor(int width) const {
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

int LearnAdaptiveGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int columnWidth = std::max(1, (width - (columns - 1) * spacing_) / columns);
    int height = 0;
    for (qsizetype start = 0; start < items_.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, items_.size()); ++i) {
            const QWidget* item = items_[i];
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                                       : item->sizeHint().height());
        }
        height += rowHeight + (start > 0 ? spacing_ : 0);
    }
    return height;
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
