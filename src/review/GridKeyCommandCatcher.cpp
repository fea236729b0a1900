#include "review/GridKeyCommandCatcher.h"

#include <QKeyEvent>

namespace tavrin {

GridKeyCommandCatcher::GridKeyCommandCatcher(QWidget* parent) : ReviewKeyCommandCatcher(parent) {}

void GridKeyCommandCatcher::setCommands(KeyCommandCallbacks callbacks) {
    callbacks.onEscape = nullptr;
    setCallbacks(std::move(callbacks));
}

bool GridKeyCommandCatcher::event(QEvent* event) {
    // Escape is not the grid's: let the window's shortcuts have it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        return QWidget::event(event);
    }
    return ReviewKeyCommandCatcher::event(event);
}

void GridKeyCommandCatcher::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->ignore(); // on to the enclosing widgets
        return;
    }
    ReviewKeyCommandCatcher::keyPressEvent(event);
}

} // namespace tavrin

#include "moc_GridKeyCommandCatcher.cpp"
