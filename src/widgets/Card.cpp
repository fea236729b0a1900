/*
 * Paints rounded cards. Card::paint fills a rounded path with either a colour or a diagonal
 * gradient, then lets the caller draw content clipped to that path, and strokes the outline last,
 * so content never covers the border. A Card widget simply calls paint with its stored look; other
 * code can call it with any bounds.
 */
#include "widgets/Card.h"

#include "widgets/SharedColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrin {

CardLook CardLook::standard(qreal radius) { return {SharedColors::controlBackground(), SharedColors::white(0.06), radius}; }

Card::Card(const CardLook& look, QWidget* parent) : QWidget(parent), look_(look) {}

void Card::paint(QPainter& painter, const QRectF& bounds, const CardLook& look,
                 const std::function<void(QPainter&)>& content) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the card's edge.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    // Clamped at 0 so the radius cannot go negative. For example, a radius of 16 becomes 15.5 on
    // the inset rect.
    const qreal radius = std::max<qreal>(0, look.radius - 0.5);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    // An invalid fillEnd (the default) means a flat fill.
    if (look.fillEnd.isValid()) {
        QLinearGradient gradient(inner.topLeft(), inner.bottomRight());
        gradient.setColorAt(0, look.fill);
        gradient.setColorAt(1, look.fillEnd);
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, look.fill);
    }
    if (content) {
        painter.save();
        painter.setClipPath(path);
        content(painter);
        painter.restore();
    }
    // A fully transparent border, which is the default, draws no outline at all.
    if (look.border.alpha() > 0) {
        painter.setPen(QPen(look.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), look_);
}

} // namespace tavrin

#include "moc_Card.cpp"
