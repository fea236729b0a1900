/*
 * Routes the image-source calls of the review views to a preview cache service, passing the memory
 * lookup and both kinds of decode straight through. The one call with its own logic,
 * imageFilePixelSize, finds the cache file's path and reads only its header, turning any exception
 * or non-positive size into none.
 */
#include "viewer/PreviewImageSource.h"

#include "rendering/ImageDecoding.h"

namespace tavrin {

// A function-local static, built on the first call and shared for the rest of the process.
PreviewCacheImageSource& PreviewCacheImageSource::shared() {
    static PreviewCacheImageSource source(PreviewCacheService::shared());
    return source;
}

std::optional<DecodedImage> PreviewCacheImageSource::cachedImage(const LibraryAsset& asset, ImageKind kind) {
    return cache_.cachedImage(asset, kind);
}

std::optional<DecodedImage> PreviewCacheImageSource::requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                                         Completion completion) {
    return cache_.requestDecodedImage(asset, kind, std::move(completion));
}

std::optional<DecodedImage> PreviewCacheImageSource::requestDecodedImageIfWanted(const LibraryAsset& asset,
                                                                                 ImageKind kind, Completion completion,
                                                                                 StillWanted stillWanted) {
    // Passes stillWanted on, so the cache can drop a decode nobody wants any more, instead of the
    // base class's fallback that ignores it.
    return cache_.requestDecodedImage(asset, kind, std::move(completion), std::move(stillWanted));
}

std::optional<DecodedImage> PreviewCacheImageSource::decodeImageNow(const LibraryAsset& asset, ImageKind kind) {
    return cache_.decodeImageNow(asset, kind);
}

std::optional<QSize> PreviewCacheImageSource::imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) {
    std::optional<QString> path;
    // A throw from imageFilePath and an absent path both give none.
    try {
        path = cache_.imageFilePath(asset, kind);
    } catch (...) {
        return std::nullopt; // no full-definition folder
    }
    if (!path) {
        return std::nullopt;
    }
    // Errors while reading the header are swallowed; a zero or negative width or height also gives
    // none.
    try {
        // As stored, like the cache decoder reads the file.
        const ImageHeader header = readImageHeader(*path, ImageOrientation::asStored);
        if (header.width > 0 && header.height > 0) {
            return QSize(header.width, header.height);
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace tavrin
