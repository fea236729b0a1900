#include "import/PreviewCacheService.h"

#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "core/Identifiers.h"
#include "rendering/ImageDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace tavrin {

namespace {

// What failed, in words; the cache file's own name means nothing to a photographer, so a view
// names the photo instead.
QString describeLoadError(ImageLoadError::Case errorCase) {
    switch (errorCase) {
    case ImageLoadError::Case::missingFile:
        return QStringLiteral("A picture of this photo is missing.");
    case ImageLoadError::Case::decodeFailed:
        return QStringLiteral("A picture of this photo cannot be read.");
    case ImageLoadError::Case::missingFilePath:
        return QStringLiteral("This photo's pictures have not been made yet.");
    case ImageLoadError::Case::cancelled:
        return QStringLiteral("Loading a picture of this photo was cancelled.");
    }
    return QString();
}

// The file a stored path names: relative paths against the current folder, nothing else
// standardised.
QString filePathFromStoredPath(const QString& path) {
    return QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path;
}

// The path with every existing folder on the way resolved, so that a symbolic link cannot
// lead a deletion out of the cache folders.
QString resolvedPath(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

void removeItemIfPresent(const QString& path) {
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        return;  // cache entries are files; never a folder tree
    }
    QFile::remove(path);
}

} // namespace

QString imageKindName(ImageKind kind) {
    switch (kind) {
    case ImageKind::thumbnail:
        return QStringLiteral("thumbnail");
    case ImageKind::preview:
        return QStringLiteral("preview");
    case ImageKind::fullDefinition:
        return QStringLiteral("fullDefinition");
    }
    return QString();
}

ImageLoadError::ImageLoadError(Case errorCase, QString filePath)
    : Error(QStringLiteral("TavrinApp.ImageLoadError"), static_cast<int>(errorCase),
            describeLoadError(errorCase)),
      case_(errorCase), filePath_(std::move(filePath)) {}

PreviewCacheService::PreviewCacheService(BackgroundWorker& backgroundExecutor,
                                         DirectoryProvider previewCacheDirectoryProvider,
                                         DirectoryProvider fullDefinitionCacheDirectoryProvider)
    : backgroundExecutor(backgroundExecutor), previewCacheDirectoryProvider(std::move(previewCacheDirectoryProvider)),
      fullDefinitionCacheDirectoryProvider(std::move(fullDefinitionCacheDirectoryProvider)) {}

PreviewCacheService& PreviewCacheService::shared() {
    static PreviewCacheService* const service =
        new PreviewCacheService(BackgroundWorker::shared(), &previewsDirectory, &fullDefinitionDirectory);
    return *service;
}

int PreviewCacheService::cacheLimit(ImageKind kind) {
    switch (kind) {
    case ImageKind::thumbnail:
        return 200;
    case ImageKind::preview:
        return 20;
    case ImageKind::fullDefinition:
        return 4;
    }
    return 0;
}

std::optional<QString> PreviewCacheService::root(const DirectoryProvider& provider) const {
    try {
        return provider();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> PreviewCacheService::imageFilePath(const LibraryAsset& asset, ImageKind kind) const {
    switch (kind) {
    case ImageKind::thumbnail:
        if (asset.thumbnailPath) {
            return filePathFromStoredPath(*asset.thumbnailPath);
        }
        if (asset.previewPath) {
            return filePathFromStoredPath(*asset.previewPath);
        }
        return std::nullopt;
    case ImageKind::preview:
        if (asset.previewPath) {
            return filePathFromStoredPath(*asset.previewPath);
        }
        return std::nullopt;
    case ImageKind::fullDefinition: {
        const std::optional<QString> base = root(fullDefinitionCacheDirectoryProvider);
        if (!base) {
            return std::nullopt;
        }
        return datedCacheFolder(asset, *base, false) + QLatin1Char('/') + uuidText(asset.id) + QStringLiteral("-fd.jpg");
    }
    }
    return std::nullopt;
}

std::optional<QString> PreviewCacheService::temporaryFullDefinitionFilePath(const LibraryAsset& asset) const {
    const std::optional<QString> path = imageFilePath(asset, ImageKind::fullDefinition);
    if (!path) {
        return std::nullopt;
    }
    return fullDefinitionTemporaryFilePath(*path);
}

QString PreviewCacheService::cacheKey(ImageKind kind, const QString& filePath) {
    return imageKindName(kind) + QLatin1Char(':') + filePath;
}

PreviewCacheService::Cache& PreviewCacheService::cacheFor(ImageKind kind) const {
    switch (kind) {
    case ImageKind::thumbnail:
        return thumbnailCache;
    case ImageKind::preview:
        return previewCache;
    case ImageKind::fullDefinition:
        break;
    }
    return fullDefinitionCache;
}

void PreviewCacheService::trim(Cache& cache, int limit, const QString& kept) {
    if (limit < 1 || cache.size() <= limit) {
        return;
    }
    // Least recently used first: the table's own order would be arbitrary and could take the
    // picture on screen. The caches are small (at most a few hundred entries).
    QList<std::pair<quint64, QString>> byUse;
    byUse.reserve(cache.size());
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        if (it.key() != kept) {
            byUse.append({it.value().lastUse, it.key()});
        }
    }
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [lastUse, key] : byUse) {
        if (cache.size() <= limit) {
            break;
        }
        cache.remove(key);
    }
}

