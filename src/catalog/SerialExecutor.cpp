/*
 * Runs posted work on one thread in posting order: `post` appends under the mutex and wakes the
 * thread, `loop` takes items one at a time, and the destructor sets `stopping_`, which ends the
 * loop only after the queue has drained.
 */
#include "catalog/SerialExecutor.h"

namespace tavrin {

SerialExecutor::SerialExecutor() : thread_([this] { loop(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialExecutor::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping, and everything queued has run
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Work is run outside the lock so `post` never waits on it; an exception is swallowed so
        // one failed item cannot end the thread or skip later work.
        try {
            work();
        } catch (...) {
        }
    }
}

} // namespace tavrin
