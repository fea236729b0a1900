#include "viewer/ZoomWheelCatcher.h"

#include <QCoreApplication>
#include <QWheelEvent>

namespace tavrin {

ZoomWheelCatcher::ZoomWheelCatcher(WheelZoom onWheelZoom, QObject* parent)
    : QObject(parent), onWheelZoom_(std::move(onWheelZoom)) {}

std::optional<double> ZoomWheelCatcher::zoomDelta(const QWheelEvent& event) {
    if (!event.modifiers().testFlag(Qt::AltModifier)) {
        return std::nullopt;
    }
    const QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) : QPointF(event.pixelDelta());
    return delta.y() != 0 ? delta.y() : delta.x();
}

void ZoomWheelCatcher::forgetMenuBarAlt() {
    // An Alt held for a wheel zoom is not the menu bar's key: a menu bar that saw Alt go down
    // would take the keyboard when it comes up, and the next arrows and Escape would go to it.
    // It forgets that Alt at any activation change that passes the application's event
    // filters, so one is sent here (this object ignores it).
    QEvent forget(QEvent::ActivationChange);
    QCoreApplication::sendEvent(this, &forget);
}

bool ZoomWheelCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        if (const std::optional<double> delta = zoomDelta(*static_cast<QWheelEvent*>(event))) {
            const WheelZoom callback = onWheelZoom_; // the callback may replace this one
            if (callback) {
                callback(*delta);
            }
            forgetMenuBarAlt();
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin

#include "moc_ZoomWheelCatcher.cpp"
