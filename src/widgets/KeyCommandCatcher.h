#pragma once

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrin {

// The host screen's answers to the keys a KeyCommandCatcher takes. Any may be empty.
struct KeyCommandCallbacks {
    std::function<void()> onEscape;
    std::function<void()> onCommandA; // Ctrl+A (Ctrl+Shift+A too)
    std::function<void()> onReturn;   // Return and keypad Enter, whatever modifiers are held
    std::function<void()> onLeft;
    std::function<void()> onRight;
    std::function<void()> onUp;
    std::function<void()> onDown;
};

// An invisible, zero-size widget that a screen puts in its layout to receive keyboard commands.
// It takes the keyboard focus when it is shown in a window and again whenever the host gives
// it a new focus token. Parent it to the screen; it need not join a layout (where it would
// only add the layout's spacing).
//
// Keys: Ctrl+A calls onCommandA. Otherwise Return, keypad Enter, Escape, Up and Down call their
// callback and are consumed even when it is empty; Left and Right call theirs and, without one,
// go on to the enclosing widgets; every other key goes on. A key it consumes takes precedence
// over application shortcuts while it has the focus.
class KeyCommandCatcher : public QWidget {
    Q_OBJECT
public:
    explicit KeyCommandCatcher(QWidget* parent = nullptr);
    // Being created does not count as a new token: both the token and the last acted-on token
    // start as `focusToken`.
    KeyCommandCatcher(KeyCommandCallbacks callbacks, std::optional<QUuid> focusToken, QWidget* parent = nullptr);

    // The host's update: replaces all seven callbacks (an empty one clears the old), then
    // applies the token: a token that differs from the last one acted on takes the focus
    // (none and a value differ; two nones are equal). The same token changes nothing.
    void apply(KeyCommandCallbacks callbacks, std::optional<QUuid> focusToken);
    // Replaces the callbacks only.
    void setCallbacks(KeyCommandCallbacks callbacks);
    // Applies a token alone.
    void setFocusToken(std::optional<QUuid> focusToken);

    const KeyCommandCallbacks& callbacks() const { return callbacks_; }
    std::optional<QUuid> focusToken() const { return focusToken_; }
    std::optional<QUuid> lastFocusToken() const { return lastFocusToken_; }

    // Whether the catcher consumes this key press (with its current callbacks).
    bool consumes(int key, Qt::KeyboardModifiers modifiers) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFocusToken();

    KeyCommandCallbacks callbacks_;
    std::optional<QUuid> focusToken_;
    std::optional<QUuid> lastFocusToken_;
};

} // namespace tavrin
