#pragma once

#include "widgets/Card.h"

namespace tavrin {

// One count of the pairing overview: a colour swatch, the title and the value.
class CreativePairingStatPill : public Card {
    Q_OBJECT
public:
    CreativePairingStatPill(const QString& title, int value, const QColor& color, QWidget* parent = nullptr);

    QString title() const { return title_; }
    int value() const { return value_; }

private:
    QString title_;
    int value_;
};

} // namespace tavrin
