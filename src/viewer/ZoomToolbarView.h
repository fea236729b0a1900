#pragma once

#include <QWidget>

namespace tavrin {

class TavrinSlider;
class ZoomToolbarButton;

// The compact zoom control of the image toolbars: "1:1", the fit button and a zoom slider, all on
// one value from 0 (the image fitted) to 1 (one image pixel per point). It shows the value its
// owner sets and reports every change the user makes; it never clamps or rounds a value itself
// (the slider hands on values already on its 0.01 grid).
class ZoomToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sliderWidth = 180;

    explicit ZoomToolbarView(int controlHeight = 28, QWidget* parent = nullptr);

    // The owner's value; emits nothing.
    void setZoomValue(double value);
    double zoomValue() const { return value_; }

    // "1:1" is highlighted from 0.999 up, the fit button up to 0.001.
    static bool highlightsOneToOne(double value) { return value >= 0.999; }
    static bool highlightsFit(double value) { return value <= 0.001; }

    ZoomToolbarButton* oneToOneButton() const { return oneToOne_; }
    ZoomToolbarButton* fitButton() const { return fit_; }
    TavrinSlider* slider() const { return slider_; }

signals:
    // The user asked for this zoom value (a button reports its value again when pressed twice).
    void zoomValueChanged(double value);

private:
    double value_ = 0;
    ZoomToolbarButton* oneToOne_;
    ZoomToolbarButton* fit_;
    TavrinSlider* slider_;
};

} // namespace tavrin
