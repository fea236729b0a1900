#pragma once

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

// The one idiom for a delayed action on the main thread: one pending action that scheduling again
// replaces and cancelling drops. Debouncers, retry runs and "on the next turn of the event loop"
// steps of stores and views all go through it; they take their schedulers from a SchedulerFactory,
// so that tests can drive time by hand.
class SingleShotScheduler {
public:
    virtual ~SingleShotScheduler() = default;
    // Drops the pending action and runs `action` once `delay` has passed (a zero delay: on the
    // next turn of the event loop).
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
    // Lets the pending action run at its time even after this scheduler is gone (it must not need
    // its owner then); afterwards nothing is pending here. Without this, the scheduler's end drops it.
    virtual void releasePending() = 0;
};

using SchedulerFactory = std::function<std::unique_ptr<SingleShotScheduler>()>;

// The real one, on a precise Qt timer. A pending action is dropped with the scheduler (unless
// released), so an owner that goes away never runs a late step.
class TimerScheduler final : public SingleShotScheduler {
public:
    TimerScheduler() = default;
    ~TimerScheduler() override;
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
    void cancel() override;
    bool isPending() const override;
    void releasePending() override;

private:
    QPointer<QTimer> timer_;
    std::function<void()> action_;
};

// The factory's scheduler, or a TimerScheduler when the factory is empty.
std::unique_ptr<SingleShotScheduler> makeScheduler(const SchedulerFactory& factory);

} // namespace tavrin
