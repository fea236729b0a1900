#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Error.h"
#include "import/PreviewWarmup.h"
#include "rendering/BackgroundWorker.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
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

// Why an image could not be loaded; it carries the file, its description only the case.
class ImageLoadError : public Error {
public:
    enum class Case { missingFile, decodeFailed, missingFilePath, cancelled };

    static ImageLoadError missingFile(const QString& filePath) { return {Case::missingFile, filePath}; }
    static ImageLoadError decodeFailed(const QString& filePath) { return {Case::decodeFailed, filePath}; }
    static ImageLoadError missingFilePath() { return {Case::missingFilePath, QString()}; }
    // The decode was no longer wanted when its turn came: nothing was read.
    static ImageLoadError cancelled(const QString& filePath) { return {Case::cancelled, filePath}; }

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
    // Asked on the worker right before a decode starts: false drops the decode unstarted.
    using StillWanted = std::function<bool()>;

    // How long a warm-up waits after its selection before decoding previews (so the visible
    // decode goes first) and before decoding full-definition images (so stepping through photos
    // never starts one for a photo the user is about to leave).
    static constexpr std::chrono::milliseconds previewWarmupRest{60};
    static constexpr std::chrono::milliseconds fullDefinitionWarmupRest{400};
    static constexpr int thumbnailReadAhead = 10;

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
    // A decode of the preview or full-definition kind is a visible one: warm-ups wait while one
    // is pending. When `stillWanted` says no as the decode is about to start, nothing is decoded
    // and the completion gets `cancelled`. A full-size picture is decoded into room made first
    // (its cache and the decode together stay within the limit) and is not stored when
    // `stillWanted` says no once it is decoded.
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion = {}, StillWanted stillWanted = {});

    // Always decodes from disk on the worker and stores the result; waits for it. None for a
    // missing path, file or undecodable file. Called by the warm-up from background threads.
    std::optional<DecodedImage> loadDecodedImage(const LibraryAsset& asset, ImageKind kind);
    // The same on the calling thread, for the small thumbnails (a millisecond or two): a step
    // through photos then shows one at once instead of waiting its turn on the worker.
    std::optional<DecodedImage> decodeImageNow(const LibraryAsset& asset, ImageKind kind);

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
    // through BackgroundWorker::submit). Never fails. It yields to visible decodes: each of its
    // decodes waits until none is pending, and until its revision has rested (previewWarmupRest,
    // fullDefinitionWarmupRest). Positions nearest the selection go first. Before either, the
    // thumbnails of the next `thumbnailReadAhead` photos in the direction of travel (half on
    // each side for a jump) are read, without waiting: a held arrow key finds the photo it
    // arrives at in memory.
    void warmUpPreviews(const QList<LibraryAsset>& assets, const std::optional<QUuid>& selectedAssetID,
                        PreviewSelectionIntent intent, qint64 revision);
    // A newer warm-up revision was asked for (the selection moved): a running warm-up of an
    // older revision stops before its next decode, and one still waiting to start never does.
    void supersedePreviewWarmups(qint64 revision);
    // Visible decodes started and not yet finished.
    int pendingVisibleDecodes() const;

    qint64 latestPreviewWarmupRevision() const;
    int cachedImageCount(ImageKind kind) const;

    // Decodes a cache file at its stored size, without orientation. Throws ImageLoadError.
    static DecodedImage decodeImageFile(const QString& filePath);
    // Deletes the empty folders above a file, up to and including the root; a folder holding
    // only hidden entries counts as empty.
    static void removeEmptyParentFolders(const QString& filePath, const QString& root);
    static bool isWithinFolder(const QString& path, const QString& folder);

private:
    // An image with the moment it was last stored or looked up (a count, not a time).
    struct CacheEntry {
        DecodedImage image;
        quint64 lastUse = 0;
    };
    using Cache = QHash<QString, CacheEntry>;
    // The caches are mutable (a lookup marks its entry as used), so a const lookup reaches them too.
    Cache& cacheFor(ImageKind kind) const;
    quint64 nextUse() const { return ++useClock_; }
    // Least recently used first, never `kept` (the image just asked for: the one on screen),
    // until the cache holds `limit` entries.
    static void trim(Cache& cache, int limit, const QString& kept = {});
    QString& lastRequestedKey(ImageKind kind) { return lastRequestedKeys_[static_cast<int>(kind)]; }
    void storeDecodedImage(const DecodedImage& image, const QString& filePath, ImageKind kind);
    void removeKey(ImageKind kind, const QString& key);
    // Removes the kind's entries whose keys are not listed, but the one last asked for.
    void dropAllBut(ImageKind kind, const QSet<QString>& keys);
    void readThumbnailsAhead(const QList<LibraryAsset>& assets, int selectedIndex, PreviewSelectionIntent intent,
                             qint64 revision);
    void decodeWarmupWindow(const QList<LibraryAsset>& assets, const PreviewWarmupWindow& window, int selectedIndex,
                            PreviewSelectionIntent intent, ImageKind kind, qint64 revision);
    bool isCurrentRevision(qint64 revision) const;
    // Waits until a warm-up decode of that kind may start; false when the revision was superseded.
    bool waitForWarmupTurn(qint64 revision, ImageKind kind);
    void endVisibleDecode();
    std::optional<QString> root(const DirectoryProvider& provider) const;
    void removeCacheFileIfInside(const std::optional<QString>& filePath, const QStringList& roots) const;

    mutable QMutex stateLock;
    // A lookup marks its entry as used, so the caches change under a const lookup too.
    mutable Cache thumbnailCache;
    mutable Cache previewCache;
    mutable Cache fullDefinitionCache;
    mutable std::atomic<quint64> useClock_{0};
    // The key each kind was last asked for by a view (under `stateLock`).
    QString lastRequestedKeys_[3];
    qint64 latestPreviewWarmupRevision_ = 0;
    // When the latest revision began (steady clock), and the visible decodes on their way.
    std::chrono::steady_clock::time_point latestWarmupRevisionAt_ = std::chrono::steady_clock::now();
    int visibleDecodesPending_ = 0;
    QWaitCondition warmupWake;
    BackgroundWorker& backgroundExecutor;
    DirectoryProvider previewCacheDirectoryProvider;
    DirectoryProvider fullDefinitionCacheDirectoryProvider;
};

} // namespace tavrin
