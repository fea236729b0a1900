#pragma once

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

// One pending delayed action on the main thread: scheduling again replaces it, cancelling drops
// it. The review views take their debouncers and retry timers through a SchedulerFactory, so
// that tests can drive time by hand.
class SingleShotScheduler {
public:
    virtual ~SingleShotScheduler() = default;
    // Drops the pending action and runs `action` once `delay` has passed (a zero delay: on the
    // next turn of the event loop).
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

using SchedulerFactory = std::function<std::unique_ptr<SingleShotScheduler>()>;

// The real one, on a precise Qt timer. A pending action is dropped with the scheduler, so a view
// that goes away never runs a late debounced step.
class TimerScheduler final : public SingleShotScheduler {
public:
    TimerScheduler() = default;
    ~TimerScheduler() override;
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
    void cancel() override;
    bool isPending() const override;

private:
    QPointer<QTimer> timer_;
    std::function<void()> action_;
};

// The factory's scheduler, or a TimerScheduler when the factory is empty.
std::unique_ptr<SingleShotScheduler> makeScheduler(const SchedulerFactory& factory);

// A scheduler with a fixed delay: the views' debouncers (30 ms image loads, 16 ms reports).
class ViewDebouncer {
public:
    ViewDebouncer(std::chrono::milliseconds delay, const SchedulerFactory& factory)
        : delay_(delay), scheduler_(makeScheduler(factory)) {}

    std::chrono::milliseconds delay() const { return delay_; }
    void schedule(std::function<void()> action) { scheduler_->schedule(delay_, std::move(action)); }
    void cancel() { scheduler_->cancel(); }
    bool isPending() const { return scheduler_->isPending(); }

private:
    std::chrono::milliseconds delay_;
    std::unique_ptr<SingleShotScheduler> scheduler_;
};

} // namespace tavrin
