#include "core/SingleShotScheduler.h"

#include <QCoreApplication>

namespace tavrin {

TimerScheduler::~TimerScheduler() { cancel(); }

void TimerScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    if (!timer_) {
        // Parented to the application and released with deleteLater, so that an action which
        // destroys this scheduler never deletes the timer inside its own timeout.
        timer_ = new QTimer(QCoreApplication::instance());
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            std::function<void()> run = std::move(action_);
            action_ = nullptr;
            if (run) {
                run();
            }
        });
    }
    action_ = std::move(action);
    timer_->start(delay.count() > 0 ? delay : std::chrono::milliseconds(0));
}

void TimerScheduler::cancel() {
    action_ = nullptr;
    if (timer_) {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
        timer_.clear();
    }
}

bool TimerScheduler::isPending() const { return timer_ && timer_->isActive(); }

void TimerScheduler::releasePending() {
    if (!isPending()) {
        cancel();
        return;
    }
    // The timer (owned by the application) takes the action along and goes once it has run.
    QTimer* timer = timer_;
    timer->disconnect();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, run = std::move(action_)] {
        timer->deleteLater();
        if (run) {
            run();
        }
    });
    action_ = nullptr;
    timer_.clear();
}

std::unique_ptr<SingleShotScheduler> makeScheduler(const SchedulerFactory& factory) {
    if (factory) {
        if (std::unique_ptr<SingleShotScheduler> scheduler = factory()) {
            return scheduler;
        }
    }
    return std::make_unique<TimerScheduler>();
}

} // namespace tavrin
