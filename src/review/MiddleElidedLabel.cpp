/*
 * Keeps the full text apart from what QLabel shows and re-elides it to the current contents width
 * whenever the text, the size or the font changes, so the shown text never outgrows the label.
 */
#include "review/MiddleElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace tavrin {

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The ignored horizontal policy lets a layout shrink the label below its text's width; elide
    // then fits the text to whatever width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    fullText_ = text;
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    // At least one ellipsis wide, so even the narrowest label still shows that text was cut.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height());
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void MiddleElidedLabel::elide() {
    // qMax keeps a negative contents width from reaching elidedText; setText only runs when the
    // result differs, sparing needless updates.
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, qMax(0, contentsRect().width()));
    if (shown != text()) {
        setText(shown);
    }
}

} // namespace tavrin

#include "moc_MiddleElidedLabel.cpp"
