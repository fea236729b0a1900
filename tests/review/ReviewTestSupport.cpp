/*
 * Implements the hand-driven clock and the fake image source of the Review tests, plus two
 * factories for assets and decoded images. Each Scheduler from the clock's factory registers with
 * its clock while it exists and holds at most one due time and action. advance() runs due actions
 * one at a time in due order, setting now to each due time first, so an action scheduled again
 * within the step also runs. FakeImageSource records every request in history and answers memory
 * hits at once. It queues misses in pending until the test calls complete().
 */
#include "ReviewTestSupport.h"

#include "import/PreviewCacheService.h"

#include <QDir>
#include <algorithm>

namespace tavrin::test {

// Holds one pending action; scheduling again replaces the earlier due time and action.
class ManualClock::Scheduler final : public SingleShotScheduler {
public:
    // Registers on construction and unregisters on destruction, so advance() only visits live
    // schedulers; the clock must outlive every scheduler it made.
    explicit Scheduler(ManualClock& clock) : clock_(clock) { clock_.schedulers_.append(this); }
    ~Scheduler() override { clock_.schedulers_.removeAll(this); }

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        // Negative delays clamp to zero. For example, at now 100 ms a delay of -5 ms is due at 100
        // ms, never in the past.
        due_ = clock_.now_ + std::max(delay, std::chrono::milliseconds(0));
        action_ = std::move(action);
    }
    void cancel() override {
        due_.reset();
        action_ = nullptr;
    }
    bool isPending() const override { return due_.has_value(); }

    std::optional<std::chrono::milliseconds> due_;
    std::function<void()> action_;

private:
    ManualClock& clock_;
};

SchedulerFactory ManualClock::factory() {
    return [this]() -> std::unique_ptr<SingleShotScheduler> { return std::make_unique<Scheduler>(*this); };
}

int ManualClock::pendingCount() const {
    return static_cast<int>(std::count_if(schedulers_.begin(), schedulers_.end(),
                                          [](const Scheduler* s) { return s->isPending(); }));
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds target = now_ + step;
    for (;;) {
        Scheduler* next = nullptr;
        for (Scheduler* scheduler : schedulers_) {
            // The strict comparison keeps the first registered scheduler when two are due at the
            // same time.
            if (scheduler->due_ && *scheduler->due_ <= target && (!next || *scheduler->due_ < *next->due_)) {
                next = scheduler;
            }
        }
        if (!next) {
            break;
        }
        // Now moves to the due time before the action runs, so an action that reads now() or
        // reschedules sees the time it fired at.
        now_ = *next->due_;
        // The action is moved out and the scheduler cancelled before the call, so an action that
        // reschedules its own scheduler is not wiped afterwards.
        std::function<void()> action = std::move(next->action_);
        next->cancel();
        if (action) {
            action();
        }
    }
    // Time ends at the target even when nothing was due. For example, advance(300 ms) from 0
    // leaves now at 300 with a task due at 400 still pending.
    now_ = target;
}

QString FakeImageSource::keyOf(const LibraryAsset& asset, ImageKind kind) {
    return imageKindName(kind) + QLatin1Char(':') + asset.id.toString();
}

std::optional<DecodedImage> FakeImageSource::cachedImage(const LibraryAsset& asset, ImageKind kind) {
    ++cachedLookups;
    const auto found = memory_.constFind(keyOf(asset, kind));
    if (found == memory_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// Every request enters history, hits included. A hit calls its completion at once and returns the
// image; a miss is queued with its completion and returns nullopt.
std::optional<DecodedImage> FakeImageSource::requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                                 Completion completion) {
    // History gets a copy of the completion, so the pending entry below can take the original by
    // move.
    history.append(Request{asset, kind, completion});
    if (std::optional<DecodedImage> hit = cachedImage(asset, kind)) {
        if (completion) {
            completion(WorkResult<DecodedImage>::success(*hit));
        }
        return hit;
    }
    pending.append(Request{asset, kind, std::move(completion)});
    return std::nullopt;
}

std::optional<QSize> FakeImageSource::imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) {
    const auto found = fileSizes_.constFind(keyOf(asset, kind));
    if (found == fileSizes_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void FakeImageSource::putInMemory(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image) {
    memory_.insert(keyOf(asset, kind), image);
}

void FakeImageSource::setFileSize(const LibraryAsset& asset, ImageKind kind, const QSize& size) {
    fileSizes_.insert(keyOf(asset, kind), size);
}

// The request leaves pending first, so later indices shift down by one. A request without a
// completion is dropped, and its image is not stored.
void FakeImageSource::complete(int index, const std::optional<DecodedImage>& image) {
    Request request = pending.takeAt(index);
    if (!request.completion) {
        return;
    }
    if (image) {
        // A success is cached first, so a later request for the same asset and kind hits memory.
        putInMemory(request.asset, request.kind, *image);
        request.completion(WorkResult<DecodedImage>::success(*image));
    } else {
        request.completion(
            WorkResult<DecodedImage>::failure(std::make_exception_ptr(ImageLoadError::missingFile(QStringLiteral("/x")))));
    }
}

int FakeImageSource::requestCount(ImageKind kind) const {
    return static_cast<int>(
        std::count_if(history.begin(), history.end(), [kind](const Request& r) { return r.kind == kind; }));
}

LibraryAsset makeAsset(const QString& name) {
    LibraryAsset asset;
    asset.id = QUuid::createUuid();
    asset.fileName = name;
    asset.filePath = QStringLiteral("/photos/") + name;
    asset.thumbnailPath = QStringLiteral("/cache/thumbs/") + name + QStringLiteral(".jpg");
    asset.previewPath = QStringLiteral("/cache/previews/") + name + QStringLiteral(".jpg");
    return asset;
}

// The QImage has the picture size while DecodedImage reports the pixel size. For example, pixels
// 6000x4000 with picture 60x40 allocates 60x40 but reports 6000x4000; an invalid picture falls
// back to the pixel size.
DecodedImage makeDecoded(const QSize& pixels, const QSize& picture, QColor color) {
    const QSize size = picture.isValid() ? picture : pixels;
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return DecodedImage{image, pixels.width(), pixels.height()};
}

} // namespace tavrin::test