void PreviewCacheService::storeDecodedImage(const DecodedImage& image, const QString& filePath, ImageKind kind) {
    const QString key = cacheKey(kind, filePath);
    QMutexLocker locker(&stateLock);
    Cache& cache = cacheFor(kind);
    cache.insert(key, CacheEntry{image, nextUse()});
    trim(cache, cacheLimit(kind), lastRequestedKey(kind));
}

DecodedImage PreviewCacheService::decodeImageFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        throw ImageLoadError::missingFile(path);
    }
    // Read rather than mapped: a mapped file that another process truncates would kill the
    // application with SIGBUS, and reading a cache JPEG costs little next to decoding it.
    QByteArray data;
    try {
        data = readImageFile(path);
    } catch (const ImageDecodingError&) {
        throw ImageLoadError::decodeFailed(path);
    }
    try {
        const QImage image = decodeImageData(data, ImageOrientation::asStored);
        return DecodedImage{image, image.width(), image.height()};
    } catch (const ImageDecodingError&) {
        throw ImageLoadError::decodeFailed(path);
    }
}

std::optional<DecodedImage> PreviewCacheService::cachedImage(const LibraryAsset& asset, ImageKind kind) const {
    const std::optional<QString> path = imageFilePath(asset, kind);
    if (!path) {
        return std::nullopt;
    }
    const QString key = cacheKey(kind, *path);
    QMutexLocker locker(&stateLock);
    Cache& cache = cacheFor(kind);
    const auto found = cache.find(key);
    if (found == cache.end()) {
        return std::nullopt;
    }
    found->lastUse = nextUse();
    return found->image;
}

std::optional<DecodedImage> PreviewCacheService::requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                                     Completion completion, StillWanted stillWanted) {
    if (const std::optional<QString> path = imageFilePath(asset, kind)) {
        // What a view asks for is on screen (or about to be): no store of another image trims it.
        QMutexLocker locker(&stateLock);
        lastRequestedKey(kind) = cacheKey(kind, *path);
    }
    if (std::optional<DecodedImage> hit = cachedImage(asset, kind)) {
        if (completion) {
            completion(WorkResult<DecodedImage>::success(*hit));
        }
        return hit;
    }
    const std::optional<QString> path = imageFilePath(asset, kind);
    if (!path) {
        if (completion) {
            completion(WorkResult<DecodedImage>::failure(std::make_exception_ptr(ImageLoadError::missingFilePath())));
        }
        return std::nullopt;
    }
    // Thumbnails come by the screenful and are cheap; what the preview shows is one image at a
    // time, and warm-ups make way for it.
    const bool visible = kind != ImageKind::thumbnail;
    const bool fullSize = kind == ImageKind::fullDefinition;
    if (visible) {
        QMutexLocker locker(&stateLock);
        ++visibleDecodesPending_;
        if (fullSize) {
            // A full-size picture is decoded into room the cache makes first, so that the cache and
            // the decode together stay within the cache's limit.
            trim(cacheFor(kind), cacheLimit(kind) - 1);
        }
    }
    backgroundExecutor.submitDeliveringOnMain(
        [this, path = *path, visible, stillWanted] {
            struct VisibleDecode {
                PreviewCacheService* service;
                bool visible;
                ~VisibleDecode() {
                    if (visible) {
                        service->endVisibleDecode();
                    }
                }
            } const pending{this, visible};
            if (stillWanted && !stillWanted()) {
                throw ImageLoadError::cancelled(path);
            }
            return decodeImageFile(path);
        },
        [this, path = *path, kind, fullSize, stillWanted, completion = std::move(completion)](
            WorkResult<DecodedImage> result) {
            // A full-size picture of a photo the screen has left meanwhile is let go at once rather
            // than kept in the place of one it may still need.
            if (result.isSuccess() && (!fullSize || !stillWanted || stillWanted())) {
                storeDecodedImage(result.value(), path, kind);
            }
            if (completion) {
                completion(std::move(result));
            }
        });
    return std::nullopt;
}

