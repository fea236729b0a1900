#pragma once

#include "widgets/CapsuleChip.h"

namespace tavrin {

// A user tag: its text and, when deletable, a remove button calling onDelete (which may be
// empty: the button is shown and does nothing). Selected: accent fill at 22 %, white text;
// otherwise white fill at 6 % and the secondary text colour.
class TagChip : public CapsuleChip {
    Q_OBJECT
public:
    explicit TagChip(const QString& label, bool selected = false, bool isDeletable = false,
                     std::function<void()> onDelete = {}, QWidget* parent = nullptr);

    QString labelText() const { return text(); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isDeletable() const { return deletable_; }

private:
    void restyle();

    bool selected_;
    bool deletable_;
};

} // namespace tavrin
