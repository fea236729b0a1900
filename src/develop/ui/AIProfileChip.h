#pragma once

#include "learn/data/LearnDocument.h"

#include <QAbstractButton>

namespace tavrin {

// One style profile of the Develop sidebar as a round-ended chip: the profile's name on one line
// (subheadline, semibold), padded 12 left and right and 8 top and bottom. A profile without
// trained photos is grey on a faint fill and never enabled; a trained one is outlined in the
// accent colour. Pressing an enabled chip emits clicked().
class AIProfileChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;

    AIProfileChip(const LearnProfile& profile, int trainedResultCount, QWidget* parent = nullptr);

    const LearnProfile& profile() const { return profile_; }
    // Results were trained into the profile, or its trained model file is still on disk after the
    // results were cleared (looked at when the chip is made).
    bool isTrained() const { return trained_; }
    // Enabled only when trained and `available` (no profile being applied, no adjustments loading).
    void setAvailable(bool available);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LearnProfile profile_;
    int trainedResultCount_;
    bool trained_;
};

} // namespace tavrin
