/*
 * Paints one line of text, shortened in the middle with an ellipsis to fit the current width, at a
 * fixed height of one text line.
 */
#include "learn/ui/LearnElidedLabel.h"

#include <QPainter>

namespace tavrin {

LearnElidedLabel::LearnElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LearnElidedLabel::sizeHint() const {
    // Prefers the full text width, while minimumSizeHint lets layouts shrink the label to 40 px.
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize LearnElidedLabel::minimumSizeHint() const { return {40, fontMetrics().height()}; }

void LearnElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Eliding runs on every paint with the current width, so resizing alone re-shortens the text.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
}

} // namespace tavrin

#include "moc_LearnElidedLabel.cpp"
