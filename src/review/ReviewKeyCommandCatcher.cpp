#include "review/ReviewKeyCommandCatcher.h"

#include "widgets/DeleteKeyTarget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>

namespace tavrin {

namespace {

bool endsTyping(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
    }
}

bool isInside(const QWidget* widget, const QWidget* container) {
    return widget != nullptr && container != nullptr && (widget == container || container->isAncestorOf(widget));
}

} // namespace

ReviewKeyCommandCatcher::ReviewKeyCommandCatcher(QWidget* parent) : KeyCommandCatcher(parent) {}

ReviewKeyCommandCatcher::ReviewKeyCommandCatcher(KeyCommandCallbacks callbacks, QWidget* parent)
    : KeyCommandCatcher(std::move(callbacks), std::nullopt, parent) {}

void ReviewKeyCommandCatcher::showEvent(QShowEvent* event) {
    KeyCommandCatcher::showEvent(event);
    if (!watching_) {
        // The whole application's events: focus moves and clicks anywhere in the screen's window.
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void ReviewKeyCommandCatcher::hideEvent(QHideEvent* event) {
    KeyCommandCatcher::hideEvent(event);
    if (watching_ && !event->spontaneous()) {
        qApp->removeEventFilter(this);
        watching_ = false;
        awaitingRelease_ = false;
    }
}

bool ReviewKeyCommandCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Tab and Shift+Tab walk the controls on purpose: the control keeps the keys until a
        // click or its Escape.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool walked = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (widget != this && widget->window() == window() && !isTextField(widget) && !walked) {
            scheduleReclaim(Reclaim::unlessTyping);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (widget->window() == window()) {
            // After the press is handled, so that whatever the click gave the focus to is known.
            scheduleReclaim(isInside(widget, parentWidget()) ? Reclaim::always : Reclaim::unlessTyping, widget);
        }
        break;
    case QEvent::MouseButtonRelease:
        // Wherever the button comes up (another window, a popup): the hand-back checks where
        // the keys are then.
        if (awaitingRelease_) {
            awaitingRelease_ = false;
            scheduleReclaim(pendingReclaim_);
        }
        break;
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (widget != this && widget->window() == window() &&
            (isTextField(widget) ? endsTyping(key) : key.key() == Qt::Key_Escape)) {
            scheduleReclaim(Reclaim::always);
        }
        break;
    }
    default: break;
    }
    return false;
}

void ReviewKeyCommandCatcher::scheduleReclaim(Reclaim mode, QWidget* clicked) {
    if (mode == Reclaim::always) {
        pendingReclaim_ = Reclaim::always;
    }
    if (clicked != nullptr) {
        clicked_ = clicked;
    }
    if (reclaimPending_) {
        return;
    }
    reclaimPending_ = true;
    QMetaObject::invokeMethod(this, &ReviewKeyCommandCatcher::reclaim, Qt::QueuedConnection);
}

void ReviewKeyCommandCatcher::reclaim() {
    reclaimPending_ = false;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // Still held down: taking the focus now would cost the control under the mouse its click.
        awaitingRelease_ = true;
        return;
    }
    const Reclaim mode = pendingReclaim_;
    const QPointer<QWidget> clicked = clicked_;
    pendingReclaim_ = Reclaim::unlessTyping;
    clicked_ = nullptr;
    if (!isVisible()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == this) {
        return;
    }
    // Another window (a dialog, a menu, a picker's list) has the keyboard: leave it alone; the
    // focus comes back here when it closes.
    if (focus != nullptr && focus->window() != window()) {
        return;
    }
    if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    // A text field keeps the keys while it is typed in: when the click was on it, or when
    // nothing but its own focus moved.
    if (mode == Reclaim::unlessTyping && isTextField(focus) && (clicked.isNull() || isInside(clicked, focus))) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

} // namespace tavrin

#include "moc_ReviewKeyCommandCatcher.cpp"
