#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tavrin {

// One button of the working-mode switch: its title in the subheadline font, semibold; white on a
// capsule of its mode's colour while selected, secondary text without a background otherwise.
// Selection is shown through the checked state (set by the switch from the bound mode), so that
// accessibility reports it.
class ModeSwitchButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinimumLabelWidth = 74;
    static constexpr int kVerticalPadding = 5;
    static constexpr int kHorizontalPadding = 12;

    ModeSwitchButton(const QString& title, QColor selectedColor, QWidget* parent = nullptr);

    QColor selectedColor() const { return selectedColor_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press never unchecks the button: the switch sets the checked state from the mode.
    void nextCheckState() override {}

private:
    QColor selectedColor_;
};

} // namespace tavrin
