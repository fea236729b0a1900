#pragma once

#include "core/SingleShotScheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace tavrin {

// What happens to a debouncer's pending action when its owner lets go of the debouncer.
enum class PendingAction {
    // It still runs when its delay has passed (the action must not need the owner).
    outlivesOwner,
    // It is dropped: for owners whose action captures themselves, such as views.
    endsWithOwner,
};

// The untyped core of Debouncer: one pending single-shot action on the main thread.
class DebounceTimer {
public:
    DebounceTimer(std::chrono::milliseconds delay, PendingAction pending, const SchedulerFactory& schedulers);
    DebounceTimer(const DebounceTimer&) = delete;
    DebounceTimer& operator=(const DebounceTimer&) = delete;
    ~DebounceTimer();

    std::chrono::milliseconds delay() const { return delay_; }
    // Cancels the pending action and schedules this one. Main thread only.
    void schedule(std::function<void()> action);
    // The pending action, if any, does not run. Main thread only.
    void cancel();
    bool isPending() const;

private:
    std::chrono::milliseconds delay_;
    PendingAction pending_;
    std::unique_ptr<SingleShotScheduler> scheduler_;
};

// Runs the latest scheduled action once the requests have stopped for `delay`, on the main
// thread, with the value of the last schedule. A zero delay runs on the next turn of the event loop.
template <typename Value = void>
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay, PendingAction pending = PendingAction::outlivesOwner,
                       const SchedulerFactory& schedulers = {})
        : timer_(delay, pending, schedulers) {}

    std::chrono::milliseconds delay() const { return timer_.delay(); }
    void schedule(Value value, std::function<void(const Value&)> action) {
        timer_.schedule([value = std::move(value), action = std::move(action)] { action(value); });
    }
    void cancel() { timer_.cancel(); }
    bool isPending() const { return timer_.isPending(); }

private:
    DebounceTimer timer_;
};

template <>
class Debouncer<void> {
public:
    explicit Debouncer(std::chrono::milliseconds delay, PendingAction pending = PendingAction::outlivesOwner,
                       const SchedulerFactory& schedulers = {})
        : timer_(delay, pending, schedulers) {}

    std::chrono::milliseconds delay() const { return timer_.delay(); }
    void schedule(std::function<void()> action) { timer_.schedule(std::move(action)); }
    void cancel() { timer_.cancel(); }
    bool isPending() const { return timer_.isPending(); }

private:
    DebounceTimer timer_;
};

} // namespace tavrin
