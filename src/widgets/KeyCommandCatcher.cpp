#include "widgets/KeyCommandCatcher.h"

#include <QKeyEvent>
#include <QShowEvent>

namespace tavrin {

namespace {

// A callback may tear down the screen that owns the catcher (Escape leaving a mode), so it is
// copied out of the catcher before it runs and the catcher is not touched afterwards.
void run(std::function<void()> callback) {
    if (callback) {
        callback();
    }
}

bool isCommandA(int key, Qt::KeyboardModifiers modifiers) { return (modifiers & Qt::ControlModifier) && key == Qt::Key_A; }

} // namespace

KeyCommandCatcher::KeyCommandCatcher(QWidget* parent) : KeyCommandCatcher({}, std::nullopt, parent) {}

KeyCommandCatcher::KeyCommandCatcher(KeyCommandCallbacks callbacks, std::optional<QUuid> focusToken, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), focusToken_(focusToken), lastFocusToken_(focusToken) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyCommandCatcher::apply(KeyCommandCallbacks callbacks, std::optional<QUuid> focusToken) {
    callbacks_ = std::move(callbacks);
    setFocusToken(focusToken);
}

void KeyCommandCatcher::setCallbacks(KeyCommandCallbacks callbacks) { callbacks_ = std::move(callbacks); }

void KeyCommandCatcher::setFocusToken(std::optional<QUuid> focusToken) {
    focusToken_ = focusToken;
    applyFocusToken();
}

void KeyCommandCatcher::applyFocusToken() {
    if (focusToken_ == lastFocusToken_) {
        return;
    }
    lastFocusToken_ = focusToken_;
    setFocus(Qt::OtherFocusReason);
}

bool KeyCommandCatcher::consumes(int key, Qt::KeyboardModifiers modifiers) const {
    if (isCommandA(key, modifiers)) {
        return true;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    case Qt::Key_Left: return static_cast<bool>(callbacks_.onLeft);
    case Qt::Key_Right: return static_cast<bool>(callbacks_.onRight);
    default: return false;
    }
}

bool KeyCommandCatcher::event(QEvent* event) {
    // Keys the catcher answers come to it before any application shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (consumes(keyEvent->key(), keyEvent->modifiers())) {
            keyEvent->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void KeyCommandCatcher::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!consumes(key, event->modifiers())) {
        QWidget::keyPressEvent(event); // passed on to the enclosing widgets
        return;
    }
    event->accept();
    if (isCommandA(key, event->modifiers())) {
        run(callbacks_.onCommandA);
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: run(callbacks_.onReturn); break;
    case Qt::Key_Escape: run(callbacks_.onEscape); break;
    case Qt::Key_Up: run(callbacks_.onUp); break;
    case Qt::Key_Down: run(callbacks_.onDown); break;
    case Qt::Key_Left: run(callbacks_.onLeft); break;
    case Qt::Key_Right: run(callbacks_.onRight); break;
    default: break;
    }
}

void KeyCommandCatcher::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Entering a window (or coming back on screen with its page) takes the focus, whatever the
    // token; a window merely restored by the system does not.
    if (!event->spontaneous()) {
        setFocus(Qt::OtherFocusReason);
        lastFocusToken_ = focusToken_;
    }
}

} // namespace tavrin

#include "moc_KeyCommandCatcher.cpp"
