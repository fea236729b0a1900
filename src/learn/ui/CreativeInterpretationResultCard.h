#pragma once

#include "learn/data/LearnInterpretationResult.h"
#include "widgets/SectionCard.h"

class QLabel;

namespace tavrin {

class CreativeInterpretationAdjustmentPill;
class CreativeInterpretationMetricCard;

// The "Results" card of one interpretation: score, confidence and the seven estimated adjustments;
// for a pair that could not be interpreted, the error stored with it instead.
class CreativeInterpretationResultCard : public SectionCard {
    Q_OBJECT
public:
    explicit CreativeInterpretationResultCard(const LearnInterpretationResult& result, QWidget* parent = nullptr);

    QList<CreativeInterpretationMetricCard*> metricCards() const { return metrics_; }
    QList<CreativeInterpretationAdjustmentPill*> pills() const { return pills_; }
    // The stored error of a failed interpretation; null for one that succeeded.
    QLabel* errorLabel() const { return errorLabel_; }

private:
    QList<CreativeInterpretationMetricCard*> metrics_;
    QList<CreativeInterpretationAdjustmentPill*> pills_;
    QLabel* errorLabel_ = nullptr;
};

} // namespace tavrin
