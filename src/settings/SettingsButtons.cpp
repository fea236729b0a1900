/*
 * Builds one push button for the settings window and styles it by role. Bordered buttons get the
 * plain symbol. Prominent buttons get a style sheet that fills them with the accent colour and a
 * symbol tinted white. Destructive buttons get red text and a red-tinted symbol. The button text
 * is the title passed through escapeMnemonics, while the symbol is applied with the unescaped
 * title.
 */
#include "settings/SettingsButtons.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QPushButton>

namespace tavrin {

QPushButton* makeSettingsButton(const QString& title, Icon symbol, SettingsButtonRole role,
                                QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(title), parent);
    // Fixed in both directions, so a layout keeps the button at its size hint instead of
    // stretching it along a row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    switch (role) {
    case SettingsButtonRole::bordered: Icons::applyTo(button, symbol, title); break;
    case SettingsButtonRole::prominent:
        // Fusion lightens a coloured button's face; the accent must stay the accent.
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                             " border-radius: 5px; padding: 4px 12px; }"
                                             " QPushButton:pressed { background-color: %2; }")
                                  .arg(SharedColors::accent().name(), SharedColors::accent().darker(120).name()));
        Icons::applyTo(button, Icons::tinted(symbol, Qt::white), title);
        break;
    case SettingsButtonRole::destructive:
        // Only the destructive role changes the foreground colour; the prominent role's white text
        // comes from the style sheet.
        SharedColors::setForeground(button, SharedColors::red());
        Icons::applyTo(button, Icons::tinted(symbol, SharedColors::red()), title);
        break;
    }
    return button;
}

} // namespace tavrin
