#include "learn/ui/CreativeInterpretationAdjustmentPill.h"

#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {

CreativeInterpretationAdjustmentPill::CreativeInterpretationAdjustmentPill(const QString& title, double value,
                                                                           bool forcePercentage, QWidget* parent)
    : Card(CardLook{SharedColors::withOpacity(SharedColors::underPageBackground(), 0.65), Qt::transparent, 10}, parent),
      title_(title), valueText_(learnview::adjustmentValueText(value, forcePercentage)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(learnview::label(title, TextStyle::caption, std::nullopt, SharedColors::secondaryText()));
    row->addStretch(1);
    row->addWidget(learnview::label(valueText_, TextStyle::caption, QFont::DemiBold));
    setMaximumWidth(180);
}

} // namespace tavrin

#include "moc_CreativeInterpretationAdjustmentPill.cpp"
