#include "rendering/kernels/ImageBufferPool.h"

#include "rendering/kernels/ParallelRows.h"

#include <algorithm>
#include <climits>
#if defined(__GLIBC__)
#include <malloc.h>
#include <sched.h>
#include <unistd.h>
#endif
#include <cstdint>
#include <functional>
#include <new>

#if !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define TAVRIN_POOL_MAPS_PAGES 1
#endif

namespace tavrin {

namespace {

constexpr std::align_val_t kAlignment{64};
// A kept buffer nobody asked for in this long is handed back to the system.
constexpr auto kIdleLifetime = std::chrono::seconds(30);
// Without a set limit the pool keeps at least this many buffers of the largest size it holds:
// the develop chain cycles through its passes' outputs, and a chain that finds one of them
// missing pays for a fresh one on every render.
constexpr size_t kKeptLargestBuffers = 3;

#if TAVRIN_POOL_MAPS_PAGES
// Pooled buffers are mapped on 2 MiB boundaries and marked for transparent huge pages: a fresh
// buffer then costs a few hundred page faults instead of a hundred thousand, which is most of
// what its first touch costs (several times a whole pass over it on a virtual machine).
constexpr size_t kHugePage = size_t(2) << 20;

size_t mappedBytes(size_t floats) {
    return (floats * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;
}
#endif

bool isPooledSize(size_t floats) {
    return floats * sizeof(float) >= ImageBufferPool::kMinPooledBytes;
}

float* allocateFloats(size_t floats) {
    if (floats > SIZE_MAX / sizeof(float) - (size_t(4) << 20)) {
        throw std::bad_alloc();
    }
#if TAVRIN_POOL_MAPS_PAGES
    if (isPooledSize(floats)) {
        const size_t bytes = mappedBytes(floats);
        void* mapped = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Keep the aligned part of the mapping and give back what lies before and after it.
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
        if (aligned > start) {
            ::munmap(mapped, aligned - start);
        }
        const std::uintptr_t end = start + bytes + kHugePage;
        if (end > aligned + bytes) {
            ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
        }
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint; failure is harmless
        return reinterpret_cast<float*>(aligned);
    }
#endif
    // Deliberately uninitialised: every pass writes all of its output.
    return static_cast<float*>(::operator new(floats * sizeof(float), kAlignment));
}

void freeFloats(float* data, size_t floats) noexcept {
#if TAVRIN_POOL_MAPS_PAGES
    if (isPooledSize(floats)) {
        ::munmap(data, mappedBytes(floats));
        return;
    }
#endif
    (void)floats;
    ::operator delete(data, kAlignment);
}

} // namespace

PooledBuffer::~PooledBuffer() {
    release();
}

PooledBuffer::PooledBuffer(PooledBuffer&& other) noexcept
    : pool_(other.pool_), data_(other.data_), capacity_(other.capacity_) {
    other.pool_ = nullptr;
    other.data_ = nullptr;
    other.capacity_ = 0;
}

PooledBuffer& PooledBuffer::operator=(PooledBuffer&& other) noexcept {
    if (this != &other) {
        release();
        pool_ = other.pool_;
        data_ = other.data_;
        capacity_ = other.capacity_;
        other.pool_ = nullptr;
        other.data_ = nullptr;
        other.capacity_ = 0;
    }
    return *this;
}

void PooledBuffer::release() noexcept {
    if (data_ != nullptr) {
        if (pool_ != nullptr) {
            pool_->giveBack(data_, capacity_);
        } else {
            freeFloats(data_, capacity_);
        }
    }
    pool_ = nullptr;
    data_ = nullptr;
    capacity_ = 0;
}

ImageBufferPool::~ImageBufferPool() {
    trim();
}

ImageBufferPool& ImageBufferPool::shared() {
    // Never destroyed: images held by other static objects or running background work give
    // their buffers back to it while the process exits.
    static ImageBufferPool* const pool = new ImageBufferPool;
    return *pool;
}

PooledBuffer ImageBufferPool::acquire(size_t floats) {
    floats = std::max<size_t>(floats, 1);
    if (!isPooledSize(floats)) {
        return PooledBuffer(nullptr, allocateFloats(floats), floats);
    }
    std::vector<FreeBuffer> stale;
    PooledBuffer found;
    {
        std::lock_guard lock(mutex_);
        evictLocked(Clock::now(), stale);
        const auto best = bestFitLocked(floats);
        if (best != free_.end()) {
            found = PooledBuffer(this, best->data, best->capacity);
            freeBytes_ -= best->capacity * sizeof(float);
            free_.erase(best);
        }
    }
    for (const FreeBuffer& buffer : stale) {
        freeFloats(buffer.data, buffer.capacity);
    }
    if (found) {
        return found;
    }
    return PooledBuffer(this, allocateFloats(floats), floats);
}

std::vector<ImageBufferPool::FreeBuffer>::iterator ImageBufferPool::bestFitLocked(size_t floats) {
    // The smallest kept buffer that fits, unless it would waste more than a quarter.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->capacity >= floats && it->capacity - floats <= floats / 4
            && (best == free_.end() || it->capacity < best->capacity)) {
            best = it;
        }
    }
    return best;
}

