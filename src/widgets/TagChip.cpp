#include "widgets/TagChip.h"

#include "widgets/SharedColors.h"

namespace tavrin {

TagChip::TagChip(const QString& label, bool selected, bool isDeletable, std::function<void()> onDelete, QWidget* parent)
    : CapsuleChip(label, parent), selected_(selected), deletable_(isDeletable) {
    setOnDelete(std::move(onDelete));
    restyle();
}

void TagChip::setSelected(bool selected) {
    selected_ = selected;
    restyle();
}

void TagChip::restyle() {
    if (selected_) {
        setColors(SharedColors::withOpacity(SharedColors::accent(), 0.22), std::nullopt, Qt::white, SharedColors::white(0.9));
    } else {
        setColors(SharedColors::white(0.06), std::nullopt, SharedColors::secondaryText(), SharedColors::secondaryText());
    }
    setRemoveButtonVisible(deletable_);
}

} // namespace tavrin

#include "moc_TagChip.cpp"
