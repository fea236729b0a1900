#include "core/Debouncer.h"

namespace tavrin {

DebounceTimer::DebounceTimer(std::chrono::milliseconds delay, PendingAction pending, const SchedulerFactory& schedulers)
    : delay_(delay), pending_(pending), scheduler_(makeScheduler(schedulers)) {}

DebounceTimer::~DebounceTimer() {
    if (pending_ == PendingAction::outlivesOwner) {
        scheduler_->releasePending();
    }
}

void DebounceTimer::schedule(std::function<void()> action) { scheduler_->schedule(delay_, std::move(action)); }

void DebounceTimer::cancel() { scheduler_->cancel(); }

bool DebounceTimer::isPending() const { return scheduler_->isPending(); }

} // namespace tavrin
