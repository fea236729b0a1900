/*
 * Supplies a fake image source for the viewer tests, plus helpers that build assets and decoded
 * images. FakeImageSource keeps three maps under one key per asset and kind: decoded images in
 * memory, images on disk that decodeImageNow can read, and file pixel sizes. A request that misses
 * memory waits in pending until the test calls run, complete or fail with its index. Each of these
 * removes the entry and calls the request's completion. Every request, hit or miss, is also logged
 * in history.
 */
#include "ViewerTestSupport.h"

#include "import/PreviewCacheService.h"

#include <QDir>
#include <algorithm>

namespace tavrin::test {

// The kind's name, a colon and the asset id, so each asset holds one image per kind.
QString FakeImageSource::keyOf(const LibraryAsset& asset, ImageKind kind) {
    return imageKindName(kind) + QLatin1Char(':') + asset.id.toString();
}

// Every lookup is counted, misses included.
std::optional<DecodedImage> FakeImageSource::cachedImage(const LibraryAsset& asset, ImageKind kind) {
    ++cachedLookups;
    const auto found = memory_.constFind(keyOf(asset, kind));
    if (found == memory_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<DecodedImage> FakeImageSource::requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                                 Completion completion) {
    // Logged before the memory check, with a copy of the completion, so requestCount also sees
    // requests answered from memory.
    history.append(Request{asset, kind, completion, {}});
    if (std::optional<DecodedImage> hit = cachedImage(asset, kind)) {
        // A memory hit calls the completion at once, before returning, and queues nothing.
        if (completion) {
            completion(WorkResult<DecodedImage>::success(*hit));
        }
        return hit;
    }
    // Indices into pending shift as entries are taken, so tests take index 0 or walk it backwards.
    pending.append(Request{asset, kind, std::move(completion), {}});
    return std::nullopt;
}

std::optional<QSize> FakeImageSource::imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) {
    const auto found = fileSizes_.constFind(keyOf(asset, kind));
    if (found == fileSizes_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<DecodedImage> FakeImageSource::decodeImageNow(const LibraryAsset& asset, ImageKind kind) {
    const auto found = disk_.constFind(keyOf(asset, kind));
    if (found == disk_.constEnd()) {
        return std::nullopt;
    }
    // Only a successful read counts, and it is copied into memory so the next lookup hits without
    // another read.
    ++decodedNow;
    putInMemory(asset, kind, *found);
    return *found;
}

void FakeImageSource::putOnDisk(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image) {
    disk_.insert(keyOf(asset, kind), image);
}

void FakeImageSource::putInMemory(const LibraryAsset& asset, ImageKind kind, const DecodedImage& image) {
    memory_.insert(keyOf(asset, kind), image);
}

void FakeImageSource::setFileSize(const LibraryAsset& asset, ImageKind kind, const QSize& size) {
    fileSizes_.insert(keyOf(asset, kind), size);
}

std::optional<DecodedImage> FakeImageSource::requestDecodedImageIfWanted(const LibraryAsset& asset, ImageKind kind,
                                                                         Completion completion,
                                                                         StillWanted stillWanted) {
    std::optional<DecodedImage> hit = requestDecodedImage(asset, kind, std::move(completion));
    // On a miss the last pending entry is the one just queued; on a hit the predicate is dropped.
    if (!hit && !pending.isEmpty()) {
        pending.last().stillWanted = std::move(stillWanted);
    }
    return hit;
}

void FakeImageSource::run(int index, const std::optional<DecodedImage>& image) {
    // A request no longer wanted is removed and answered with a cancelled error, without counting
    // as decoded.
    if (pending[index].stillWanted && !pending[index].stillWanted()) {
        Request request = pending.takeAt(index);
        ++droppedUnstarted;
        if (request.completion) {
            request.completion(
                WorkResult<DecodedImage>::failure(std::make_exception_ptr(ImageLoadError::cancelled(QStringLiteral("/x")))));
        }
        return;
    }
    ++decoded;
    complete(index, image);
}

void FakeImageSource::complete(int index, const std::optional<DecodedImage>& image) {
    Request request = pending.takeAt(index);
    if (!request.completion) {
        return;
    }
    // The image enters memory before the completion runs, so later requests for it hit; no image
    // reports a missing file.
    if (image) {
        putInMemory(request.asset, request.kind, *image);
        request.completion(WorkResult<DecodedImage>::success(*image));
    } else {
        request.completion(
            WorkResult<DecodedImage>::failure(std::make_exception_ptr(ImageLoadError::missingFile(QStringLiteral("/x")))));
    }
}

void FakeImageSource::fail(int index, const ImageLoadError& error) {
    Request request = pending.takeAt(index);
    if (request.completion) {
        request.completion(WorkResult<DecodedImage>::failure(std::make_exception_ptr(error)));
    }
}

int FakeImageSource::requestCount(ImageKind kind) const {
    // Counts history rather than pending, so memory hits are included.
    return static_cast<int>(
        std::count_if(history.begin(), history.end(), [kind](const Request& r) { return r.kind == kind; }));
}

LibraryAsset makeAsset(const QString& name) {
    LibraryAsset asset;
    // A fresh id each call keeps two assets with the same name under different keys.
    asset.id = QUuid::createUuid();
    asset.fileName = name;
    asset.filePath = QStringLiteral("/photos/") + name;
    asset.thumbnailPath = QStringLiteral("/cache/thumbs/") + name + QStringLiteral(".jpg");
    asset.previewPath = QStringLiteral("/cache/previews/") + name + QStringLiteral(".jpg");
    return asset;
}

DecodedImage makeDecoded(const QSize& pixels, const QSize& picture, QColor color) {
    // An invalid picture size falls back to the pixel size; the reported width and height always
    // come from pixels, so an 8×8 image can stand for a 1024×683 one.
    const QSize size = picture.isValid() ? picture : pixels;
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return DecodedImage{image, pixels.width(), pixels.height()};
}

} // namespace tavrin::test
