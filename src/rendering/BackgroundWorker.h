#pragma once

#include "core/Async.h"

#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin {

// The one shared pool of background threads for work that must not block the main thread:
// develop renders and histograms, cache decoding, import counting and cache regeneration.
// At most `width` items run at once; the worker promises no order among them. Nothing
// cancels, drains or waits for submitted work.
class BackgroundWorker final {
public:
    // Refuses a width below 1 (std::invalid_argument): that is a programming error.
    explicit BackgroundWorker(int width);
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // The process-wide worker of width 10, built once on first use and never destroyed.
    static BackgroundWorker& shared();

    int width() const noexcept { return width_; }
    // The pool behind the worker. Prefer submit(): it keeps an escaping error from ending the
    // process.
    QThreadPool& queue() noexcept { return *queue_; }

    // Runs `work` on a worker thread. It has no way to report an error, so it must handle its
    // own; one that escapes anyway is dropped rather than ending the process.
    void submit(std::function<void()> work);

    // Runs `work` on a worker thread, then calls `completion` once on that same thread with
    // its outcome.
    template <typename Work, typename Completion>
    void submitReturningResult(Work work, Completion completion) {
        submit([work = std::move(work), completion = std::move(completion)]() mutable {
            runCatchingResult(work, completion);
        });
    }

    // Runs `work` on a worker thread and calls `completion` once on the main thread with its
    // outcome, always on a later turn of the main event loop: never before the submitting
    // call has returned, even when the work ends at once. Needs the application object.
    template <typename Work, typename Completion>
    void submitDeliveringOnMain(Work work, Completion completion) {
        async::runThenOnMain(*queue_, std::move(work), std::move(completion));
    }

    // How many threads image code that is itself parallel (the decoder, the compute passes)
    // may use when called from the current thread: the whole machine outside this worker,
    // and inside it the machine's share of one running item, at least one. So ten items on
    // an eight-core machine run one thread each, while a lone render uses every core.
    int imageThreadCount() const;

private:
    int width_;
    std::unique_ptr<QThreadPool> queue_;
};

// The thread count for parallel image code on the current thread, judged against the shared
// worker (see BackgroundWorker::imageThreadCount). A `requested` count above 0 wins.
int imageThreadCount(int requested = 0);

} // namespace tavrin
