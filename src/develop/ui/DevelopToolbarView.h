#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;

namespace tavrin {

class DevelopStore;
class WrappingLabel;
class ZoomToolbarView;

// The strip above the develop canvas: the shared zoom control, writing the develop zoom ratio
// (0 fits the image, 1 shows it at 1:1), disabled while a crop is edited, and the reason the
// latest save failed, while there is one, over as many lines as it takes (its end says why:
// "No space left on device.").
class DevelopToolbarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int controlHeight = 28;

    explicit DevelopToolbarView(DevelopStore& store, QWidget* parent = nullptr);

    ZoomToolbarView& zoomControl() { return *zoom_; }
    WrappingLabel& saveFailureLabel() { return *saveFailure_; }

private:
    void refresh();

    DevelopStore& store_;
    ZoomToolbarView* zoom_;
    QGraphicsOpacityEffect* dimming_;
    WrappingLabel* saveFailure_;
};

} // namespace tavrin
