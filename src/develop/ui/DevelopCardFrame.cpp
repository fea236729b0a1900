#include "develop/ui/DevelopCardFrame.h"

#include "widgets/SharedColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavrin {

DevelopCardFrame::DevelopCardFrame(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(10, 10, 10, 10);
    stack_->setSpacing(8);
}

void DevelopCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, SharedColors::white(0.03));
    painter.setPen(QPen(SharedColors::white(0.06), 1));
    painter.drawPath(path);
}

} // namespace tavrin
