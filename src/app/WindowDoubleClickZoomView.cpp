#include "app/WindowDoubleClickZoomView.h"

#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

namespace tavrin {

WindowDoubleClickZoomView::WindowDoubleClickZoomView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowDoubleClickZoom"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

WindowDoubleClickZoomView::~WindowDoubleClickZoomView() { removeMonitor(); }

bool WindowDoubleClickZoomView::isInZoomBand(double yFromTop, double windowHeight) {
    // Measured from the bottom edge as the band's lower limit: max(h − 56, 0).
    const double band = std::max(windowHeight - kZoomBandHeight, 0.0);
    return windowHeight - yFromTop >= band;
}

void WindowDoubleClickZoomView::installMonitorIfNeeded() {
    QWidget* current = window();
    QWindow* handle = current != nullptr ? current->windowHandle() : nullptr;
    if (handle == nullptr) {
        return;
    }
    if (installedWindow_ == current && monitoredHandle_ == handle) {
        return;
    }
    removeMonitor();
    handle->installEventFilter(this);
    monitoredHandle_ = handle;
    installedWindow_ = current;
}

void WindowDoubleClickZoomView::removeMonitor() {
    if (monitoredHandle_) {
        monitoredHandle_->removeEventFilter(this);
    }
    monitoredHandle_.clear();
    installedWindow_.clear();
}

void WindowDoubleClickZoomView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installMonitorIfNeeded();
}

bool WindowDoubleClickZoomView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == monitoredHandle_ && installedWindow_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QWidget* target = installedWindow_;
        if (mouse->button() == Qt::LeftButton && isInZoomBand(mouse->position().y(), target->height())) {
            if (target->isMaximized()) {
                target->showNormal();
            } else {
                target->showMaximized();
            }
        }
    }
    // Never swallowed: the control under the pointer gets the click too.
    return false;
}

} // namespace tavrin

#include "moc_WindowDoubleClickZoomView.cpp"
