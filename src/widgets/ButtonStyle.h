#pragma once

#include "widgets/Icon.h"

#include <QString>
#include <optional>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace tavrin {

enum class ButtonStyle {
    bordered,          // the ordinary push button
    borderedProminent, // filled with the accent colour, white title: the one action of its card
};

// A push button of a pane that sits beside a screen keeping the keys (the Review sidebar and
// inspector). A click never gives it the keyboard focus, so it leaves the keys where they are and
// nothing has to take them back while the button is still held down; Tab reaches it (see
// takeFocusByTabOnly).
QPushButton* makePaneButton(const QString& title, ButtonStyle style, std::optional<Icon> symbol = std::nullopt,
                            QWidget* parent = nullptr);

// Any button of such a pane (a toggle, a borderless button, a disclosure header, a chip's remove
// button): Tab and Shift+Tab reach it, a click never gives it the focus. While it has the focus it
// is drawn with a ring in a light tint of the accent colour, and Space, Return and Enter act on
// it.
void takeFocusByTabOnly(QAbstractButton* button);

} // namespace tavrin
