#include "learn/ui/CreativeInterpretationMetricCard.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

CreativeInterpretationMetricCard::CreativeInterpretationMetricCard(const QString& title, const QString& value,
                                                                   const QColor& color, QWidget* parent)
    : Card(CardLook{SharedColors::underPageBackground(), SharedColors::withOpacity(color, 0.45), 12}, parent), value_(value) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(learnview::label(title, TextStyle::caption, QFont::DemiBold, SharedColors::secondaryText()));
    column->addWidget(learnview::label(value, TextStyle::title3, QFont::Bold));
}

} // namespace tavrin

#include "moc_CreativeInterpretationMetricCard.cpp"
