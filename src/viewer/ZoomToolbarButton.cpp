#include "viewer/ZoomToolbarButton.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace tavrin {

ZoomToolbarButton::ZoomToolbarButton(const QString& text, std::optional<Icon> symbol, const QString& accessibilityLabel,
                                     QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setText(symbol ? QString() : text);
    setAccessibleName(accessibilityLabel);
    setFont(textFont(TextStyle::callout, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ZoomToolbarButton::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    update();
}

QSize ZoomToolbarButton::sizeHint() const {
    const int content =
        !symbol_ ? QFontMetrics(font()).horizontalAdvance(text()) : static_cast<int>(symbolSize);
    return QSize(content + 2 * horizontalPadding, buttonHeight);
}

void ZoomToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF ground = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(selected_ ? SharedColors::accent() : SharedColors::white(0.08), 1));
    painter.setBrush(selected_ ? SharedColors::accent() : SharedColors::white(0.06));
    painter.drawRoundedRect(ground, cornerRadius - 0.5, cornerRadius - 0.5);

    const QColor foreground = selected_ ? QColor(Qt::white) : SharedColors::secondaryText();
    if (!symbol_) {
        painter.setPen(foreground);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    const QPixmap symbol = Icons::pixmap(*symbol_, symbolSize, foreground, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0), symbol);
}

} // namespace tavrin

#include "moc_ZoomToolbarButton.cpp"
