#include "develop/ui/DevelopCardFrame.h"

#include "widgets/SharedColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavrin {

DevelopCardFrame::DevelopCardFrame(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(10, 10, 10, 10);
    stack_->setSpacing(8);
}

QPainterPath DevelopCardFrame::paintRoundedBackground(QPainter& painter, const QRectF& bounds, double radius,
                                                     const QBrush& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    return path;
}

QBrush DevelopCardFrame::diagonalGradient(const QRectF& bounds, const QColor& from, const QColor& to) {
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return QBrush(gradient);
}

void DevelopCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPainterPath path = paintRoundedBackground(painter, QRectF(rect()), 12, SharedColors::white(0.03));
    painter.setPen(QPen(SharedColors::white(0.06), 1));
    painter.drawPath(path);
}

} // namespace tavrin

#include "moc_DevelopCardFrame.cpp"
