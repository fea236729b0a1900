/*
 * Runs a row body in chunks on the calling thread plus a process-wide pool of coreCount() - 1
 * workers. parallelForRows builds a shared RowJob and posts it to the pool as tickets, one queue
 * entry per helper wanted, then works on the job itself. Every participant claims chunk indices
 * from an atomic counter until none remain. The caller then waits on the job's condition variable
 * until every chunk has finished, and rethrows the first exception caught. The caller's
 * thread-local cancellation flag is copied into the job and installed on each thread while it runs
 * the job, so checkpoint() sees it. RowWorkCancellation sets and restores that flag.
 */
#include "rendering/kernels/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace tavrin {

namespace {

// The cancellation the current thread's row work runs under, if any.
thread_local const std::atomic_bool* currentCancellation = nullptr;

struct RowJob {
    const std::function<void(int, int)>* body = nullptr;
    const std::atomic_bool* cancellation = nullptr;
    int rows = 0;
    int chunkRows = 1;
    int chunkCount = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable allFinished;
    std::exception_ptr error;

    // Claims and runs chunks until none is left.
    void work() {
        // The previous flag is restored on return, so a thread that runs this job leaves its own
        // cancellation as it was.
        const std::atomic_bool* const outer = currentCancellation;
        currentCancellation = cancellation;
        for (;;) {
            const int index = next.fetch_add(1, std::memory_order_relaxed);
            // A ticket that arrives after every chunk has been claimed returns at once without
            // touching the body.
            if (index >= chunkCount) {
                currentCancellation = outer;
                return;
            }
            const int first = index * chunkRows;
            // The last chunk may be shorter than chunkRows.
            const int end = std::min(rows, first + chunkRows);
            try {
                (*body)(first, end);
            } catch (...) {
                // Only the first exception is kept. The other chunks still run and still count as
                // finished, so the caller's wait always ends.
                std::lock_guard lock(mutex);
                if (!error) {
                    error = std::current_exception();
                }
            }
            // The participant that completes the last chunk notifies under the mutex, so the
            // caller cannot miss the signal between checking its predicate and waiting.
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == chunkCount) {
                std::lock_guard lock(mutex);
                allFinished.notify_all();
            }
        }
    }
};

// Workers live for the whole process; they only ever run chunks of row jobs.
class KernelThreadPool {
public:
    explicit KernelThreadPool(int workers) {
        threads_.reserve(static_cast<size_t>(workers));
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { run(); });
        }
    }

    ~KernelThreadPool() {
        {
            std::lock_guard lock(mutex_);
            // Workers leave only once the queue is empty as well, so posted tickets are drained
            // first.
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    int workerCount() const { return static_cast<int>(threads_.size()); }

    void post(const std::shared_ptr<RowJob>& job, int tickets) {
        {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < tickets; ++i) {
                queue_.push_back(job);
            }
        }
        // One ticket needs only one worker woken, and more tickets wake them all.
        if (tickets == 1) {
            wake_.notify_one();
        } else {
            wake_.notify_all();
        }
    }

private:
    void run() {
        for (;;) {
            std::shared_ptr<RowJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_ && queue_.empty()) {
                    return;
                }
                // The queue's shared_ptr keeps the RowJob alive for late tickets even after the
                // caller has returned.
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<RowJob>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// The cores this process may run on (a process pinned to two cores gets two), not every core of
// the machine: more threads than cores only take turns.
int coreCount() {
    // Computed once, on first use.
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            return std::max(1, CPU_COUNT(&set));
        }
        // hardware_concurrency may report 0, hence the floor of 1.
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }();
    return cores;
}

// One core fewer than available, because the posting thread always works on its own job too.
KernelThreadPool& sharedPool() {
    // Never destroyed: background renders may still post rows while the process exits.
    static KernelThreadPool* const pool = new KernelThreadPool(std::max(1, coreCount() - 1));
    return *pool;
}

} // namespace

int resolvePassThreads(int requested) {
    if (requested <= 0) {
        return coreCount();
    }
    return std::min(requested, coreCount());
}

void parallelForRows(int rows, int threads, int minRows, const std::function<void(int, int)>& body) {
    if (rows <= 0) {
        return;
    }
    minRows = std::max(1, minRows);
    threads = resolvePassThreads(threads);
    // Rows 1000 with minRows 33 allow at most 31 chunks.
    const int maxChunks = (rows + minRows - 1) / minRows;
    if (threads <= 1 || maxChunks <= 1) {
        body(0, rows);
        return;
    }
    // A few chunks per thread balance uneven progress without paying much per chunk.
    const int chunkCount = std::min(maxChunks, threads * 4);
    auto job = std::make_shared<RowJob>();
    job->body = &body;
    job->cancellation = currentCancellation;
    job->rows = rows;
    job->chunkRows = (rows + chunkCount - 1) / chunkCount;
    // The count is recomputed so that no chunk is empty. Nine rows asked for 4 chunks get 3 rows
    // each, which makes 3 chunks.
    job->chunkCount = (rows + job->chunkRows - 1) / job->chunkRows;

    KernelThreadPool& pool = sharedPool();
    // At most one helper per chunk beyond the caller's own, capped by the thread request and the
    // pool size.
    pool.post(job, std::min({threads - 1, pool.workerCount(), job->chunkCount - 1}));
    // The caller works as well, so the job finishes even when every worker is busy elsewhere.
    job->work();
    {
        std::unique_lock lock(job->mutex);
        // Waiting for every chunk, including those claimed by workers, keeps body and everything
        // it references alive while any chunk runs.
        job->allFinished.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) == job->chunkCount; });
    }
    if (job->error) {
        std::rethrow_exception(job->error);
    }
}

const char* RowWorkCancelled::what() const noexcept { return "The work was cancelled."; }

RowWorkCancellation::RowWorkCancellation(std::shared_ptr<const std::atomic_bool> flag)
    : flag_(std::move(flag)), previous_(currentCancellation) {
    currentCancellation = flag_.get();
}

RowWorkCancellation::~RowWorkCancellation() { currentCancellation = previous_; }

void RowWorkCancellation::checkpoint() {
    if (currentCancellation != nullptr && currentCancellation->load(std::memory_order_relaxed)) {
        throw RowWorkCancelled();
    }
}

} // namespace tavrin
