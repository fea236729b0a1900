#include "viewer/ZoomWheelCatcher.h"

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

bool ZoomWheelCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        if (const std::optional<double> delta = zoomDelta(*static_cast<QWheelEvent*>(event))) {
            const WheelZoom callback = onWheelZoom_; // the callback may replace this one
            if (callback) {
                callback(*delta);
            }
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin

#include "moc_ZoomWheelCatcher.cpp"
