#pragma once

#include "catalog/AppSettings.h"

#include <QWidget>
#include <array>

namespace tavrin {

class AppStore;
class ModeSwitchButton;

// The working-mode switch at the top of the main window: "Review", "Develop" and "Learn" side by
// side, bound to the application state's working mode. Pressing a button sets that mode, also
// when it is already the mode; the selected button follows the store.
class AppModeSwitchControl final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 2;

    // The application state is the composition root's and outlives the switch.
    explicit AppModeSwitchControl(AppStore& store, QWidget* parent = nullptr);

    ModeSwitchButton* button(AppMode mode) const;

private:
    void showMode();

    AppStore& store_;
    std::array<ModeSwitchButton*, 3> buttons_{};
};

} // namespace tavrin
