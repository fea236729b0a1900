/*
 * Paints a rounded fill, with a 1-pixel border only when the border colour is not fully
 * transparent.
 */
#include "learn/ui/LearnPanel.h"

#include <QPainter>

namespace tavrin {

LearnPanel::LearnPanel(QColor fill, QColor border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void LearnPanel::setColors(const QColor& fill, const QColor& border) {
    fill_ = fill;
    border_ = border;
    update();
}

void LearnPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel pen falls on whole pixels inside the widget.
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(border_.alpha() > 0 ? QPen(border_, 1) : Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(inner, radius_ - 0.5, radius_ - 0.5);
}

} // namespace tavrin

#include "moc_LearnPanel.cpp"