void ImageBufferPool::prepare(size_t floats, int threads) {
    floats = std::max<size_t>(floats, 1);
    if (!isPooledSize(floats)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (bestFitLocked(floats) != free_.end()) {
            return;
        }
    }
    PooledBuffer buffer(this, allocateFloats(floats), floats);
    // One write a page makes the system provide it; the contents stay undefined to callers.
    constexpr size_t kPageFloats = 4096 / sizeof(float);
    constexpr size_t kBlockFloats = (size_t(2) << 20) / sizeof(float);
    const size_t blocks = (floats + kBlockFloats - 1) / kBlockFloats;
    float* data = buffer.data();
    parallelForRows(static_cast<int>(std::min<size_t>(blocks, INT_MAX)), threads, 4, [&](int first, int end) {
        const size_t stop = std::min(floats, size_t(end) * kBlockFloats);
        for (size_t i = size_t(first) * kBlockFloats; i < stop; i += kPageFloats) {
            data[i] = 0.0f;
        }
    });
}

void ImageBufferPool::giveBack(float* data, size_t capacity) noexcept {
    std::vector<FreeBuffer> toFree;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        try {
            free_.push_back(FreeBuffer{data, capacity, now});
            freeBytes_ += capacity * sizeof(float);
        } catch (...) {
            toFree.push_back(FreeBuffer{data, capacity, now});
        }
        try {
            evictLocked(now, toFree);
        } catch (...) {
        }
    }
    for (const FreeBuffer& buffer : toFree) {
        freeFloats(buffer.data, buffer.capacity);
    }
}

size_t ImageBufferPool::byteLimitLocked() const {
    if (maxFreeBytes_) {
        return *maxFreeBytes_;
    }
    size_t largest = 0;
    for (const FreeBuffer& buffer : free_) {
        largest = std::max(largest, buffer.capacity * sizeof(float));
    }
    // Beside them the smaller buffers a render makes: its 8-bit picture, a kept decode's.
    return std::max(baseFreeBytes_, largest * kKeptLargestBuffers + largest / 2);
}

void ImageBufferPool::evictLocked(Clock::time_point now, std::vector<FreeBuffer>& toFree) {
    // Oldest first: drop buffers idle too long, then as many as the limits ask.
    std::sort(free_.begin(), free_.end(),
              [](const FreeBuffer& a, const FreeBuffer& b) { return a.releasedAt < b.releasedAt; });
    const size_t limit = byteLimitLocked();
    // Too many buffers: the small ones go before the largest few. The frames of a slider drag
    // release small buffers by the dozen, and dropping the full-size ones for them would make
    // the full render that follows the release touch a gigabyte of fresh pages.
    std::vector<size_t> capacities;
    capacities.reserve(free_.size());
    for (const FreeBuffer& buffer : free_) {
        capacities.push_back(buffer.capacity);
    }
    std::sort(capacities.begin(), capacities.end(), std::greater<>());
    const size_t largestKept = capacities.size() > kKeptLargestBuffers ? capacities[kKeptLargestBuffers - 1] : 0;
    size_t bytes = freeBytes_;
    size_t count = free_.size();
    std::vector<FreeBuffer> kept;
    kept.reserve(free_.size());
    for (const FreeBuffer& buffer : free_) {
        const bool tooMany = count > kMaxFreeBuffers && buffer.capacity < largestKept;
        if (now - buffer.releasedAt > kIdleLifetime || bytes > limit || tooMany) {
            toFree.push_back(buffer);
            bytes -= buffer.capacity * sizeof(float);
            --count;
        } else {
            kept.push_back(buffer);
        }
    }
    // Still too many when the largest are all that is left: the oldest go.
    const size_t excess = kept.size() > kMaxFreeBuffers ? kept.size() - kMaxFreeBuffers : 0;
    for (size_t i = 0; i < excess; ++i) {
        toFree.push_back(kept[i]);
        bytes -= kept[i].capacity * sizeof(float);
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(excess));
    free_.swap(kept);
    freeBytes_ = bytes;
}

void ImageBufferPool::trim() {
    std::vector<FreeBuffer> buffers;
    {
        std::lock_guard lock(mutex_);
        buffers.swap(free_);
        freeBytes_ = 0;
    }
    for (const auto& buffer : buffers) {
        freeFloats(buffer.data, buffer.capacity);
    }
}

void ImageBufferPool::setMaxFreeBytes(size_t bytes) {
    std::vector<FreeBuffer> toFree;
    {
        std::lock_guard lock(mutex_);
        maxFreeBytes_ = bytes;
        evictLocked(Clock::now(), toFree);
    }
    for (const FreeBuffer& buffer : toFree) {
        freeFloats(buffer.data, buffer.capacity);
    }
}

size_t ImageBufferPool::freeBufferCount() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

void ImageBufferPool::giveLargeBlocksBackWhenFreed() {
#if defined(__GLIBC__)
    // A fixed threshold also ends glibc's habit of raising it to the size of the last large
    // block freed, which is what lets picture-sized blocks pile up in the per-thread heaps.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeBlockBytes));
    // Setting it leaves the trim threshold at its small default, and a heap would then hand
    // back every few megabytes at its top as soon as they are freed (a file's bytes, a reduced
    // decode) and fault them in again for the next photo: an import's previews paid half
    // again their processor time for it. A heap keeps up to this much free at its top.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptHeapTopBytes));
    // One heap a core rather than glibc's eight, so that what the heaps keep grows with the
    // photos made at once, not with the threads that ever made one: an import's steps move
    // among the worker's threads, and a heap of each of them kept a photo's worth.
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        cores = CPU_COUNT(&usable);
    }
    mallopt(M_ARENA_MAX, static_cast<int>(std::clamp(cores, 1L, 1024L)));
#endif
}

} // namespace tavrin
