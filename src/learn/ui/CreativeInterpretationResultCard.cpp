/*
 * Builds the "Results" card for one interpretation result once, in the constructor, and never
 * updates it, so showing another result needs a new card. A failed result gets a single tinted
 * card with the phase name and the stored error text, and the constructor returns early, leaving
 * metrics_ and pills_ empty. Any other result gets two metric cards and seven adjustment pills in
 * an adaptive grid, leaving errorLabel_ null.
 */
#include "learn/ui/CreativeInterpretationResultCard.h"

#include "learn/ui/CreativeInterpretationAdjustmentPill.h"
#include "learn/ui/CreativeInterpretationMetricCard.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/AdaptiveGrid.h"
#include "widgets/Card.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

CreativeInterpretationResultCard::CreativeInterpretationResultCard(const LearnInterpretationResult& result,
                                                                   QWidget* parent)
    : SectionCard(QStringLiteral("Results"), nullptr, parent) {
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    if (result.phase == LearnInterpretationPhase::failed) {
        // No score and no estimate exist: what went wrong, in the words it was stored with.
        const QColor failed = learnview::interpretationScoreColor(0);
        auto* card = new Card(CardLook{SharedColors::underPageBackground(), SharedColors::withOpacity(failed, 0.45), 12});
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(4);
        inner->addWidget(learnview::label(learnview::interpretationPhaseName(result.phase), TextStyle::caption,
                                          QFont::DemiBold, SharedColors::secondaryText()));
        // In a failed result, adjustmentSummary carries the error text rather than a summary.
        errorLabel_ = learnview::paragraph(result.adjustmentSummary, TextStyle::callout);
        inner->addWidget(errorLabel_);
        column->addWidget(card);
        return;
    }
    const LearnInterpretationAdjustmentEstimate& estimate = result.adjustmentEstimate;
    auto* metricsRow = new QHBoxLayout;
    metricsRow->setSpacing(12);
    // The score is already on a 0–100 scale, while confidence is a fraction multiplied by 100. For
    // example, a confidence of 0.82 becomes 82 for both the text and the colour.
    metrics_ = {new CreativeInterpretationMetricCard(QStringLiteral("Score"),
                                                     learnview::roundedPercentText(result.comparisonScore),
                                                     learnview::interpretationScoreColor(result.comparisonScore)),
                new CreativeInterpretationMetricCard(QStringLiteral("Confidence"),
                                                     learnview::roundedPercentText(estimate.confidence * 100.0),
                                                     learnview::interpretationScoreColor(estimate.confidence * 100.0))};
    for (CreativeInterpretationMetricCard* card : std::as_const(metrics_)) {
        metricsRow->addWidget(card, 1);
    }
    column->addLayout(metricsRow);
    // The order of this list sets the order of the pills in the grid. The "WB" pill shows the
    // temperature estimate.
    pills_ = {new CreativeInterpretationAdjustmentPill(QStringLiteral("WB"), estimate.temperature),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Tint"), estimate.tint),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Exposure"), estimate.exposure),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Contrast"), estimate.contrast),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Highlights"), estimate.highlights),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Shadows"), estimate.shadows),
              new CreativeInterpretationAdjustmentPill(QStringLiteral("Saturation"), estimate.saturation)};
    auto* grid = new AdaptiveGrid(160, 10);
    grid->setCards({pills_.begin(), pills_.end()});
    column->addWidget(grid);
}

} // namespace tavrin

#include "moc_CreativeInterpretationResultCard.cpp"
