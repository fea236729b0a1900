/*
 * Draws a row of equally wide text segments, one of them selected, and lets the user pick one by
 * clicking or with the left and right arrow keys. choose() is the user's path and emits
 * indexEdited; setCurrentIndex changes the selection without emitting. segmentWidth() supplies the
 * geometry shared by sizeHint, hit testing and painting.
 */
#include "settings/SegmentedPicker.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {
constexpr int kHeight = 24;
constexpr int kTextPadding = 14;
constexpr qreal kRadius = 6;
constexpr qreal kInset = 2;
} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    setFont(textFont(TextStyle::callout));
    // Focus comes by tabbing; a click selects a segment without taking focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedPicker::setCurrentIndex(int index) {
    // Out-of-range indices and the current one are ignored, leaving the selection as it is.
    if (index < 0 || index >= titles_.size() || index == currentIndex_) {
        return;
    }
    currentIndex_ = index;
    update();
}

int SegmentedPicker::segmentWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& title : titles_) {
        widest = std::max(widest, metrics.horizontalAdvance(title));
    }
    // Every segment takes the widest title plus 14 on each side: titles 40 and 60 wide give two
    // segments 88 wide.
    return widest + 2 * kTextPadding;
}

QSize SegmentedPicker::sizeHint() const { return {segmentWidth() * static_cast<int>(titles_.size()), kHeight}; }

QRect SegmentedPicker::segmentRect(int index) const {
    const int width = segmentWidth();
    // Segments sit side by side from x = 0, so with 88-wide segments index 2 starts at 176.
    return {index * width, 0, width, height()};
}

void SegmentedPicker::choose(int index) {
    // Arrow keys at either end ask for −1 or the segment count; both are rejected here, so the
    // selection stops at the ends without wrapping.
    if (index < 0 || index >= titles_.size() || index == currentIndex_) {
        return;
    }
    currentIndex_ = index;
    update();
    emit indexEdited(index);
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    for (int i = 0; i < titles_.size(); ++i) {
        // A click beyond the last segment matches no rectangle and is ignored.
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: choose(currentIndex_ - 1); break;
    case Qt::Key_Right: choose(currentIndex_ + 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // The frame spans only the segments, not any extra widget width.
    const QRectF bounds = QRectF(0, 0, segmentWidth() * titles_.size(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(bounds, kRadius, kRadius);
    painter.fillPath(frame, SharedColors::white(0.07));
    painter.setPen(QPen(SharedColors::white(0.1), 1));
    painter.drawPath(frame);

    for (int i = 0; i < titles_.size(); ++i) {
        const QRect segment = segmentRect(i);
        // The selected segment gets a chip inset by 2; an unselected segment gets a divider at its
        // left edge only when it is not first and its left neighbour is not selected.
        if (i == currentIndex_) {
            const QRectF chip = QRectF(segment).adjusted(kInset, kInset, -kInset, -kInset);
            QPainterPath selected;
            selected.addRoundedRect(chip, kRadius - 1, kRadius - 1);
            painter.fillPath(selected, SharedColors::white(enabled ? 0.24 : 0.12));
        } else if (i > 0 && i - 1 != currentIndex_) {
            // A thin divider between two unselected segments.
            painter.setPen(QPen(SharedColors::white(0.12), 1));
            painter.drawLine(QPointF(segment.left() + 0.5, 6), QPointF(segment.left() + 0.5, height() - 6));
        }
        // Disabled text takes the palette's disabled colour, just as the chip dims to half its
        // opacity.
        painter.setPen(enabled ? SharedColors::primaryText() : palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(segment, Qt::AlignCenter, titles_.at(i));
    }
    // The focus ring is drawn last, over the segments, half a pixel further inside the frame.
    if (hasFocus()) {
        painter.setPen(QPen(SharedColors::withOpacity(SharedColors::accent(), 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
}

} // namespace tavrin

#include "moc_SegmentedPicker.cpp"
