#pragma once

#include "widgets/SegmentedControl.h"

namespace tavrin {

// Three independent on/off filters in one segmented control: "Picked" (82 wide), "Rejected" (92)
// and "Tagged" (74). Any number of them can be on. The owner shows its values with setValues;
// every click reports all three, the two untouched ones included.
class MultiSelectSegmentedFilterControl : public SegmentedControl {
    Q_OBJECT
public:
    enum SegmentIndex { pickedSegment = 0, rejectedSegment = 1, taggedSegment = 2 };

    explicit MultiSelectSegmentedFilterControl(QWidget* parent = nullptr);

    // Shows the bound values (all three, whatever changed); emits nothing.
    void setValues(bool picked, bool rejected, bool tagged);
    bool picked() const { return isSelected(pickedSegment); }
    bool rejected() const { return isSelected(rejectedSegment); }
    bool tagged() const { return isSelected(taggedSegment); }

signals:
    // The user clicked a segment; the values of all three segments after the click.
    void segmentsChanged(bool picked, bool rejected, bool tagged);
};

} // namespace tavrin
