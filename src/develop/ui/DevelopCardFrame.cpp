/*
 * Gives each group of the adjustments panel its card look and a padded vertical stack that
 * subclasses fill through stack().
 */
#include "develop/ui/DevelopCardFrame.h"

#include "widgets/SharedColors.h"

#include <QVBoxLayout>

namespace tavrin {

DevelopCardFrame::DevelopCardFrame(QWidget* parent)
    : Card(CardLook{SharedColors::white(0.03), SharedColors::white(0.06), 12}, parent), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(10, 10, 10, 10);
    stack_->setSpacing(8);
}

} // namespace tavrin

#include "moc_DevelopCardFrame.cpp"
