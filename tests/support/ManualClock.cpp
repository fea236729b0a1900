/*
 * Drives scheduled actions by hand. Each Scheduler registers with its clock when made, unregisters
 * when destroyed, and holds at most one due time and action. advance() repeatedly picks the
 * earliest due action up to the target, among live schedulers and released entries, sets the clock
 * to that action's time, runs it, and at the end leaves the clock at the target. An action can
 * schedule more work, which runs in the same advance if it falls due by the target.
 */
#include "ManualClock.h"

#include <algorithm>
#include <optional>

namespace tavrin::test {

class ManualClock::Scheduler final : public SingleShotScheduler {
public:
    explicit Scheduler(ManualClock& clock) : clock_(clock) { clock_.schedulers_.append(this); }
    ~Scheduler() override { clock_.schedulers_.removeAll(this); }

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        // Negative delays count as zero; a new schedule replaces any pending one.
        due_ = clock_.now_ + std::max(delay, std::chrono::milliseconds(0));
        action_ = std::move(action);
    }
    void cancel() override {
        due_.reset();
        action_ = nullptr;
    }
    bool isPending() const override { return due_.has_value(); }
    void releasePending() override {
        // Hands the pending action to the clock so it still runs at its time after this scheduler
        // is gone.
        if (due_ && action_) {
            clock_.released_.append({*due_, std::move(action_)});
        }
        cancel();
    }

    std::optional<std::chrono::milliseconds> due_;
    std::function<void()> action_;

private:
    ManualClock& clock_;
};

SchedulerFactory ManualClock::factory() {
    // Each scheduler keeps a reference to this clock, so the clock must outlive them all.
    return [this]() -> std::unique_ptr<SingleShotScheduler> { return std::make_unique<Scheduler>(*this); };
}

int ManualClock::pendingCount() const {
    return static_cast<int>(std::count_if(schedulers_.begin(), schedulers_.end(),
                                          [](const Scheduler* s) { return s->isPending(); })) +
           static_cast<int>(released_.size());
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds target = now_ + step;
    for (;;) {
        Scheduler* next = nullptr;
        for (Scheduler* scheduler : schedulers_) {
            // Strict < keeps the first registered scheduler among equal due times.
            if (scheduler->due_ && *scheduler->due_ <= target && (!next || *scheduler->due_ < *next->due_)) {
                next = scheduler;
            }
        }
        int nextReleased = -1;
        for (int i = 0; i < released_.size(); ++i) {
            const std::chrono::milliseconds due = released_.at(i).first;
            // A released action wins only if strictly earlier, so on a tie the scheduler runs
            // first.
            if (due <= target && (!next || due < *next->due_) &&
                (nextReleased < 0 || due < released_.at(nextReleased).first)) {
                nextReleased = i;
            }
        }
        std::function<void()> action;
        if (nextReleased >= 0) {
            now_ = released_.at(nextReleased).first;
            action = released_.takeAt(nextReleased).second;
        } else if (next) {
            now_ = *next->due_;
            action = std::move(next->action_);
            // Cleared before the action runs, so the action may reschedule this same scheduler.
            next->cancel();
        } else {
            break;
        }
        if (action) {
            action();
        }
    }
    // Set even when nothing ran, so now() always ends at the old time plus step.
    now_ = target;
}

} // namespace tavrin::test
