#include "library/ReviewStore.h"

#include "core/Identifiers.h"
#include "import/PreviewCacheService.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "rendering/BackgroundWorker.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>

namespace tavrin {

namespace {

// Position of the asset in the list, or none.
std::optional<qsizetype> positionOf(const std::optional<QUuid>& assetID, const QList<LibraryAsset>& assets) {
    if (!assetID) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (assets[i].id == *assetID) {
            return i;
        }
    }
    return std::nullopt;
}

// The first listed asset that is in the set, else a fixed member of the set (the smallest
// identifier, so the choice does not depend on hashing); none for an empty set.
std::optional<QUuid> firstSelected(const QSet<QUuid>& ids, const QList<LibraryAsset>& assets) {
    for (const LibraryAsset& asset : assets) {
        if (ids.contains(asset.id)) {
            return asset.id;
        }
    }
    if (ids.isEmpty()) {
        return std::nullopt;
    }
    return *std::min_element(ids.cbegin(), ids.cend());
}

} // namespace

// The newest warm-up request that no runner has taken yet. A runner is queued only when the slot
// was empty; a newer request replaces the waiting one. So at most one warm-up waits and one runs,
// and the cache's revision check stops the running one once the next begins.
struct ReviewStore::WarmupSlot {
    struct Request {
        QList<LibraryAsset> assets;
        QUuid assetID;
        PreviewSelectionIntent intent = PreviewSelectionIntent::jump;
        qint64 revision = 0;
    };

    QMutex lock;
    std::optional<Request> waiting;
    std::atomic<qint64> requested{0};
    std::atomic<qint64> skipped{0};
    std::atomic<qint64> started{0};
    std::atomic<qint64> finished{0};
    std::atomic<qint64> stopped{0};

    // True when a runner must be queued for it.
    bool offer(Request request) {
        ++requested;
        QMutexLocker locker(&lock);
        const bool runnerQueued = waiting.has_value();
        if (runnerQueued) {
            ++skipped;
        }
        waiting = std::move(request);
        return !runnerQueued;
    }

    std::optional<Request> take() {
        QMutexLocker locker(&lock);
        std::optional<Request> request = std::move(waiting);
        waiting.reset();
        return request;
    }

    void run(PreviewCacheService& cache) {
        const std::optional<Request> request = take();
        if (!request) {
            return;
        }
        ++started;
        cache.warmUpPreviews(request->assets, request->assetID, request->intent, request->revision);
        if (cache.latestPreviewWarmupRevision() == request->revision) {
            ++finished;
        } else {
            ++stopped;
        }
    }
};

ReviewStore::ReviewStore(LibraryServices services, AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                         ReviewPreviewStore* reviewPreviewStore, QObject* parent)
    : QObject(parent), services_(std::move(services)), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), warmupSlot_(std::make_shared<WarmupSlot>()), gridScrollToken_(makeUuid()) {}

ReviewStore::~ReviewStore() = default;

BackgroundWorker& ReviewStore::worker() const {
    return services_.backgroundTaskPool != nullptr ? *services_.backgroundTaskPool : BackgroundWorker::shared();
}

// MARK: Published fields

void ReviewStore::setReviewModeValue(ReviewMode mode) {
    reviewMode_ = mode;
    emit reviewModeChanged();
}

void ReviewStore::setSelectedAssetIDValue(const std::optional<QUuid>& id) {
    selectedAssetID_ = id;
    emit selectedAssetIDChanged();
}

void ReviewStore::setSelectedAssetIDsValue(const QSet<QUuid>& ids) {
    selectedAssetIDs_ = ids;
    emit selectedAssetIDsChanged();
}

void ReviewStore::setSelectionAnchorAssetIDValue(const std::optional<QUuid>& id) {
    selectionAnchorAssetID_ = id;
    emit selectionAnchorAssetIDChanged();
}

void ReviewStore::setIsUpdatingSelectionState(bool updating) {
    isUpdatingSelectionState_ = updating;
    emit isUpdatingSelectionStateChanged();
}

void ReviewStore::setGridScrollToken(const QUuid& token) {
    gridScrollToken_ = token;
    emit gridScrollTokenChanged();
}

void ReviewStore::renewGridScrollToken() { setGridScrollToken(makeUuid()); }

void ReviewStore::setGridScrollAnchor(GridScrollAnchor anchor) {
    gridScrollAnchor_ = anchor;
    emit gridScrollAnchorChanged();
}

void ReviewStore::applySelection(const QSet<QUuid>& assetIDs, const std::optional<QUuid>& primary,
                                 const std::optional<QUuid>& anchor) {
    setIsUpdatingSelectionState(true);
    if (primary != selectedAssetID_ && reviewPreviewStore_) {
        reviewPreviewStore_->carryOverViewport(selectedAssetID_, primary);
    }
    setSelectedAssetIDsValue(assetIDs);
    setSelectionAnchorAssetIDValue(anchor);
    setSelectedAssetIDValue(primary);
    setIsUpdatingSelectionState(false);
}

