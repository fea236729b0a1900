#pragma once

#include "widgets/Card.h"

class QVBoxLayout;

namespace tavrin {

// The card every group of the adjustments panel sits on: a vertical stack with spacing 8, padded
// by 10, on a faint white fill with a faint outline.
class DevelopCardFrame : public Card {
    Q_OBJECT
public:
    explicit DevelopCardFrame(QWidget* parent = nullptr);

    QVBoxLayout* stack() { return stack_; }

private:
    QVBoxLayout* stack_;
};

} // namespace tavrin
