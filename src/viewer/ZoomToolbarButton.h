#pragma once

#include "widgets/Icon.h"

#include <QAbstractButton>
#include <optional>

namespace tavrin {

// A small button of the zoom toolbar: a label text or a symbol in semibold callout, 10 points of
// padding beside and 4 above and below, 28 high, on a rounded ground (radius 7) that is the
// accent colour when selected and faint white otherwise. Selection only changes the look; the
// button is never disabled.
class ZoomToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 28;
    static constexpr double cornerRadius = 7;
    static constexpr int horizontalPadding = 10;
    static constexpr int symbolSize = 13;

    // A button showing `text`, or the symbol when there is one.
    ZoomToolbarButton(const QString& text, std::optional<Icon> symbol, const QString& accessibilityLabel,
                      QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    std::optional<Icon> symbol() const { return symbol_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Icon> symbol_;
    bool selected_ = false;
};

} // namespace tavrin
