#pragma once

#include "widgets/KeyCommandCatcher.h"

namespace tavrin {

// The grid's keyboard: the shared key catcher with the grid's rules. Ctrl+A (with or without
// Shift), Return, keypad Enter and the four arrows are answered, whatever else is held; Escape
// and every other key go on to the enclosing widgets. There is no focus token: the catcher takes
// the keyboard when the grid is shown.
class GridKeyCommandCatcher : public KeyCommandCatcher {
    Q_OBJECT
public:
    explicit GridKeyCommandCatcher(QWidget* parent = nullptr);

    // The grid's answers; Escape is never answered here.
    void setCommands(KeyCommandCallbacks callbacks);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tavrin
