#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace tavrin {

// A value slider: a thin track with an accent fill and a round knob, 24 high, as wide as it is
// given. A drag may start anywhere on the slider (a plain click writes the value under the
// pointer). Every drag change and the drag's end emit valueEdited with the value under the
// pointer, rounded to a multiple of step (counted from zero, halves away from zero) when
// step > 0 and clamped to the range. setValue from code never emits.
//
// During a drag the knob follows the pointer even when the host lags behind or refuses the
// value; otherwise it follows value(). A value outside the range is drawn at the nearer end
// and is not rewritten until the user drags.
class TavrinSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr double sliderHeight = 24;
    static constexpr double knobDiameter = 14;
    static constexpr double trackHeight = 4;
    static constexpr double trackInset = knobDiameter / 2;

    explicit TavrinSlider(QWidget* parent = nullptr);
    TavrinSlider(double lower, double upper, double step, QWidget* parent = nullptr);

    double value() const { return value_; }
    // The host's value; emits nothing. A change ends a finished drag's pending value.
    void setValue(double value);

    double lower() const { return lower_; }
    double upper() const { return upper_; }
    void setRange(double lower, double upper);
    double step() const { return step_; }
    void setStep(double step); // 0 or less: continuous

    // Called on a double click on the knob (none: a double click is an ordinary click).
    void setOnKnobDoubleClick(std::function<void()> action);

    std::optional<double> pendingValue() const { return pendingValue_; }
    bool isDragging() const { return isDragging_; }

    // max(width − 14, 1).
    static double trackWidth(double width);
    // The value a pointer at x (slider coordinates) maps to.
    static double valueAt(double x, double width, double lower, double upper, double step);
    double valueAt(double x) const;
    // The value drawn: the pending value when set, else value(), clamped to the range.
    double shownValue() const;
    // How far right of its start the knob is drawn.
    double knobOffset() const;
    // The knob's square, in slider coordinates.
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved the slider to `value`.
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dragChanged(double x);
    void dragEnded(double x);

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    double step_ = 0;
    std::function<void()> onKnobDoubleClick_;
    std::optional<double> pendingValue_;
    bool isDragging_ = false;
    bool pressActive_ = false;
    bool pressStartedOnKnob_ = false;
};

} // namespace tavrin
