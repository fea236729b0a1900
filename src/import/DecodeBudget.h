#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

namespace tavrin {

// Bytes of full-size decodes in flight, with a limit. A decode larger than the whole limit runs
// when nothing else is in flight, so every file gets its turn.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 limit) : limit_(limit) {}

    void acquire(qint64 bytes) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + bytes <= limit_; });
        inFlight_ += bytes;
    }

    void release(qint64 bytes) {
        {
            const std::lock_guard lock(mutex_);
            inFlight_ -= bytes;
        }
        released_.notify_all();
    }

    // Holds its bytes until released or destroyed.
    class Hold {
    public:
        Hold(DecodeBudget& budget, qint64 bytes) : budget_(budget), bytes_(bytes) { budget_.acquire(bytes_); }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release() {
            if (bytes_ >= 0) {
                budget_.release(bytes_);
                bytes_ = -1;
            }
        }

    private:
        DecodeBudget& budget_;
        qint64 bytes_;
    };

private:
    const qint64 limit_;
    std::mutex mutex_;
    std::condition_variable released_;
    qint64 inFlight_ = 0;
};

} // namespace tavrin
