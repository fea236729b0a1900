/*
 * Overlays a snapshot of the previous render on its parent and fades it from fully opaque to
 * invisible over durationMs, repainting on each animation step. When the animation finishes, or
 * when start gets a null picture, stop drops the snapshot and hides the overlay.
 */
#include "develop/ui/DevelopImageFade.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tavrin {

DevelopImageFade::DevelopImageFade(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    animation_->setDuration(durationMs);
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(animation_, &QVariantAnimation::finished, this, &DevelopImageFade::stop);
    hide();
}

void DevelopImageFade::start(const QPixmap& previous) {
    animation_->stop();
    previous_ = previous;
    // A null pixmap has nothing to fade, so the overlay is hidden instead of animating an empty
    // picture.
    if (previous_.isNull()) {
        stop();
        return;
    }
    if (parentWidget() != nullptr) {
        // The overlay is resized to the parent on every start, so a canvas resized since the last
        // fade is still fully covered.
        setGeometry(parentWidget()->rect());
    }
    raise();
    show();
    animation_->start();
}

void DevelopImageFade::stop() {
    animation_->stop();
    previous_ = QPixmap();
    hide();
}

bool DevelopImageFade::isFading() const { return animation_->state() == QAbstractAnimation::Running; }

// The animation runs from 1.0 to 0.0 along the ease-in-out curve. Outside a running fade this
// reports 0.
double DevelopImageFade::previousOpacity() const { return isFading() ? animation_->currentValue().toDouble() : 0.0; }

void DevelopImageFade::paintEvent(QPaintEvent*) {
    if (previous_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(previousOpacity());
    painter.drawPixmap(0, 0, previous_);
}

} // namespace tavrin

#include "moc_DevelopImageFade.cpp"
