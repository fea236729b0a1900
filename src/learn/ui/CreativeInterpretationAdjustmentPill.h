#pragma once

#include "widgets/Card.h"

namespace tavrin {

// One estimated adjustment of a result as a signed percentage.
class CreativeInterpretationAdjustmentPill : public Card {
    Q_OBJECT
public:
    CreativeInterpretationAdjustmentPill(const QString& title, double value, bool forcePercentage = false,
                                         QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString valueText() const { return valueText_; }

private:
    QString title_;
    QString valueText_;
};

} // namespace tavrin
