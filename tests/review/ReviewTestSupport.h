#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"
#include "review/PreviewImageSource.h"
#include "review/SingleShotScheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <chrono>
#include <optional>

namespace tavrin::test {

// Time by hand for the review views' debouncers and retry timers: schedulers made by factory()
// run their actions only when advance() passes their due time.
class ManualClock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    SchedulerFactory factory();
    // Moves time on by `step`, running every action that falls due, in time order.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }
    int pendingCount() const;

private:
    class Scheduler;
    friend class Scheduler;

    std::chrono::milliseconds now_{0};
    QList<Scheduler*> schedulers_;
};

// A preview cache stand-in: memory hits from `memory`, decodes held until the test completes
// them, file sizes from `fileSizes`.
class FakeImageSource : public PreviewImageSource {
public:
    struct Request {
        LibraryAsset asset;
        ImageKind kind;
        Completion completion;
    };

    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) override;
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion) override;
    std::optional<QSize> imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) override;

    void putInMemory(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image);
    void setFileSize(const LibraryAsset& asset, ImageKind kind, const QSize& size);
    // Drops every memory entry, as a regeneration does.
    void forgetMemory() { memory_.clear(); }
    // Completes the request at `index` (then removes it) with an image or, without one, a failure.
    void complete(int index, const std::optional<DecodedImage>& image);
    int requestCount(ImageKind kind) const;

    QList<Request> pending;
    QList<Request> history;
    int cachedLookups = 0;

private:
    static QString keyOf(const LibraryAsset& asset, ImageKind kind);
    QHash<QString, DecodedImage> memory_;
    QHash<QString, QSize> fileSizes_;
};

// An asset with an identifier, a name and paths.
LibraryAsset makeAsset(const QString& name);
// A decoded image that claims `pixels` while holding a small picture of `picture` (default:
// the same size), so that size maths can be tested without large allocations.
DecodedImage makeDecoded(const QSize& pixels, const QSize& picture = QSize(), QColor color = Qt::gray);

} // namespace tavrin::test
