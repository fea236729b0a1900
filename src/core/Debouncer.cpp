#include "core/Debouncer.h"

#include <QCoreApplication>

namespace tavrin {

DebounceTimer::DebounceTimer(std::chrono::milliseconds delay) : delay_(delay) {}

void DebounceTimer::schedule(std::function<void()> action) {
    cancel();
    // Parented to the application so that a timer still pending at exit is freed with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(delay_.count() > 0 ? delay_ : std::chrono::milliseconds(0));
    task_ = timer;
}

void DebounceTimer::cancel() {
    if (task_) {
        task_->stop();
        task_->deleteLater();
    }
    task_.clear();
}

bool DebounceTimer::isPending() const { return task_ && task_->isActive(); }

} // namespace tavrin
