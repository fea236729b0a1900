#pragma once

#include "widgets/Icon.h"

#include <QString>

class QPushButton;
class QWidget;

namespace tavrin {

enum class SettingsButtonRole {
    bordered,    // the ordinary push button
    prominent,   // filled with the accent colour, white text: the one action of a form
    destructive, // red text and symbol: sign-out, reset
};

// A push button of the settings window with a symbol before its title. An empty title makes an
// icon-only button; give it a tooltip naming its action.
QPushButton* makeSettingsButton(const QString& title, Icon symbol, SettingsButtonRole role,
                                QWidget* parent = nullptr);

} // namespace tavrin
