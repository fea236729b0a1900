/*
 * Adds a window-wide Escape shortcut, owned by the window, that closes it.
 */
#include "app/CloseOnEscape.h"

#include <QShortcut>
#include <QWidget>

namespace tavrin {

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace tavrin