void PreviewCacheService::endVisibleDecode() {
    QMutexLocker locker(&stateLock);
    --visibleDecodesPending_;
    warmupWake.wakeAll();
}

int PreviewCacheService::pendingVisibleDecodes() const {
    QMutexLocker locker(&stateLock);
    return visibleDecodesPending_;
}

void PreviewCacheService::supersedePreviewWarmups(qint64 revision) {
    QMutexLocker locker(&stateLock);
    if (revision > latestPreviewWarmupRevision_) {
        latestPreviewWarmupRevision_ = revision;
        latestWarmupRevisionAt_ = std::chrono::steady_clock::now();
    }
    warmupWake.wakeAll();
}

bool PreviewCacheService::waitForWarmupTurn(qint64 revision, ImageKind kind) {
    const auto rest = kind == ImageKind::fullDefinition ? fullDefinitionWarmupRest : previewWarmupRest;
    // Bounded: on a worker too narrow to run the visible decode beside this warm-up, waiting
    // for it would never end.
    const auto yieldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    QMutexLocker locker(&stateLock);
    for (;;) {
        if (latestPreviewWarmupRevision_ != revision) {
            return false;
        }
        if (visibleDecodesPending_ > 0 && std::chrono::steady_clock::now() < yieldUntil) {
            // Woken when the visible decode ends; the timeout only bounds a missed wake-up.
            warmupWake.wait(&stateLock, 50);
            continue;
        }
        const auto restedAt = latestWarmupRevisionAt_ + rest;
        const auto now = std::chrono::steady_clock::now();
        if (now < restedAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(restedAt - now).count() + 1;
            warmupWake.wait(&stateLock, static_cast<unsigned long>(left));
            continue;
        }
        return true;
    }
}

