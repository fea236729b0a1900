#pragma once

#include "widgets/Icon.h"

#include <QString>
#include <optional>

class QPushButton;
class QWidget;

namespace tavrin {

enum class ButtonStyle {
    bordered,          // the ordinary push button
    borderedProminent, // filled with the accent colour, white title: the one action of its card
};

// A push button of a pane that sits beside a screen keeping the keys (the Review sidebar and
// inspector). It never takes the keyboard focus, so a click on it leaves the keys where they
// are and nothing has to take them back while the button is still held down. It draws a focus
// ring only while it has the keyboard focus (which only code can give it).
QPushButton* makePaneButton(const QString& title, ButtonStyle style, std::optional<Icon> symbol = std::nullopt,
                            QWidget* parent = nullptr);

// Any other control of such a pane that is not a text field (a toggle, a borderless button):
// it never takes the keyboard focus either.
void keepOutOfFocus(QWidget* control);

} // namespace tavrin
