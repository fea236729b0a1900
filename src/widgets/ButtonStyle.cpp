#include "widgets/ButtonStyle.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QPushButton>

namespace tavrin {

namespace {

QString prominentStyleSheet() {
    const QColor accent = SharedColors::accent();
    // The border is always there, in the face's colour, so that the ring changes no geometry;
    // the insets are small enough for a short title in the narrowest pane.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: 2px solid %1;"
                          " border-radius: 6px; padding: 2px 4px; }"
                          " QPushButton:hover { background-color: %2; border-color: %2; }"
                          " QPushButton:pressed { background-color: %3; border-color: %3; }"
                          " QPushButton:focus { border-color: %4; }"
                          " QPushButton:disabled { background-color: %5; border-color: %5;"
                          " color: rgba(255, 255, 255, 110); }")
        .arg(accent.name(), accent.lighter(112).name(), accent.darker(120).name(), accent.lighter(170).name(),
             SharedColors::dimmedAccent().name());
}

} // namespace

QPushButton* makePaneButton(const QString& title, ButtonStyle style, std::optional<Icon> symbol, QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(title), parent);
    keepOutOfFocus(button);
    switch (style) {
    case ButtonStyle::bordered:
        if (symbol) {
            Icons::applyTo(button, *symbol, title);
        }
        break;
    case ButtonStyle::borderedProminent:
        button->setStyleSheet(prominentStyleSheet());
        if (symbol) {
            Icons::applyTo(button, Icons::tinted(*symbol, Qt::white), title);
        }
        break;
    }
    return button;
}

void keepOutOfFocus(QWidget* control) { control->setFocusPolicy(Qt::NoFocus); }

} // namespace tavrin