void ReviewStore::warmPreviewCache(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                                   const QList<LibraryAsset>& assets) {
    if (!assetID || !assetsStore_) {
        return;
    }
    assetsStore_->setPreviewCacheWarmupRevision(assetsStore_->previewCacheWarmupRevision() + 1);
    const qint64 revision = assetsStore_->previewCacheWarmupRevision();
    PreviewCacheService* cache = services_.previewCache;
    if (cache == nullptr) {
        return;
    }
    // The warm-up around the previous selection stops now, not when this one's runner starts.
    cache->supersedePreviewWarmups(revision);
    if (warmupSlot_->offer({assets, *assetID, intent, revision})) {
        worker().submit([slot = warmupSlot_, cache] { slot->run(*cache); });
    }
}

void ReviewStore::stopPreviewWarmup() {
    if (!assetsStore_) {
        return;
    }
    assetsStore_->setPreviewCacheWarmupRevision(assetsStore_->previewCacheWarmupRevision() + 1);
    if (PreviewCacheService* cache = services_.previewCache) {
        cache->supersedePreviewWarmups(assetsStore_->previewCacheWarmupRevision());
    }
    // A request still waiting for its runner is dropped with it.
    warmupSlot_->take();
}

ReviewStore::WarmupCounts ReviewStore::warmupCounts() const {
    return {warmupSlot_->requested, warmupSlot_->skipped, warmupSlot_->started, warmupSlot_->finished,
            warmupSlot_->stopped};
}

void ReviewStore::selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                              const QList<LibraryAsset>& assets) {
    if (!assetID) {
        applySelection({}, std::nullopt, std::nullopt);
        return;
    }
    applySelection({*assetID}, assetID, assetID);
    warmPreviewCache(assetID, intent, assets);
}

void ReviewStore::setSelectedAssetID(const std::optional<QUuid>& assetID) {
    if (assetID == selectedAssetID_) {
        return;
    }
    // Only the primary: the set, the anchor and the update flag stay as they are.
    if (reviewPreviewStore_) {
        reviewPreviewStore_->carryOverViewport(selectedAssetID_, assetID);
    }
    setSelectedAssetIDValue(assetID);
}

void ReviewStore::extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                  PreviewSelectionIntent intent) {
    std::optional<QUuid> anchor = selectionAnchorAssetID_ ? selectionAnchorAssetID_ : selectedAssetID_;
    if (!anchor && !assets.isEmpty()) {
        anchor = assets.first().id;
    }
    const std::optional<qsizetype> from = positionOf(anchor, assets);
    const std::optional<qsizetype> to = positionOf(assetID, assets);
    if (!from || !to) {
        selectAsset(assetID, intent, assets);
        return;
    }
    QSet<QUuid> range;
    for (qsizetype i = std::min(*from, *to); i <= std::max(*from, *to); ++i) {
        range.insert(assets[i].id);
    }
    applySelection(range, assetID, anchor);
    warmPreviewCache(assetID, intent, assets);
}

void ReviewStore::toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                  PreviewSelectionIntent intent) {
    QSet<QUuid> selected = selectedAssetIDs_;
    const bool wasEmpty = selected.isEmpty();
    if (!selected.remove(assetID)) {
        selected.insert(assetID);
    }
    if (selected.isEmpty()) {
        applySelection({}, std::nullopt, std::nullopt);
        return;
    }
    std::optional<QUuid> primary;
    std::optional<QUuid> anchor;
    if (selectedAssetID_ == assetID) {
        primary = firstSelected(selected, assets);
        anchor = selectionAnchorAssetID_ ? selectionAnchorAssetID_ : primary;
    } else {
        primary = selectedAssetID_ ? selectedAssetID_ : std::optional(assetID);
        anchor = !wasEmpty && selectionAnchorAssetID_ ? selectionAnchorAssetID_ : std::optional(assetID);
    }
    applySelection(selected, primary, anchor);
    warmPreviewCache(primary, intent, assets);
}

void ReviewStore::selectAll(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        applySelection({}, std::nullopt, std::nullopt);
        return;
    }
    QSet<QUuid> all;
    all.reserve(assets.size());
    for (const LibraryAsset& asset : assets) {
        all.insert(asset.id);
    }
    const QUuid first = assets.first().id;
    applySelection(all, first, first);
    warmPreviewCache(first, PreviewSelectionIntent::jump, assets);
}

