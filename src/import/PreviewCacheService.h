#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Error.h"
#include "import/PreviewWarmup.h"
#include "rendering/BackgroundWorker.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

// The three kinds of cache image; each has its own memory cache and limit, and its name begins
// its cache keys.
enum class ImageKind { thumbnail, preview, fullDefinition };
QString imageKindName(ImageKind kind);

// A decoded cache image. The pixels are shared between copies and freed with the last one.
struct DecodedImage {
    QImage image;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;

    bool operator==(const DecodedImage& other) const {
        return image.cacheKey() == other.image.cacheKey() && pixelWidth == other.pixelWidth &&
               pixelHeight == other.pixelHeight;
    }
};

// Why an image could not be loaded. It carries no text of its own: its description is a
// generic one.
class ImageLoadError : public Error {
public:
    enum class Case { missingFile, decodeFailed, missingFilePath };

    static ImageLoadError missingFile(const QString& filePath) { return {Case::missingFile, filePath}; }
    static ImageLoadError decodeFailed(const QString& filePath) { return {Case::decodeFailed, filePath}; }
    static ImageLoadError missingFilePath() { return {Case::missingFilePath, QString()}; }

    Case errorCase() const noexcept { return case_; }
    const QString& filePath() const noexcept { return filePath_; }

private:
    ImageLoadError(Case errorCase, QString filePath);
    Case case_;
    QString filePath_;
};

// Maps assets to their cache files, decodes them off the main thread, and keeps the decoded
// images in three bounded memory caches. `stateLock` guards the caches and the warm-up
// revision and is never held during file work or decoding.
class PreviewCacheService final {
public:
    // Returns a cache root folder (creating it when missing) or throws.
    using DirectoryProvider = std::function<QString()>;
    using Completion = std::function<void(WorkResult<DecodedImage>)>;

    PreviewCacheService(BackgroundWorker& backgroundExecutor, DirectoryProvider previewCacheDirectoryProvider,
                        DirectoryProvider fullDefinitionCacheDirectoryProvider);

    // The process-wide instance: the shared worker and the "Previews" and "FullDefinition" folders.
    static PreviewCacheService& shared();
    static int cacheLimit(ImageKind kind);

    // Where the asset's image of that kind lives; no file-system check.
    std::optional<QString> imageFilePath(const LibraryAsset& asset, ImageKind kind) const;
    std::optional<QString> temporaryFullDefinitionFilePath(const LibraryAsset& asset) const;
    static QString cacheKey(ImageKind kind, const QString& filePath);

    // Memory only; never decodes.
    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) const;

    // A memory hit is returned and, before this returns, handed to the completion on the
    // calling thread. No path: the completion gets `missingFilePath` at once. Otherwise returns none
    // and decodes on the worker; the image is stored and the completion called on the main
    // thread, or the completion gets `missingFile` / `decodeFailed` and nothing is stored.
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion = {});

    // Always decodes from disk on the worker and stores the result; waits for it. None for a
    // missing path, file or undecodable file. Called by the warm-up from background threads.
    std::optional<DecodedImage> loadDecodedImage(const LibraryAsset& asset, ImageKind kind);

    // Removes the asset's three memory entries (after its files were rewritten).
    void evictCachedImages(const LibraryAsset& asset);
    // Memory entries, cache files and emptied dated folders of deleted assets. Only files inside
    // the cache folders are deleted, whatever path a catalog row names.
    void removeCachedFiles(const QList<LibraryAsset>& assets);
    // Empties memory, resets the warm-up revision and deletes both cache roots.
    void resetCaches();

    // Decodes the previews (up to 20) and then the full-definition images (up to 4) around the
    // selection into their memory caches, each cache then holding exactly its window. Blocks
    // until done or superseded by a newer revision; run it off the main thread (for example
    // through BackgroundWorker::submit). Never fails.
    void warmUpPreviews(const QList<LibraryAsset>& assets, const std::optional<QUuid>& selectedAssetID,
                        PreviewSelectionIntent intent, qint64 revision);

    qint64 latestPreviewWarmupRevision() const;
    int cachedImageCount(ImageKind kind) const;

    // Decodes a cache file at its stored size, without orientation. Throws ImageLoadError.
    static DecodedImage decodeImageFile(const QString& filePath);
    // Deletes the empty folders above a file, up to and including the root; a folder holding
    // only hidden entries counts as empty.
    static void removeEmptyParentFolders(const QString& filePath, const QString& root);
    static bool isWithinFolder(const QString& path, const QString& folder);

private:
    using Cache = QHash<QString, DecodedImage>;
    Cache& cacheFor(ImageKind kind);
    const Cache& cacheFor(ImageKind kind) const;
    static void trim(Cache& cache, int limit);
    void storeDecodedImage(const DecodedImage& image, const QString& filePath, ImageKind kind);
    void removeKey(ImageKind kind, const QString& key);
    void decodeWarmupWindow(const QList<LibraryAsset>& assets, const PreviewWarmupWindow& window, ImageKind kind,
                            qint64 revision);
    bool isCurrentRevision(qint64 revision) const;
    std::optional<QString> root(const DirectoryProvider& provider) const;
    void removeCacheFileIfInside(const std::optional<QString>& filePath, const QStringList& roots) const;

    mutable QMutex stateLock;
    Cache thumbnailCache;
    Cache previewCache;
    Cache fullDefinitionCache;
    qint64 latestPreviewWarmupRevision_ = 0;
    BackgroundWorker& backgroundExecutor;
    DirectoryProvider previewCacheDirectoryProvider;
    DirectoryProvider fullDefinitionCacheDirectoryProvider;
};

} // namespace tavrin
