#include "app/ModeSwitchButton.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

ModeSwitchButton::ModeSwitchButton(const QString& title, QColor selectedColor, QWidget* parent)
    : QAbstractButton(parent), selectedColor_(std::move(selectedColor)) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ModeSwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int labelWidth = std::max(kMinimumLabelWidth, metrics.horizontalAdvance(text()));
    return {labelWidth + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

QSize ModeSwitchButton::minimumSizeHint() const { return sizeHint(); }

void ModeSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    if (isChecked()) {
        QPainterPath capsule;
        const double radius = bounds.height() / 2.0;
        capsule.addRoundedRect(bounds, radius, radius);
        painter.fillPath(capsule, selectedColor_);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(SharedColors::secondaryText());
    }
    painter.setFont(font());
    painter.drawText(bounds, Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(SharedColors::withOpacity(SharedColors::accent(), 0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        const double radius = bounds.height() / 2.0;
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

} // namespace tavrin

#include "moc_ModeSwitchButton.cpp"
