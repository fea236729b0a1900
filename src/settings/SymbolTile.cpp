/*
 * Paints a rounded tile filled with the tint at 12 % opacity and draws the symbol's pixmap centred
 * on it. The setters store the new symbol or colours and call update(), so the change shows on the
 * next paint.
 */
#include "settings/SymbolTile.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

SymbolTile::SymbolTile(Icon symbol, int side, qreal cornerRadius, int symbolSize, QWidget* parent)
    : QWidget(parent), symbol_(symbol), side_(side), cornerRadius_(cornerRadius), symbolSize_(symbolSize) {
    // The size is fixed, so the painted bounds always equal side_ by side_.
    setFixedSize(side_, side_);
    setTint(SharedColors::accent());
}

void SymbolTile::setSymbol(Icon symbol) {
    symbol_ = symbol;
    update();
}

void SymbolTile::setTint(const QColor& color) {
    symbolColor_ = color;
    fillColor_ = SharedColors::withOpacity(color, 0.12);
    update();
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, side_, side_);
    QPainterPath shape;
    // The radius is clamped to half the side. For example, side 34 with radius 17 or 40 gives a
    // circle.
    const qreal radius = std::min(cornerRadius_, side_ / 2.0);
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, fillColor_);
    const QPixmap symbol = Icons::pixmap(symbol_, symbolSize_, symbolColor_, devicePixelRatioF());
    // A null pixmap leaves only the filled shape.
    if (!symbol.isNull()) {
        const QPointF origin((side_ - symbolSize_) / 2.0, (side_ - symbolSize_) / 2.0);
        painter.drawPixmap(origin, symbol);
    }
}

} // namespace tavrin

#include "moc_SymbolTile.cpp"
