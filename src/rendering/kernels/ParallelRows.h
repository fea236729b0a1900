#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace tavrin {

// Thread count meaning "every core of the machine". A caller that already runs many renders
// side by side passes 1 so that nothing oversubscribes.
inline constexpr int kAllPassThreads = 0;

// The number of threads a request for `requested` threads gets: 0 or less means every core,
// anything above the core count is capped.
int resolvePassThreads(int requested);

// Runs `body(firstRow, endRow)` over [0, rows) in chunks of at least `minRows` rows, on the
// calling thread and up to `threads` - 1 workers of a shared kernel thread pool. Chunks are
// claimed dynamically, so a busy pool never blocks the caller: it then does the work itself.
// An exception thrown by the body is rethrown on the calling thread after all chunks ended.
// The chunks run under the calling thread's cancellation, if any.
void parallelForRows(int rows, int threads, int minRows, const std::function<void(int, int)>& body);

// Thrown by RowWorkCancellation::checkpoint() once the work has been asked to stop.
class RowWorkCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// Work a newer request may make pointless (a render nobody will see): while one of these lives
// on a thread, the row work that thread starts, on every thread that runs it, stops at its next
// checkpoint once `flag` is set. The kernels place checkpoints between bands of rows.
class RowWorkCancellation {
public:
    explicit RowWorkCancellation(std::shared_ptr<const std::atomic_bool> flag);
    ~RowWorkCancellation();
    RowWorkCancellation(const RowWorkCancellation&) = delete;
    RowWorkCancellation& operator=(const RowWorkCancellation&) = delete;

    // Throws RowWorkCancelled when the current thread's work has been asked to stop.
    static void checkpoint();

private:
    std::shared_ptr<const std::atomic_bool> flag_;
    const std::atomic_bool* previous_;
};

} // namespace tavrin

namespace tavrin {

// Rows per chunk so that a chunk holds enough pixels to be worth a hand-over between threads.
inline int minRowsForWidth(int width) {
    constexpr int kPixelsPerChunk = 32768;
    return width <= 0 ? 1 : (kPixelsPerChunk + width - 1) / width;
}

} // namespace tavrin
