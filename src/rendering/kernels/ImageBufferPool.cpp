#include "rendering/kernels/ImageBufferPool.h"

#include <algorithm>
#include <new>

namespace tavrin {

namespace {

constexpr std::align_val_t kAlignment{64};
// A kept buffer nobody asked for in this long is handed back to the system.
constexpr auto kIdleLifetime = std::chrono::seconds(30);
constexpr size_t kMaxFreeBuffers = 6;

float* allocateFloats(size_t floats) {
    if (floats > SIZE_MAX / sizeof(float)) {
        throw std::bad_alloc();
    }
    // Deliberately uninitialised: every pass writes all of its output.
    return static_cast<float*>(::operator new(floats * sizeof(float), kAlignment));
}

void freeFloats(float* data) noexcept {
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
            freeFloats(data_);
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
    if (floats * sizeof(float) < kMinPooledBytes) {
        return PooledBuffer(nullptr, allocateFloats(floats), floats);
    }
    std::vector<float*> stale;
    PooledBuffer found;
    {
        std::lock_guard lock(mutex_);
        evictLocked(Clock::now(), stale);
        // The smallest kept buffer that fits, unless it would waste more than a quarter.
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->capacity >= floats && it->capacity - floats <= floats / 4
                && (best == free_.end() || it->capacity < best->capacity)) {
                best = it;
            }
        }
        if (best != free_.end()) {
            found = PooledBuffer(this, best->data, best->capacity);
            freeBytes_ -= best->capacity * sizeof(float);
            free_.erase(best);
        }
    }
    for (float* buffer : stale) {
        freeFloats(buffer);
    }
    if (found) {
        return found;
    }
    return PooledBuffer(this, allocateFloats(floats), floats);
}

void ImageBufferPool::giveBack(float* data, size_t capacity) noexcept {
    std::vector<float*> toFree;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        try {
            free_.push_back(FreeBuffer{data, capacity, now});
            freeBytes_ += capacity * sizeof(float);
        } catch (...) {
            toFree.push_back(data);
        }
        try {
            evictLocked(now, toFree);
        } catch (...) {
        }
    }
    for (float* buffer : toFree) {
        freeFloats(buffer);
    }
}

void ImageBufferPool::evictLocked(Clock::time_point now, std::vector<float*>& toFree) {
    // Oldest first: drop buffers idle too long, then as many as the limits ask.
    std::sort(free_.begin(), free_.end(),
              [](const FreeBuffer& a, const FreeBuffer& b) { return a.releasedAt < b.releasedAt; });
    size_t drop = 0;
    size_t bytes = freeBytes_;
    while (drop < free_.size()
           && (now - free_[drop].releasedAt > kIdleLifetime || bytes > maxFreeBytes_
               || free_.size() - drop > kMaxFreeBuffers)) {
        bytes -= free_[drop].capacity * sizeof(float);
        ++drop;
    }
    toFree.reserve(toFree.size() + drop);
    for (size_t i = 0; i < drop; ++i) {
        toFree.push_back(free_[i].data);
    }
    free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(drop));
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
        freeFloats(buffer.data);
    }
}

void ImageBufferPool::setMaxFreeBytes(size_t bytes) {
    std::vector<float*> toFree;
    {
        std::lock_guard lock(mutex_);
        maxFreeBytes_ = bytes;
        evictLocked(Clock::now(), toFree);
    }
    for (float* buffer : toFree) {
        freeFloats(buffer);
    }
}

size_t ImageBufferPool::freeBytes() const {
    std::lock_guard lock(mutex_);
    return freeBytes_;
}

size_t ImageBufferPool::freeBufferCount() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

} // namespace tavrin
