/*
 * Draws a one-line label on a capsule: first an optional square symbol as tall as a line of the
 * font, then a 5-pixel gap, then the text, all inside the style's padding. sizeHint adds up the
 * same pieces that paintEvent draws, and the size policy is fixed, so the widget gets exactly the
 * room its painting needs. That is why setText calls updateGeometry as well as update.
 * paintCapsule is static so that other widgets can draw the same shape.
 */
#include "widgets/CapsuleLabel.h"

#include "widgets/Icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {
constexpr int kSymbolSpacing = 5;
} // namespace

CapsuleLabel::CapsuleLabel(const QString& text, std::optional<Icon> symbol, Style style, QWidget* parent)
    : QWidget(parent), text_(text), symbol_(symbol), style_(std::move(style)) {
    setFont(style_.font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void CapsuleLabel::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void CapsuleLabel::setColors(const QColor& textColor, const QColor& fillColor) {
    style_.textColor = textColor;
    style_.fillColor = fillColor;
    update();
}

// Returns 0 when there is no symbol. Both sizeHint and paintEvent test for 0 to leave out the
// symbol and its gap.
int CapsuleLabel::symbolSize() const { return !symbol_ ? 0 : QFontMetrics(style_.font).height(); }

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics metrics(style_.font);
    int width = metrics.horizontalAdvance(text_);
    if (const int symbol = symbolSize(); symbol > 0) {
        width += symbol + kSymbolSpacing;
    }
    // For example, text 60 wide, a 16-pixel font line, a symbol, and padding of 8 horizontally and
    // 4 vertically: the width is 60+16+5+16 = 97 and the height is 16+8 = 24.
    return {width + style_.padding.left() + style_.padding.right(),
            metrics.height() + style_.padding.top() + style_.padding.bottom()};
}

void CapsuleLabel::paintCapsule(QPainter& painter, const QRectF& bounds, const QColor& fill,
                                const std::optional<QColor>& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Using half the height as the radius makes the short ends semicircles; bounds 24 tall give a
    // radius of 12.
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, fill);
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path. Insetting the rect by half a pixel and shrinking
        // the radius by the same amount keeps the whole stroke inside the fill's edge.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    painter.restore();
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, QRectF(rect()), style_.fillColor);

    const QRect inner = rect().marginsRemoved(style_.padding);
    int x = inner.left();
    if (const int symbol = symbolSize(); symbol > 0) {
        const QPixmap pixmap = Icons::pixmap(*symbol_, symbol, style_.textColor, devicePixelRatioF());
        // The symbol is centred vertically in the padded area and drawn in the style's text
        // colour.
        painter.drawPixmap(QPointF(x, inner.top() + (inner.height() - symbol) / 2.0), pixmap);
        x += symbol + kSymbolSpacing;
    }
    painter.setFont(style_.font);
    painter.setPen(style_.textColor);
    // The text box runs from just after the symbol to the inner right edge. QRect::right() is
    // inclusive, hence the +1.
    painter.drawText(QRect(x, inner.top(), inner.right() - x + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
}

} // namespace tavrin

#include "moc_CapsuleLabel.cpp"
