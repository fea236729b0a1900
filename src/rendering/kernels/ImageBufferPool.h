#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {

class ImageBufferPool;

// A block of floats, 64-byte aligned, contents undefined. Goes back to its pool when destroyed.
class PooledBuffer {
public:
    PooledBuffer() = default;
    ~PooledBuffer();
    PooledBuffer(PooledBuffer&& other) noexcept;
    PooledBuffer& operator=(PooledBuffer&& other) noexcept;
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    float* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    friend class ImageBufferPool;
    PooledBuffer(ImageBufferPool* pool, float* data, size_t capacity) : pool_(pool), data_(data), capacity_(capacity) {}
    void release() noexcept;

    ImageBufferPool* pool_ = nullptr;
    float* data_ = nullptr;
    size_t capacity_ = 0;
};

// Keeps released full-size pixel buffers for reuse: the first touch of a fresh buffer of a
// few hundred megabytes costs more than a whole pass over it. Small buffers are not kept.
// Free buffers above the byte limit, or unused for 30 s, are returned to the system at the
// pool's next acquire or release; trim() returns all of them at once. Unless set, the limit is
// 1 GiB (the base) or three and a half buffers of the largest size kept, whichever is more, so
// that the develop chain of a large picture finds every buffer it needs on the next render,
// its smaller 8-bit picture included.
class ImageBufferPool {
public:
    // `baseFreeBytes`: the least the automatic limit allows.
    explicit ImageBufferPool(size_t baseFreeBytes = size_t(1) << 30) : baseFreeBytes_(baseFreeBytes) {}
    ~ImageBufferPool();
    ImageBufferPool(const ImageBufferPool&) = delete;
    ImageBufferPool& operator=(const ImageBufferPool&) = delete;

    // The pool shared by every pass of the process.
    static ImageBufferPool& shared();

    // A buffer of at least `floats` floats. Throws std::bad_alloc when memory is short.
    PooledBuffer acquire(size_t floats);

    // Makes sure a buffer of at least `floats` floats is kept, its pages already touched (by up
    // to `threads` threads), so that a later acquire() of that size gets it without a first
    // touch. Meant to run beside slower work that will ask for the buffer when done. Does
    // nothing for small sizes or when a fitting buffer is already kept.
    void prepare(size_t floats, int threads);

    // Frees every kept buffer.
    void trim();

    // Makes the process's allocator give every block of `largeBlockBytes` or more back to the
    // system as soon as it is freed, instead of keeping it in the heap of the thread that freed
    // it: with ten worker threads and an import's writers each keeping the largest pictures and
    // file bytes they ever held, an import with culling beside it otherwise keeps hundreds of
    // megabytes nobody uses. Buffers reused on purpose go through a pool. Call once, at start.
    // Picture-sized only: every block mapped and unmapped on its own costs page faults and a
    // lock all threads share, which smaller blocks (rows, a decoder's coefficients) would pay
    // on every decode.
    // Smaller blocks stay in the heaps, up to `keptHeapTopBytes` free at a heap's top, and the
    // threads share one heap a core, so that what the heaps keep grows with the work done at
    // once rather than with the number of threads.
    static void giveLargeBlocksBackWhenFreed();
    static constexpr size_t largeBlockBytes = size_t(16) << 20;
    static constexpr size_t keptHeapTopBytes = size_t(32) << 20;

    void setMaxFreeBytes(size_t bytes);
    size_t freeBufferCount() const;

    // Buffers below this size are allocated and freed directly. The pictures of a slider drag's
    // frames (a few megabytes each) are above it: a frame that found none kept would spend more
    // on the first touch of fresh memory than on its passes.
    static constexpr size_t kMinPooledBytes = size_t(1) << 20;
    // At most this many buffers are kept free; beyond it the smaller ones go first.
    static constexpr size_t kMaxFreeBuffers = 10;

private:
    friend class PooledBuffer;
    using Clock = std::chrono::steady_clock;
    struct FreeBuffer {
        float* data;
        size_t capacity;
        Clock::time_point releasedAt;
    };

    void giveBack(float* data, size_t capacity) noexcept;
    // The kept buffer that best fits, or the end of the free list.
    std::vector<FreeBuffer>::iterator bestFitLocked(size_t floats);
    size_t byteLimitLocked() const;
    void evictLocked(Clock::time_point now, std::vector<FreeBuffer>& toFree);

    mutable std::mutex mutex_;
    std::vector<FreeBuffer> free_;
    size_t freeBytes_ = 0;
    const size_t baseFreeBytes_;
    std::optional<size_t> maxFreeBytes_; // none: the automatic limit
};

} // namespace tavrin
