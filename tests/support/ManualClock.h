#pragma once

#include "core/SingleShotScheduler.h"

#include <QList>
#include <QPair>
#include <chrono>
#include <functional>

namespace tavrin::test {

// Time by hand for the debouncers and retry timers of stores and views: schedulers made by factory()
// run their actions only when advance() passes their due time.
class ManualClock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    SchedulerFactory factory();
    // Moves time on by `step`, running every action that falls due, in time order.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }
    int pendingCount() const;

private:
    class Scheduler;
    friend class Scheduler;

    std::chrono::milliseconds now_{0};
    QList<Scheduler*> schedulers_;
    // Actions whose schedulers let go of them: they still run at their time.
    QList<QPair<std::chrono::milliseconds, std::function<void()>>> released_;
};

} // namespace tavrin::test