std::optional<DecodedImage> PreviewCacheService::decodeImageNow(const LibraryAsset& asset, ImageKind kind) {
    const std::optional<QString> path = imageFilePath(asset, kind);
    if (!path) {
        return std::nullopt;
    }
    try {
        DecodedImage image = decodeImageFile(*path);
        storeDecodedImage(image, *path, kind);
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<DecodedImage> PreviewCacheService::loadDecodedImage(const LibraryAsset& asset, ImageKind kind) {
    // A warm-up that already runs on the worker decodes in place: queueing and waiting there
    // could fill every slot with waiters and leave no thread for their decodes.
    if (backgroundExecutor.queue().contains(QThread::currentThread())) {
        return decodeImageNow(asset, kind);
    }
    return async::run(backgroundExecutor.queue(), [this, asset, kind] { return decodeImageNow(asset, kind); }).result();
}

void PreviewCacheService::removeKey(ImageKind kind, const QString& key) {
    QMutexLocker locker(&stateLock);
    cacheFor(kind).remove(key);
}

void PreviewCacheService::dropAllBut(ImageKind kind, const QSet<QString>& keys) {
    QMutexLocker locker(&stateLock);
    const QString& kept = lastRequestedKey(kind);
    Cache& cache = cacheFor(kind);
    for (auto it = cache.begin(); it != cache.end();) {
        if (keys.contains(it.key()) || it.key() == kept) {
            ++it;
        } else {
            it = cache.erase(it);
        }
    }
}

void PreviewCacheService::evictCachedImages(const LibraryAsset& asset) {
    if (asset.thumbnailPath || asset.previewPath) {
        removeKey(ImageKind::thumbnail, cacheKey(ImageKind::thumbnail, *imageFilePath(asset, ImageKind::thumbnail)));
        if (asset.previewPath) {
            removeKey(ImageKind::preview, cacheKey(ImageKind::preview, *imageFilePath(asset, ImageKind::preview)));
        }
    }
    if (const std::optional<QString> path = imageFilePath(asset, ImageKind::fullDefinition)) {
        removeKey(ImageKind::fullDefinition, cacheKey(ImageKind::fullDefinition, *path));
    }
}

void PreviewCacheService::removeCacheFileIfInside(const std::optional<QString>& filePath, const QStringList& roots) const {
    if (!filePath) {
        return;
    }
    const QString path = resolvedPath(*filePath);
    for (const QString& folder : roots) {
        if (isWithinFolder(path, folder) && path != folder) {
            removeItemIfPresent(path);
            return;
        }
    }
}

void PreviewCacheService::removeCachedFiles(const QList<LibraryAsset>& assets) {
    for (const LibraryAsset& asset : assets) {
        evictCachedImages(asset);
        const std::optional<QString> thumbnail = imageFilePath(asset, ImageKind::thumbnail);
        const std::optional<QString> preview = imageFilePath(asset, ImageKind::preview);
        const std::optional<QString> fullDefinition = imageFilePath(asset, ImageKind::fullDefinition);
        const std::optional<QString> temporary = temporaryFullDefinitionFilePath(asset);
        const std::optional<QString> previewsRoot = root(previewCacheDirectoryProvider);
        const std::optional<QString> fullDefinitionRoot = root(fullDefinitionCacheDirectoryProvider);

        // A catalog row may name any path; only files inside the cache folders are ours.
        QStringList roots;
        for (const auto& folder : {previewsRoot, fullDefinitionRoot}) {
            if (folder) {
                roots << resolvedPath(*folder);
            }
        }
        for (const auto& path : {thumbnail, preview, fullDefinition, temporary}) {
            removeCacheFileIfInside(path, roots);
        }
        if (previewsRoot) {
            for (const auto& path : {thumbnail, preview}) {
                if (path) {
                    removeEmptyParentFolders(*path, *previewsRoot);
                }
            }
        }
        if (fullDefinitionRoot) {
            for (const auto& path : {fullDefinition, temporary}) {
                if (path) {
                    removeEmptyParentFolders(*path, *fullDefinitionRoot);
                }
            }
        }
    }
}

bool PreviewCacheService::isWithinFolder(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

void PreviewCacheService::removeEmptyParentFolders(const QString& filePath, const QString& root) {
    const QString top = resolvedPath(root);
    QString folder = resolvedPath(QFileInfo(filePath).absolutePath());
    while (isWithinFolder(folder, top)) {
        QDir dir(folder);
        if (!dir.exists()) {
            return;
        }
        const QStringList visible = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        if (!visible.isEmpty()) {
            return;
        }
        // Hidden entries go one by one, then the folder itself only if nothing new appeared
        // meanwhile (a concurrent import may be writing into the same day folder).
        const QFileInfoList hidden =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : hidden) {
            if (entry.isDir() && !entry.isSymLink()) {
                QDir(entry.absoluteFilePath()).removeRecursively();
            } else {
                QFile::remove(entry.absoluteFilePath());
            }
        }
        QDir().rmdir(folder);
        if (QDir::cleanPath(folder) == QDir::cleanPath(top)) {
            return;
        }
        folder = QDir::cleanPath(QFileInfo(folder).absolutePath());
    }
}

void PreviewCacheService::resetCaches() {
    {
        QMutexLocker locker(&stateLock);
        thumbnailCache.clear();
        previewCache.clear();
        fullDefinitionCache.clear();
        for (QString& key : lastRequestedKeys_) {
            key.clear();
        }
        latestPreviewWarmupRevision_ = 0;
        latestWarmupRevisionAt_ = std::chrono::steady_clock::now();
        warmupWake.wakeAll();
    }
    for (const DirectoryProvider* provider : {&previewCacheDirectoryProvider, &fullDefinitionCacheDirectoryProvider}) {
        if (const std::optional<QString> folder = root(*provider)) {
            // A root that is a symbolic link is removed itself: what it points to is not ours.
            if (QFileInfo(*folder).isSymLink()) {
                QFile::remove(*folder);
            } else {
                QDir(*folder).removeRecursively();
            }
        }
    }
}

bool PreviewCacheService::isCurrentRevision(qint64 revision) const {
    QMutexLocker locker(&stateLock);
    return latestPreviewWarmupRevision_ == revision;
}

qint64 PreviewCacheService::latestPreviewWarmupRevision() const {
    QMutexLocker locker(&stateLock);
    return latestPreviewWarmupRevision_;
}

int PreviewCacheService::cachedImageCount(ImageKind kind) const {
    QMutexLocker locker(&stateLock);
    return static_cast<int>(cacheFor(kind).size());
}

} // namespace tavrin
