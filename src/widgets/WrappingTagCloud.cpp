#include "widgets/WrappingTagCloud.h"

#include "widgets/WrappingTagLayout.h"

namespace tavrin {

WrappingTagCloud::WrappingTagCloud(QWidget* parent) : QWidget(parent), layout_(new WrappingTagLayout(8, this)) {}

void WrappingTagCloud::addChip(QWidget* chip) { layout_->addWidget(chip); }

void WrappingTagCloud::clearChips() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            // Later, not now: the chip may be the one whose remove button is being clicked.
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
}

int WrappingTagCloud::chipCount() const { return layout_->count(); }

QWidget* WrappingTagCloud::chipAt(int index) const {
    QLayoutItem* item = layout_->itemAt(index);
    return item ? item->widget() : nullptr;
}

} // namespace tavrin

#include "moc_WrappingTagCloud.cpp"
