#pragma once

#include <QWidget>

namespace tavrin {

class DevelopStore;
class TavrinSlider;

// The strip above the develop canvas: the zoom control, writing the develop zoom ratio (0 fits the
// image, 1 shows it at 1:1), disabled while a crop is edited.
class DevelopToolbarView final : public QWidget {
    Q_OBJECT
public:
    explicit DevelopToolbarView(DevelopStore& store, QWidget* parent = nullptr);

    QWidget& zoomControl() { return *zoomControl_; }

private:
    // The zoom control; a plain ratio slider until the shared zoom toolbar is available here.
    QWidget* makeZoomControl();
    void refresh();

    DevelopStore& store_;
    TavrinSlider* slider_ = nullptr;
    QWidget* zoomControl_;
};

} // namespace tavrin
