/*
 * Maps the three segments' selection state to filter values: user clicks report all three values,
 * while setValues writes them without the click signal firing.
 */
#include "review/MultiSelectSegmentedFilterControl.h"

namespace tavrin {

MultiSelectSegmentedFilterControl::MultiSelectSegmentedFilterControl(QWidget* parent)
    : SegmentedControl({{QStringLiteral("Picked"), 82}, {QStringLiteral("Rejected"), 92}, {QStringLiteral("Tagged"), 74}},
                       Tracking::selectAny, parent) {
    // The clicked index is ignored because the signal carries the state of every segment after the
    // click.
    connect(this, &SegmentedControl::segmentClicked, this,
            [this](int) { emit segmentsChanged(picked(), rejected(), tagged()); });
}

void MultiSelectSegmentedFilterControl::setValues(bool picked, bool rejected, bool tagged) {
    setSelected(pickedSegment, picked);
    setSelected(rejectedSegment, rejected);
    setSelected(taggedSegment, tagged);
}

} // namespace tavrin

#include "moc_MultiSelectSegmentedFilterControl.cpp"
