#pragma once

#include "learn/data/LearnInterpretationResult.h"
#include "widgets/SectionCard.h"

namespace tavrin {

class CreativeInterpretationAdjustmentPill;
class CreativeInterpretationMetricCard;

// The "Results" card of one interpretation: score, confidence and the seven estimated adjustments.
class CreativeInterpretationResultCard : public SectionCard {
    Q_OBJECT
public:
    explicit CreativeInterpretationResultCard(const LearnInterpretationResult& result, QWidget* parent = nullptr);

    QList<CreativeInterpretationMetricCard*> metricCards() const { return metrics_; }
    QList<CreativeInterpretationAdjustmentPill*> pills() const { return pills_; }

private:
    QList<CreativeInterpretationMetricCard*> metrics_;
    QList<CreativeInterpretationAdjustmentPill*> pills_;
};

} // namespace tavrin
