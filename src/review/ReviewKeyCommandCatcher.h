#pragma once

#include "widgets/KeyCommandCatcher.h"

#include <QPointer>

namespace tavrin {

// The key catcher of a Review screen (the grid, the preview), which keeps the keys while it is
// shown: a control of its window that is not a text field (a button, a picker, a list, the
// sidebar's scroll area) keeps the keyboard focus only when Tab or Shift+Tab walked to it, and
// gives it back on its Escape; a click inside the catcher's parent or on such a control hands the
// keys back; a text field keeps them while it is being typed in and gives them back after its
// Return or Escape. Without this a click on a sidebar button left
// the keys with it, and the arrows then walked the focus along the sidebar into a text field.
//
// The keys come back only once the mouse button is up: a control that lost the focus while it
// was held down (a push button) would drop its press and never see its click. A click gives the
// panes' own buttons no focus, so for them nothing has to come back.
class ReviewKeyCommandCatcher : public KeyCommandCatcher {
    Q_OBJECT
public:
    // Parent it to the screen: a click anywhere inside the parent hands the keys back.
    explicit ReviewKeyCommandCatcher(QWidget* parent = nullptr);
    ReviewKeyCommandCatcher(KeyCommandCallbacks callbacks, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Reclaim { unlessTyping, always };
    void scheduleReclaim(Reclaim mode, QWidget* clicked = nullptr);
    void reclaim();

    bool watching_ = false;
    // A hand-back waits for the next turn of the event loop.
    bool reclaimPending_ = false;
    // A hand-back found a mouse button held: it runs after the next release.
    bool awaitingRelease_ = false;
    Reclaim pendingReclaim_ = Reclaim::unlessTyping;
    QPointer<QWidget> clicked_;
};

} // namespace tavrin
