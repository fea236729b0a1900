#pragma once

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <utility>

namespace tavrin {

// The untyped core of Debouncer: one pending single-shot action on the main thread.
class DebounceTimer {
public:
    explicit DebounceTimer(std::chrono::milliseconds delay);
    DebounceTimer(const DebounceTimer&) = delete;
    DebounceTimer& operator=(const DebounceTimer&) = delete;
    // A pending action outlives its debouncer: dropping the owner does not cancel it.
    ~DebounceTimer() = default;

    std::chrono::milliseconds delay() const { return delay_; }
    // Cancels the pending action and schedules this one. Main thread only.
    void schedule(std::function<void()> action);
    // The pending action, if any, does not run. Main thread only.
    void cancel();
    bool isPending() const;

private:
    std::chrono::milliseconds delay_;
    QPointer<QTimer> task_;
};

// Runs the latest scheduled action once the requests have stopped for `delay`, on the main
// thread, with the value of the last schedule. A zero delay runs on the next turn of the event loop.
template <typename Value = void>
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay) : timer_(delay) {}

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
    explicit Debouncer(std::chrono::milliseconds delay) : timer_(delay) {}

    std::chrono::milliseconds delay() const { return timer_.delay(); }
    void schedule(std::function<void()> action) { timer_.schedule(std::move(action)); }
    void cancel() { timer_.cancel(); }
    bool isPending() const { return timer_.isPending(); }

private:
    DebounceTimer timer_;
};

} // namespace tavrin
