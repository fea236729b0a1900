#pragma once

#include "review/ReviewKeyCommandCatcher.h"

namespace tavrin {

// The grid's keyboard: the Review key catcher with the grid's rules. Ctrl+A (with or without
// Shift), Return, keypad Enter and the four arrows are answered, whatever else is held; Escape
// and every other key go on to the enclosing widgets. While it is shown the grid keeps the keys
// (ReviewKeyCommandCatcher).
class GridKeyCommandCatcher : public ReviewKeyCommandCatcher {
    Q_OBJECT
public:
    // Parent it to the grid: a click anywhere inside the parent hands the keys back.
    explicit GridKeyCommandCatcher(QWidget* parent = nullptr);

    // The grid's answers; Escape is never answered here.
    void setCommands(KeyCommandCallbacks callbacks);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tavrin
