/*
 * Paints a rounded panel: the fill first, then a faint outline over it.
 */
#include "settings/RoundedPanel.h"

#include "widgets/SharedColors.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

RoundedPanel::RoundedPanel(qreal cornerRadius, QWidget* parent) : QWidget(parent), cornerRadius_(cornerRadius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QPainterPath fill;
    fill.addRoundedRect(outer, cornerRadius_, cornerRadius_);
    painter.fillPath(fill, SharedColors::controlBackground());
    painter.setPen(QPen(SharedColors::white(0.06), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half a pixel so its 1-pixel stroke lies inside the fill, and its
    // radius shrinks by the same half pixel to follow the fill's curve.
    painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_ - 0.5, cornerRadius_ - 0.5);
}

} // namespace tavrin

#include "moc_RoundedPanel.cpp"
