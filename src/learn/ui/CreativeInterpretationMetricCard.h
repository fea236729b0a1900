#pragma once

#include "widgets/Card.h"

namespace tavrin {

// A headline number of a result ("Score", "Confidence"), outlined in its score colour.
class CreativeInterpretationMetricCard : public Card {
    Q_OBJECT
public:
    CreativeInterpretationMetricCard(const QString& title, const QString& value, const QColor& color,
                                     QWidget* parent = nullptr);
    QString value() const { return value_; }

private:
    QString value_;
};

} // namespace tavrin
