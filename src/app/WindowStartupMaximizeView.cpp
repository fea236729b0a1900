#include "app/WindowStartupMaximizeView.h"

#include <QScreen>

namespace tavrin {

WindowStartupMaximizeView::WindowStartupMaximizeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowStartupMaximize"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

void WindowStartupMaximizeView::maximizeIfNeeded() {
    QWidget* current = window();
    if (current == nullptr || current == this || installedWindow_ == current) {
        return;
    }
    installedWindow_ = current;
    // On the next turn of the event loop, once the window is on its screen.
    maximize_.schedule(std::chrono::milliseconds(0), [target = QPointer<QWidget>(current)] {
        if (target && target->screen() != nullptr) {
            target->setWindowState(target->windowState() | Qt::WindowMaximized);
        }
    });
}

void WindowStartupMaximizeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    maximizeIfNeeded();
}

} // namespace tavrin

#include "moc_WindowStartupMaximizeView.cpp"
