#include "widgets/TavrinSlider.h"

#include "widgets/SharedColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Never std::clamp: a range given upside down must not be undefined behaviour.
double clampTo(double value, double lower, double upper) { return std::min(std::max(value, lower), upper); }

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    if (rect.width() <= 0) {
        return;
    }
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

TavrinSlider::TavrinSlider(QWidget* parent) : TavrinSlider(0, 1, 0, parent) {}

TavrinSlider::TavrinSlider(double lower, double upper, double step, QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), step_(step) {
    value_ = lower;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The slider is worked with the pointer only; keyboard focus stays with the screen's keys.
    setFocusPolicy(Qt::NoFocus);
}

void TavrinSlider::setValue(double value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    if (!isDragging_) {
        pendingValue_.reset();
    }
    update();
}

void TavrinSlider::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void TavrinSlider::setStep(double step) { step_ = step; }

void TavrinSlider::setOnKnobDoubleClick(std::function<void()> action) { onKnobDoubleClick_ = std::move(action); }

double TavrinSlider::trackWidth(double width) { return std::max(width - knobDiameter, 1.0); }

double TavrinSlider::valueAt(double x, double width, double lower, double upper, double step) {
    const double fraction = clampTo((x - trackInset) / trackWidth(width), 0.0, 1.0);
    double v = lower + (upper - lower) * fraction;
    if (step > 0) {
        // A multiple of the step counted from zero; std::round takes halves away from zero.
        v = step * std::round(v / step);
    }
    return clampTo(v, lower, upper);
}

double TavrinSlider::valueAt(double x) const { return valueAt(x, width(), lower_, upper_, step_); }

double TavrinSlider::shownValue() const { return clampTo(pendingValue_.value_or(value_), lower_, upper_); }

double TavrinSlider::knobOffset() const {
    const double fraction = (shownValue() - lower_) / std::max(upper_ - lower_, 0.000001);
    if (!std::isfinite(fraction)) {
        return 0;
    }
    return trackWidth(width()) * fraction;
}

QRectF TavrinSlider::knobRect() const {
    return QRectF(knobOffset(), (height() - knobDiameter) / 2, knobDiameter, knobDiameter);
}

QSize TavrinSlider::sizeHint() const { return QSize(160, static_cast<int>(sliderHeight)); }

QSize TavrinSlider::minimumSizeHint() const { return QSize(static_cast<int>(knobDiameter * 2), static_cast<int>(sliderHeight)); }

void TavrinSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double centreY = height() / 2.0;
    const double offset = knobOffset();
    const double trackTop = centreY - trackHeight / 2;

    fillCapsule(painter, QRectF(trackInset, trackTop, w - 2 * trackInset, trackHeight), SharedColors::white(0.1));
    fillCapsule(painter, QRectF(trackInset, trackTop, trackInset + offset, trackHeight), SharedColors::accent());

    const QRectF knob = knobRect();
    painter.setBrush(SharedColors::controlBackground());
    painter.setPen(QPen(SharedColors::accent(), 2));
    painter.drawEllipse(knob.adjusted(1, 1, -1, -1));
}

void TavrinSlider::dragChanged(double x) {
    const double v = valueAt(x);
    isDragging_ = true;
    pendingValue_ = v;
    update();
    value_ = v;
    emit valueEdited(v);
}

void TavrinSlider::dragEnded(double x) {
    const double v = valueAt(x);
    value_ = v;
    update();
    emit valueEdited(v);
    // finishDrag: the pending value ends only when the host kept what was written; when it
    // changed or refused it, the knob stays put until the host's value next changes.
    isDragging_ = false;
    if (pendingValue_ && *pendingValue_ == value_) {
        pendingValue_.reset();
    }
    update();
}

void TavrinSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressActive_ = true;
    pressStartedOnKnob_ = knobRect().contains(event->position());
    dragChanged(event->position().x());
}

void TavrinSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressActive_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragChanged(event->position().x());
}

void TavrinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressActive_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressActive_ = false;
    dragEnded(event->position().x());
}

void TavrinSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    // Both clicks must land on the knob: a first click elsewhere has just moved the knob under
    // the pointer, and that is no double click on the knob.
    if (event->button() == Qt::LeftButton && onKnobDoubleClick_ && pressStartedOnKnob_ && knobRect().contains(event->position())) {
        // The second click of a double click on the knob is not a drag.
        pressActive_ = false;
        auto action = onKnobDoubleClick_;
        action();
        return;
    }
    mousePressEvent(event);
}

void TavrinSlider::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pendingValue_.reset();
    isDragging_ = false;
    pressActive_ = false;
    pressStartedOnKnob_ = false;
}

} // namespace tavrin

#include "moc_TavrinSlider.cpp"
