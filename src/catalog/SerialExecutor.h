#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace tavrin {

// One dedicated thread that runs submitted work in submission order, one item at a time. Owners of
// an SQLite connection use it so that the connection is only ever touched from one thread.
class SerialExecutor {
public:
    SerialExecutor();
    // Runs what is still queued, then stops the thread.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    bool isCurrentThread() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

    // Queues the work without waiting. An exception it throws is dropped.
    void post(std::function<void()> work);

    // Runs the work on the executor's thread and waits for its value or rethrows its exception.
    // Called from the executor's own thread it runs inline, so serialised operations may call one
    // another without deadlocking.
    template <typename F>
    auto run(F&& work) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrentThread()) {
            return work();
        }
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tavrin
