#include "app/WindowStartupMaximizeView.h"

#include <QScreen>
#include <QTimer>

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
    QTimer::singleShot(0, current, [target = QPointer<QWidget>(current)] {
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
