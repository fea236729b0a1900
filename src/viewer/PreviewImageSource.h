#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"

#include <QSize>
#include <functional>
#include <optional>

namespace tavrin {

// What the review views need of the preview cache: memory hits, decodes delivered on the main
// thread, and the pixel size of a cache file read from its header. Views take it as an interface
// so that tests and benchmarks can hand in their own.
class PreviewImageSource {
public:
    using Completion = std::function<void(WorkResult<DecodedImage>)>;
    using StillWanted = PreviewCacheService::StillWanted;

    virtual ~PreviewImageSource() = default;

    // The memory cache only; never reads the disk.
    virtual std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) = 0;
    // A memory hit is returned and handed to the completion at once; otherwise the file is
    // decoded in the background and the completion runs later on the main thread.
    virtual std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                            Completion completion) = 0;
    // The same, but a decode that `stillWanted` (asked on the worker right before it starts)
    // declines is dropped unstarted and completes with a cancellation. A source that cannot
    // drop decodes just decodes.
    virtual std::optional<DecodedImage> requestDecodedImageIfWanted(const LibraryAsset& asset, ImageKind kind,
                                                                    Completion completion, StillWanted stillWanted) {
        static_cast<void>(stillWanted);
        return requestDecodedImage(asset, kind, std::move(completion));
    }
    // Decodes the file on the calling thread and keeps the image in memory; none when there is no
    // file or it cannot be read. Only for the small thumbnails. A source that cannot decode at
    // once gives none.
    virtual std::optional<DecodedImage> decodeImageNow(const LibraryAsset& asset, ImageKind kind) {
        static_cast<void>(asset);
        static_cast<void>(kind);
        return std::nullopt;
    }
    // The stored pixel size of the asset's cache file of that kind, from the file's header; none
    // when there is no file or it cannot be read. Never decodes.
    virtual std::optional<QSize> imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) = 0;
};

// The source over a preview cache service (by default the process-wide one).
class PreviewCacheImageSource final : public PreviewImageSource {
public:
    explicit PreviewCacheImageSource(PreviewCacheService& cache) : cache_(cache) {}

    // Over PreviewCacheService::shared().
    static PreviewCacheImageSource& shared();

    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) override;
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion) override;
    std::optional<DecodedImage> requestDecodedImageIfWanted(const LibraryAsset& asset, ImageKind kind,
                                                            Completion completion, StillWanted stillWanted) override;
    std::optional<DecodedImage> decodeImageNow(const LibraryAsset& asset, ImageKind kind) override;
    std::optional<QSize> imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) override;

    PreviewCacheService& cache() const { return cache_; }

private:
    PreviewCacheService& cache_;
};

} // namespace tavrin
