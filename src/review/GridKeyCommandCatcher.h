#pragma once

#include "widgets/KeyCommandCatcher.h"

#include <QPointer>

namespace tavrin {

// The grid's keyboard: the shared key catcher with the grid's rules. Ctrl+A (with or without
// Shift), Return, keypad Enter and the four arrows are answered, whatever else is held; Escape
// and every other key go on to the enclosing widgets.
//
// While it is shown the grid keeps the keys: a control of its window that is not a text field
// (a button, a picker, a list, the sidebar's scroll area) never keeps the keyboard focus; a
// click on the grid (a card, a thumbnail, the background) or on such a control hands the keys
// back; a text field keeps them while it is being typed in and gives them back after its Return
// or Escape.
class GridKeyCommandCatcher : public KeyCommandCatcher {
    Q_OBJECT
public:
    // Parent it to the grid: a click anywhere inside the parent hands the keys back.
    explicit GridKeyCommandCatcher(QWidget* parent = nullptr);

    // The grid's answers; Escape is never answered here.
    void setCommands(KeyCommandCallbacks callbacks);

    // Whether a hand-back is waiting for the next turn of the event loop.
    bool isReclaimPending() const { return reclaimPending_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Reclaim { unlessTyping, always };
    void scheduleReclaim(Reclaim mode, QWidget* clicked = nullptr);
    void reclaim();

    bool watching_ = false;
    bool reclaimPending_ = false;
    Reclaim pendingReclaim_ = Reclaim::unlessTyping;
    QPointer<QWidget> clicked_;
};

} // namespace tavrin
