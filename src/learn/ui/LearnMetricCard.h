#pragma once

#include "widgets/Card.h"
#include "widgets/Icon.h"

class QLabel;

namespace tavrin {

// One count of the library: a tinted symbol tile, the value and the title.
class LearnMetricCard : public Card {
    Q_OBJECT
public:
    LearnMetricCard(const QString& title, Icon symbol, const QColor& tint, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QString title() const;

private:
    QLabel* valueLabel_;
    QLabel* titleLabel_;
};

} // namespace tavrin
