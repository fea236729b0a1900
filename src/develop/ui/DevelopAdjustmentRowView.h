#pragma once

#include "core/DevelopAdjustments.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tavrin {

class DevelopStore;
class TavrinSlider;

// One slider row of the adjustments panel: reset button, short label, value text and slider.
// A tap anywhere on the row selects its field; the slider edits it; a knob double click or the
// reset button returns it to its default. Values set from the store never come back as edits.
class DevelopAdjustmentRowView final : public QWidget {
    Q_OBJECT
public:
    DevelopAdjustmentRowView(DevelopStore& store, DevelopAdjustmentField field, QWidget* parent = nullptr);
    ~DevelopAdjustmentRowView() override;

    DevelopAdjustmentField field() const { return field_; }
    TavrinSlider& slider() { return *slider_; }
    QToolButton& resetButton() { return *reset_; }
    QString displayedValueText() const;

    static QString shortLabel(DevelopAdjustmentField field);
    static QString valueText(DevelopAdjustmentField field, double value);
    static bool isAtDefault(DevelopAdjustmentField field, double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Tells the store while the slider is held down, so the canvas follows the drag.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void resetToDefault();

    DevelopStore& store_;
    DevelopAdjustmentField field_;
    QToolButton* reset_;
    QLabel* value_;
    TavrinSlider* slider_;
    bool isHoldingSlider_ = false;
};

} // namespace tavrin
