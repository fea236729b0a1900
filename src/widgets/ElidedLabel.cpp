/*
 * Paints one line of text, shortened in the middle to the widget's current width. sizeHint asks
 * for the full text width. The minimum of 40 pixels lets layouts squeeze the label, at which point
 * shownText drops characters from the middle.
 */
#include "widgets/ElidedLabel.h"

#include <QPainter>

namespace tavrin {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {40, fontMetrics().height()}; }

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted in the palette's window-text colour, so the text follows whatever colour the
    // parent's palette gives.
    painter.setPen(palette().color(QPalette::WindowText));
    // Drawn as plain text: a name from a file is never markup.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace tavrin

#include "moc_ElidedLabel.cpp"
