#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"
#include "viewer/PreviewImageSource.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <optional>

namespace tavrin::test {

// A preview cache stand-in: memory hits from `memory`, decodes held until the test completes
// them, file sizes from `fileSizes`.
class FakeImageSource : public PreviewImageSource {
public:
    struct Request {
        LibraryAsset asset;
        ImageKind kind;
        Completion completion;
        StillWanted stillWanted;
    };

    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) override;
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion) override;
    std::optional<DecodedImage> requestDecodedImageIfWanted(const LibraryAsset& asset, ImageKind kind,
                                                            Completion completion, StillWanted stillWanted) override;
    std::optional<DecodedImage> decodeImageNow(const LibraryAsset& asset, ImageKind kind) override;
    std::optional<QSize> imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) override;

    // A file decodeImageNow() reads (into memory, as the cache does).
    void putOnDisk(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image);
    void putInMemory(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image);
    void setFileSize(const LibraryAsset& asset, ImageKind kind, const QSize& size);
    // Drops every memory entry, as a regeneration does.
    void forgetMemory() { memory_.clear(); }
    // Completes the request at `index` (then removes it) with an image or, without one, a failure.
    void complete(int index, const std::optional<DecodedImage>& image);
    // Completes the request at `index` (then removes it) with that failure.
    void fail(int index, const ImageLoadError& error);
    int requestCount(ImageKind kind) const;
    // The worker takes up the request at `index` (then removes it): a request no longer wanted
    // is dropped unstarted (counted in `droppedUnstarted`), any other one is decoded (counted in
    // `decoded`) and completed like complete() does.
    void run(int index, const std::optional<DecodedImage>& image);

    QList<Request> pending;
    QList<Request> history;
    int cachedLookups = 0;
    int droppedUnstarted = 0;
    int decoded = 0;
    // Files read at once by decodeImageNow().
    int decodedNow = 0;

private:
    static QString keyOf(const LibraryAsset& asset, ImageKind kind);
    QHash<QString, DecodedImage> memory_;
    QHash<QString, QSize> fileSizes_;
    QHash<QString, DecodedImage> disk_;
};

// An asset with an identifier, a name and paths.
LibraryAsset makeAsset(const QString& name);
// A decoded image that claims `pixels` while holding a small picture of `picture` (default:
// the same size), so that size maths can be tested without large allocations.
DecodedImage makeDecoded(const QSize& pixels, const QSize& picture = QSize(), QColor color = Qt::gray);

} // namespace tavrin::test
