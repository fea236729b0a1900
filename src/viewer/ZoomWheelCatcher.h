#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QWheelEvent;

namespace tavrin {

// Turns Alt+wheel over a widget into zoom steps: installed as an event filter on the zoom view's
// viewport, it hands the signed delta of each Alt+wheel event to its callback and consumes the
// event, so the view does not pan. Other wheel events pass on unchanged. It computes no zoom.
// An Alt used for a wheel zoom never opens the menu bar's keyboard mode when it is released.
class ZoomWheelCatcher : public QObject {
    Q_OBJECT
public:
    using WheelZoom = std::function<void(double delta)>;

    explicit ZoomWheelCatcher(WheelZoom onWheelZoom = {}, QObject* parent = nullptr);

    void setOnWheelZoom(WheelZoom onWheelZoom) { onWheelZoom_ = std::move(onWheelZoom); }

    // The delta of an Alt+wheel event, as the device gives it (pixels from a touchpad, else the
    // wheel's angle): the vertical one, or the horizontal one when the vertical is exactly 0
    // (X11 delivers Alt+wheel as horizontal scrolling). None without Alt.
    static std::optional<double> zoomDelta(const QWheelEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetMenuBarAlt();

    WheelZoom onWheelZoom_;
};

} // namespace tavrin