bool ReviewStore::moveSelection(GridMoveDirection direction, int columnCount, const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return false;
    }
    const qsizetype rowStep = columnCount >= 1 ? columnCount : 1;
    const qsizetype current = positionOf(selectedAssetID_, assets).value_or(0);
    qsizetype candidate = current;
    switch (direction) {
    case GridMoveDirection::left:
        setGridScrollAnchor(GridScrollAnchor::leading);
        candidate = current - 1;
        break;
    case GridMoveDirection::right:
        setGridScrollAnchor(GridScrollAnchor::trailing);
        candidate = current + 1;
        break;
    case GridMoveDirection::up:
        setGridScrollAnchor(GridScrollAnchor::top);
        candidate = current - rowStep;
        break;
    case GridMoveDirection::down:
        setGridScrollAnchor(GridScrollAnchor::bottom);
        candidate = current + rowStep;
        break;
    }
    const qsizetype target = candidate <= 0 ? 0 : std::min(candidate, assets.size() - 1);
    // The grid shows thumbnails only: an arrow step decodes no preview. It stops the warm-up
    // around the previous selection; entering the preview warms around the one it lands on.
    applySelection({assets[target].id}, assets[target].id, assets[target].id);
    stopPreviewWarmup();
    return true;
}

QFuture<void> ReviewStore::selectAdjacentAsset(int offset, PreviewSelectionIntent intent,
                                               const QList<LibraryAsset>& assets, bool renewFilmstrip) {
    if (assets.isEmpty()) {
        return async::ready();
    }
    const qsizetype target = positionOf(selectedAssetID_, assets).value_or(0) + offset;
    if (target >= 0 && target < assets.size()) {
        selectAsset(assets[target].id, intent, assets);
        if (renewFilmstrip && reviewPreviewStore_) {
            reviewPreviewStore_->renewChannelFilmstripScrollToken();
        }
        return async::ready();
    }
    if (!assetsStore_) {
        return async::ready();
    }
    const qint64 globalIndex = assetsStore_->visibleAssetWindowStartIndex() + target;
    if (globalIndex < 0 || globalIndex >= assetsStore_->totalLibraryAssetCount()) {
        return async::ready();
    }
    // The assets store moves its window around the neighbour and selects it there.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    async::whenFinished(assetsStore_->reloadAssets(false, globalIndex), this,
                        [renewFilmstrip, done](ReviewStore& store, WorkResult<Done>) {
                            if (renewFilmstrip && store.reviewPreviewStore_) {
                                store.reviewPreviewStore_->renewChannelFilmstripScrollToken();
                            }
                            done->finish();
                        });
    // When the store is gone before the reload ends, the promise goes with the watcher and the
    // future ends cancelled.
    return finished;
}

void ReviewStore::setReviewMode(ReviewMode mode, const QList<LibraryAsset>& assets) {
    if (mode == reviewMode_) {
        return;
    }
    setReviewModeValue(mode);
    if (mode == ReviewMode::grid) {
        setGridScrollAnchor(GridScrollAnchor::center);
    } else {
        warmPreviewCache(selectedAssetID_, PreviewSelectionIntent::jump, assets);
    }
}

std::optional<LibraryAsset> ReviewStore::selectedAsset(const QList<LibraryAsset>& assets) const {
    if (const std::optional<qsizetype> primary = positionOf(selectedAssetID_, assets)) {
        return assets[*primary];
    }
    if (assets.isEmpty()) {
        return std::nullopt;
    }
    for (const LibraryAsset& asset : assets) {
        if (selectedAssetIDs_.contains(asset.id)) {
            return asset;
        }
    }
    return assets.first();
}

void ReviewStore::warmPreviewCacheForSelection(PreviewSelectionIntent intent) {
    if (selectedAssetID_ && assetsStore_) {
        warmPreviewCache(selectedAssetID_, intent, assetsStore_->visibleAssets());
    }
}

void ReviewStore::clearDeletedAssets(const QSet<QUuid>& deletedAssetIDs) {
    QSet<QUuid> remaining = selectedAssetIDs_;
    remaining.subtract(deletedAssetIDs);
    if (remaining.size() == selectedAssetIDs_.size()) {
        return;
    }
    const std::optional<QUuid> primary =
        firstSelected(remaining, assetsStore_ ? assetsStore_->visibleAssets() : QList<LibraryAsset>{});
    // No viewport carry-over: a deleted asset's zoom is not handed to the asset that follows it.
    setIsUpdatingSelectionState(true);
    setSelectedAssetIDsValue(remaining);
    setSelectedAssetIDValue(primary);
    setSelectionAnchorAssetIDValue(primary);
    setIsUpdatingSelectionState(false);
    if (reviewPreviewStore_) {
        reviewPreviewStore_->removeViewports(deletedAssetIDs);
    }
    if (aiAnalysisStore_) {
        aiAnalysisStore_->setAIAnalysisResult(std::nullopt);
    }
    if (reviewPreviewStore_) {
        reviewPreviewStore_->removeFullDefinitionGenerationInProgressAssetIDs(deletedAssetIDs);
    }
}

} // namespace tavrin

#include "moc_ReviewStore.cpp"
