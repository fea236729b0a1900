/*
 * Lays out one checkable ModeSwitchButton per working mode in a row, each coloured by its mode,
 * and sets that mode on the store when it is clicked. The store's change signal drives showMode,
 * which checks only the button of the current mode.
 */
#include "app/AppModeSwitchControl.h"

#include "app/ModeSwitchButton.h"
#include "library/AppStore.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace tavrin {

namespace {

// The return after the switch covers a value outside the enum; such a value gets blue.
QColor modeColor(AppMode mode) {
    switch (mode) {
    case AppMode::review:
        return SharedColors::blue();
    case AppMode::develop:
        return SharedColors::red();
    case AppMode::learn:
        return SharedColors::green();
    }
    return SharedColors::blue();
}

// The mode's underlying value is used directly as the index into the three-slot `buttons_` array.
size_t indexOf(AppMode mode) { return static_cast<size_t>(mode); }

} // namespace

AppModeSwitchControl::AppModeSwitchControl(AppStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("appModeSwitch"));
    setAccessibleName(QStringLiteral("Working mode"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(0);
    for (const AppMode mode : kAllAppModes) {
        auto* button = new ModeSwitchButton(title(mode), modeColor(mode), this);
        button->setObjectName(QStringLiteral("modeButton-") + rawValue(mode));
        connect(button, &QAbstractButton::clicked, this, [this, mode] {
            store_.setAppMode(mode);
        });
        buttons_[indexOf(mode)] = button;
        row->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&store_, &AppStore::appModeChanged, this, &AppModeSwitchControl::showMode);
    showMode();
}

ModeSwitchButton* AppModeSwitchControl::button(AppMode mode) const { return buttons_[indexOf(mode)]; }

void AppModeSwitchControl::showMode() {
    for (const AppMode mode : kAllAppModes) {
        ModeSwitchButton* button = buttons_[indexOf(mode)];
        // Blocking the button's signals keeps setChecked from emitting toggled while the store's
        // state is mirrored onto the buttons.
        const QSignalBlocker blocker(button);
        button->setChecked(mode == store_.appMode());
        button->update();
    }
}

} // namespace tavrin

#include "moc_AppModeSwitchControl.cpp"
