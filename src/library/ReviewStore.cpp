/*
 * Holds the review selection: a primary asset, a set of selected ids and an anchor for range
 * selection. It also keeps copies of the selected assets' rows, so they can still be shown when
 * the assets store's visible window no longer lists them. Selection changes go through the
 * per-field value setters, each emitting its own signal, with isUpdatingSelectionState raised
 * around the multi-field updates made by applySelection and clearDeletedAssets. windowDidChange
 * refreshes copies from the window and reads the rest from the catalog on a waiting pool, with
 * copyReads_ discarding stale replies. Selecting bumps the assets store's warm-up revision and
 * offers a request to a shared slot drained by a background worker; grid arrow moves stop the
 * warm-up instead.
 */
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
    // A linear scan. An unset id and an id that is not listed both give none.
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
    // List order wins. With ids {B, C} and the list A, C, B, C is returned; the smallest id
    // decides only when no listed asset is in the set.
    for (const LibraryAsset& asset : assets) {
        if (ids.contains(asset.id)) {
            return asset.id;
        }
    }
    if (ids.isEmpty()) {
        return std::nullopt;
    }
    // The set is known to be non-empty here, so min_element returns an element; the ordering is
    // QUuid's own.
    return *std::min_element(ids.cbegin(), ids.cend());
}

} // namespace

// The newest warm-up request that no runner has taken yet. A runner is queued only when the slot
// was empty; a newer request replaces the waiting one. So at most one warm-up waits and one runs,
// and the cache's revision check stops the running one once the next begins.
struct ReviewStore::WarmupSlot {
    struct Request {
        // The request owns its list by value, so the runner on the worker thread works from the
        // request's list, not the caller's variable.
        QList<LibraryAsset> assets;
        QUuid assetID;
        PreviewSelectionIntent intent = PreviewSelectionIntent::jump;
        qint64 revision = 0;
    };

    QMutex lock;
    std::optional<Request> waiting;
    // Atomic because offer runs on the caller's thread, run on a worker thread, and warmupCounts
    // reads all five without the lock.
    std::atomic<qint64> requested{0};
    std::atomic<qint64> skipped{0};
    std::atomic<qint64> started{0};
    std::atomic<qint64> finished{0};
    std::atomic<qint64> stopped{0};

    // True when a runner must be queued for it.
    bool offer(Request request) {
        ++requested;
        QMutexLocker locker(&lock);
        // A waiting request means a runner was queued and has not taken it yet. That runner will
        // take this newer request instead, so the older one is counted as skipped and no second
        // runner is queued. For example, offers r1 and r2 before the runner starts give true then
        // false, skipped 1, and the runner warms r2.
        const bool runnerQueued = waiting.has_value();
        if (runnerQueued) {
            ++skipped;
        }
        waiting = std::move(request);
        return !runnerQueued;
    }

    std::optional<Request> take() {
        QMutexLocker locker(&lock);
        // The slot is emptied under the lock. A runner that finds it empty, because
        // stopPreviewWarmup took the request first, does nothing and counts nothing.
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
        // An unchanged latest revision means no newer warm-up superseded this one while it ran.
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
      reviewPreviewStore_(reviewPreviewStore), warmupSlot_(std::make_shared<WarmupSlot>()), gridScrollToken_(makeUuid()) {
    if (assetsStore_) {
        // Window changes refresh the copies of selected rows; each stored asset refreshes its copy
        // when it is selected.
        connect(assetsStore_, &AssetsStore::visibleAssetsChanged, this, &ReviewStore::windowDidChange);
        connect(assetsStore_, &AssetsStore::assetStored, this, &ReviewStore::refreshSelectedAssetCopy);
    }
}

ReviewStore::~ReviewStore() = default;

BackgroundWorker& ReviewStore::worker() const {
    // Without a pool in the services, the process-wide shared worker runs the warm-ups.
    return services_.backgroundTaskPool != nullptr ? *services_.backgroundTaskPool : BackgroundWorker::shared();
}

// MARK: Published fields

void ReviewStore::setReviewModeValue(ReviewMode mode) {
    reviewMode_ = mode;
    emit reviewModeChanged();
}

void ReviewStore::setSelectedAssetIDValue(const std::optional<QUuid>& id) {
    selectedAssetID_ = id;
    if (assetsStore_) {
        // A running import makes the pictures around the selection next.
        assetsStore_->refreshScreenOrder();
    }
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
                                 const std::optional<QUuid>& anchor, const QList<LibraryAsset>& listed) {
    // The flag is raised first and lowered last, so a listener reacting to any of the signals in
    // between can see that more fields are about to change.
    setIsUpdatingSelectionState(true);
    if (primary != selectedAssetID_ && reviewPreviewStore_) {
        reviewPreviewStore_->carryOverViewport(selectedAssetID_, primary);
    }
    // Copies are taken before the ids are published, so a listener reacting to
    // selectedAssetIDsChanged finds a copy for every selected id that any source could supply.
    keepSelectedAssetCopies(assetIDs, primary, listed);
    setSelectedAssetIDsValue(assetIDs);
    setSelectionAnchorAssetIDValue(anchor);
    setSelectedAssetIDValue(primary);
    setIsUpdatingSelectionState(false);
}

// MARK: The selection outside the window

bool ReviewStore::isSelected(const QUuid& assetID) const {
    // The primary counts as selected even when it is not in the set, as after setSelectedAssetID.
    return selectedAssetID_ == assetID || selectedAssetIDs_.contains(assetID);
}

bool ReviewStore::isInWindow(const QUuid& assetID) const {
    return assetsStore_ && positionOf(assetID, assetsStore_->visibleAssets()).has_value();
}

void ReviewStore::keepSelectedAssetCopies(const QSet<QUuid>& assetIDs, const std::optional<QUuid>& primary,
                                          const QList<LibraryAsset>& listed) {
    // The map is rebuilt from scratch, so ids no longer selected lose their copies. Each id is
    // looked up in the given list, then in the window, then in the earlier copies; an id found in
    // none of them gets no copy.
    QHash<QUuid, LibraryAsset> kept;
    const auto keep = [&](const QUuid& id) {
        if (kept.contains(id)) {
            return;
        }
        if (const std::optional<qsizetype> position = positionOf(id, listed)) {
            kept.insert(id, listed[*position]);
        } else if (const std::optional<qsizetype> inWindow =
                       assetsStore_ ? positionOf(id, assetsStore_->visibleAssets()) : std::nullopt) {
            kept.insert(id, assetsStore_->visibleAssets()[*inWindow]);
        } else if (const auto earlier = selectedAssetCopies_.constFind(id); earlier != selectedAssetCopies_.cend()) {
            kept.insert(id, *earlier);
        }
    };
    for (const QUuid& id : assetIDs) {
        keep(id);
    }
    if (primary) {
        keep(*primary);
    }
    selectedAssetCopies_ = std::move(kept);
}

void ReviewStore::refreshSelectedAssetCopy(const LibraryAsset& asset) {
    if (!isSelected(asset.id)) {
        return;
    }
    // A catalog read started before this row was stored would bring an older one.
    copyReads_.invalidate();
    selectedAssetCopies_.insert(asset.id, asset);
    // A row in the window is shown from the window itself. For one outside it, re-emitting the
    // unchanged set makes views reread the copy.
    if (!isInWindow(asset.id)) {
        setSelectedAssetIDsValue(selectedAssetIDs_); // the window's own change shows the others
    }
}

void ReviewStore::windowDidChange() {
    if (!assetsStore_) {
        return;
    }
    QList<QUuid> outside;
    QSet<QUuid> selected = selectedAssetIDs_;
    if (selectedAssetID_) {
        selected.insert(*selectedAssetID_);
    }
    const QList<LibraryAsset>& window = assetsStore_->visibleAssets();
    // Selected rows still in the window are copied fresh; the rest must come from the catalog.
    for (const QUuid& id : selected) {
        if (const std::optional<qsizetype> position = positionOf(id, window)) {
            selectedAssetCopies_.insert(id, window[*position]);
        } else {
            outside.append(id);
        }
    }
    // No read is needed when every selected id is in the window, and none is possible without a
    // catalog store.
    if (outside.isEmpty() || !services_.catalogStore) {
        return;
    }
    // The rows of the selected photos the window has left, as the catalog holds them now (a pick
    // or an analysis may have changed them since they were copied).
    const LatestRequest::Ticket ticket = copyReads_.next();
    async::publish(
        async::waitingPool(), this, [catalog = services_.catalogStore, outside] { return catalog->assetsWithIDs(outside); },
        [ticket, outside](ReviewStore& store, WorkResult<QList<LibraryAsset>> rows) {
            // A reply is dropped if a newer read or a refreshSelectedAssetCopy has come since, or
            // if the read failed.
            if (!store.copyReads_.isLatest(ticket) || !rows.isSuccess()) {
                return;
            }
            bool changed = false;
            // Ids that were asked for but not returned; whatever stays here has no catalog row.
            QSet<QUuid> gone(outside.cbegin(), outside.cend());
            for (const LibraryAsset& row : rows.value()) {
                gone.remove(row.id);
                // Ids deselected, or back in the window, while the read ran are left alone.
                if (!store.isSelected(row.id) || store.isInWindow(row.id)) {
                    continue;
                }
                const auto copy = store.selectedAssetCopies_.constFind(row.id);
                if (copy == store.selectedAssetCopies_.cend() || *copy != row) {
                    store.selectedAssetCopies_.insert(row.id, row);
                    changed = true;
                }
            }
            // No longer catalogued (the catalog was reset): nothing is left to show of them.
            for (const QUuid& id : gone) {
                // remove is the left operand, so it runs for every id even after changed is
                // already true.
                changed = store.selectedAssetCopies_.remove(id) > 0 || changed;
            }
            if (changed) {
                // Re-emitting the same set makes views reread the changed copies.
                store.setSelectedAssetIDsValue(store.selectedAssetIDs_);
            }
        });
}

std::optional<QFuture<void>> ReviewStore::stepFromOutsideWindow(qsizetype offset, bool clampToWindow,
                                                                WindowSelection select) {
    // Without a primary, or without a global index for it in the assets store, no step is made and
    // the caller falls back to its own list.
    if (!assetsStore_ || !selectedAssetID_) {
        return std::nullopt;
    }
    const std::optional<qint64> index = assetsStore_->selectedAssetIndex();
    if (!index) {
        return std::nullopt;
    }
    const QUuid primary = *selectedAssetID_;
    auto done = std::make_shared<QPromise<void>>();
    // The promise is started by hand so the returned future stays running until the callback
    // finishes it, whether or not a step was made.
    done->start();
    QFuture<void> finished = done->future();
    async::whenFinished(assetsStore_->revealSelectedAsset(), this,
                        [primary, index = *index, offset, clampToWindow, select = std::move(select),
                         done](ReviewStore& store, WorkResult<Done>) {
                            // A photo chosen meanwhile wins over the step.
                            if (store.selectedAssetID_ == primary && store.assetsStore_) {
                                const QList<LibraryAsset> window = store.assetsStore_->visibleAssets();
                                const qint64 start = store.assetsStore_->visibleAssetWindowStartIndex();
                                // Where the window holds the primary now, else where it was last seen.
                                const qsizetype from =
                                    positionOf(primary, window).value_or(static_cast<qsizetype>(index - start));
                                // With a global index of 250, a window start of 200 and the
                                // primary not in the window, from is 50; offset 1 gives 51. With
                                // clamping and a 40-row window that becomes 39.
                                qsizetype target = from + offset;
                                if (clampToWindow && !window.isEmpty()) {
                                    target = std::clamp<qsizetype>(target, 0, window.size() - 1);
                                }
                                // Without clamping, a target outside the window selects nothing,
                                // but the future still finishes.
                                if (target >= 0 && target < window.size()) {
                                    select(store, window[target].id, window);
                                }
                            }
                            done->finish();
                        });
    return finished;
}

void ReviewStore::warmPreviewCache(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                                   const QList<LibraryAsset>& assets) {
    if (!assetID || !assetsStore_) {
        return;
    }
    // The revision is bumped before the cache check, so even without a cache the previous revision
    // is outdated.
    assetsStore_->setPreviewCacheWarmupRevision(assetsStore_->previewCacheWarmupRevision() + 1);
    const qint64 revision = assetsStore_->previewCacheWarmupRevision();
    PreviewCacheService* cache = services_.previewCache;
    if (cache == nullptr) {
        return;
    }
    // The warm-up around the previous selection stops now, not when this one's runner starts.
    cache->supersedePreviewWarmups(revision);
    // Only an offer into an empty slot queues a runner; a later offer only replaces the waiting
    // request.
    if (warmupSlot_->offer({assets, *assetID, intent, revision})) {
        worker().submit([slot = warmupSlot_, cache] { slot->run(*cache); });
    }
}

void ReviewStore::stopPreviewWarmup() {
    if (!assetsStore_) {
        return;
    }
    // Stopping uses the same bump as a new warm-up, so the running warm-up sees a newer revision
    // and is counted as stopped.
    assetsStore_->setPreviewCacheWarmupRevision(assetsStore_->previewCacheWarmupRevision() + 1);
    if (PreviewCacheService* cache = services_.previewCache) {
        cache->supersedePreviewWarmups(assetsStore_->previewCacheWarmupRevision());
    }
    // A request still waiting for its runner is dropped with it.
    warmupSlot_->take();
}

ReviewStore::WarmupCounts ReviewStore::warmupCounts() const {
    // Each counter is read separately, so the five values need not come from the same instant.
    return {warmupSlot_->requested, warmupSlot_->skipped, warmupSlot_->started, warmupSlot_->finished,
            warmupSlot_->stopped};
}

void ReviewStore::selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                              const QList<LibraryAsset>& assets) {
    if (!assetID) {
        // A null id clears the set, the primary and the anchor, and starts no warm-up.
        applySelection({}, std::nullopt, std::nullopt);
        return;
    }
    // A single selection: the asset is the set, the primary and the new anchor for later range
    // selections.
    applySelection({*assetID}, assetID, assetID, assets);
    warmPreviewCache(assetID, intent, assets);
}

void ReviewStore::setSelectedAssetID(const std::optional<QUuid>& assetID) {
    // Choosing the same primary again does nothing, not even emit a signal.
    if (assetID == selectedAssetID_) {
        return;
    }
    // Only the primary: the set, the anchor and the update flag stay as they are.
    if (reviewPreviewStore_) {
        reviewPreviewStore_->carryOverViewport(selectedAssetID_, assetID);
    }
    // An empty list is passed, so the new primary's copy comes from the window or from an earlier
    // copy.
    keepSelectedAssetCopies(selectedAssetIDs_, assetID, {});
    setSelectedAssetIDValue(assetID);
}

void ReviewStore::extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                  PreviewSelectionIntent intent) {
    // The anchor is the previous anchor, else the primary, else the first listed asset. With the
    // anchor at position 2 and a click at 5, the range holds positions 2 to 5, the clicked asset
    // becomes primary and the anchor stays at 2.
    std::optional<QUuid> anchor = selectionAnchorAssetID_ ? selectionAnchorAssetID_ : selectedAssetID_;
    if (!anchor && !assets.isEmpty()) {
        anchor = assets.first().id;
    }
    const std::optional<qsizetype> from = positionOf(anchor, assets);
    const std::optional<qsizetype> to = positionOf(assetID, assets);
    // If either end is not listed, no range can be formed, and the click becomes a plain single
    // selection.
    if (!from || !to) {
        selectAsset(assetID, intent, assets);
        return;
    }
    QSet<QUuid> range;
    for (qsizetype i = std::min(*from, *to); i <= std::max(*from, *to); ++i) {
        range.insert(assets[i].id);
    }
    applySelection(range, assetID, anchor, assets);
    warmPreviewCache(assetID, intent, assets);
}

void ReviewStore::toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                  PreviewSelectionIntent intent) {
    QSet<QUuid> selected = selectedAssetIDs_;
    const bool wasEmpty = selected.isEmpty();
    // remove returns false when the id was absent, and the id is then added; so each call flips
    // membership.
    if (!selected.remove(assetID)) {
        selected.insert(assetID);
    }
    if (selected.isEmpty()) {
        applySelection({}, std::nullopt, std::nullopt);
        return;
    }
    std::optional<QUuid> primary;
    std::optional<QUuid> anchor;
    // Deselecting the primary moves it to the first remaining listed id. For {A, B} with primary
    // A, toggling A leaves {B}, and B becomes primary.
    if (selectedAssetID_ == assetID) {
        primary = firstSelected(selected, assets);
        anchor = selectionAnchorAssetID_ ? selectionAnchorAssetID_ : primary;
    } else {
        // Toggling another asset keeps the primary. The anchor moves to the toggled asset only
        // when the set was empty before or no anchor existed.
        primary = selectedAssetID_ ? selectedAssetID_ : std::optional(assetID);
        anchor = !wasEmpty && selectionAnchorAssetID_ ? selectionAnchorAssetID_ : std::optional(assetID);
    }
    applySelection(selected, primary, anchor, assets);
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
    applySelection(all, first, first, assets);
    warmPreviewCache(first, PreviewSelectionIntent::jump, assets);
}

bool ReviewStore::moveSelection(GridMoveDirection direction, int columnCount, const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return false;
    }
    // A column count below 1 is taken as 1, so up and down still move one asset.
    const qsizetype rowStep = columnCount >= 1 ? columnCount : 1;
    qsizetype step = 0;
    // Each direction also sets the grid's scroll anchor, before any check on where the move lands.
    switch (direction) {
    case GridMoveDirection::left:
        setGridScrollAnchor(GridScrollAnchor::leading);
        step = -1;
        break;
    case GridMoveDirection::right:
        setGridScrollAnchor(GridScrollAnchor::trailing);
        step = 1;
        break;
    case GridMoveDirection::up:
        setGridScrollAnchor(GridScrollAnchor::top);
        step = -rowStep;
        break;
    case GridMoveDirection::down:
        setGridScrollAnchor(GridScrollAnchor::bottom);
        step = rowStep;
        break;
    }
    // The grid shows thumbnails only: an arrow step decodes no preview. It stops the warm-up
    // around the previous selection; entering the preview warms around the one it lands on.
    const std::optional<qsizetype> current = positionOf(selectedAssetID_, assets);
    // When the primary is not listed and the step can be made from outside the window, the move
    // completes later; true is returned at once.
    if (!current && stepFromOutsideWindow(step, true,
                                          [](ReviewStore& store, const QUuid& id, const QList<LibraryAsset>& window) {
                                              store.applySelection({id}, id, id, window);
                                              store.stopPreviewWarmup();
                                              // The grid asked before the step was made.
                                              store.renewGridScrollToken();
                                          })) {
        return true;
    }
    const qsizetype candidate = current.value_or(0) + step;
    // With 10 assets, position 8 and 4 columns, down gives 12, clamped to 9; up from 1 gives -3,
    // clamped to 0. With no listed primary, the step counts from 0.
    const qsizetype target = candidate <= 0 ? 0 : std::min(candidate, assets.size() - 1);
    applySelection({assets[target].id}, assets[target].id, assets[target].id, assets);
    stopPreviewWarmup();
    return true;
}

QFuture<void> ReviewStore::selectAdjacentAsset(int offset, PreviewSelectionIntent intent,
                                               const QList<LibraryAsset>& assets, bool renewFilmstrip) {
    if (assets.isEmpty()) {
        return async::ready();
    }
    // Unlike grid moves, this step is not clamped, and a target past either end of the window is
    // fetched.
    const std::optional<qsizetype> current = positionOf(selectedAssetID_, assets);
    if (!current) {
        const auto select = [intent, renewFilmstrip](ReviewStore& store, const QUuid& id,
                                                     const QList<LibraryAsset>& window) {
            store.selectAsset(id, intent, window);
            if (renewFilmstrip && store.reviewPreviewStore_) {
                store.reviewPreviewStore_->renewChannelFilmstripScrollToken();
            }
        };
        if (std::optional<QFuture<void>> stepped = stepFromOutsideWindow(offset, false, select)) {
            return *stepped;
        }
    }
    const qsizetype target = current.value_or(0) + offset;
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
    // The target may be negative or beyond the list. With a window start of 100, 50 listed assets
    // and position 49, offset 1 gives global index 150, which is reloaded only if the library has
    // more than 150 assets.
    const qint64 globalIndex = assetsStore_->visibleAssetWindowStartIndex() + target;
    if (globalIndex < 0 || globalIndex >= assetsStore_->totalLibraryAssetCount()) {
        return async::ready();
    }
    // The assets store moves its window around the neighbour and selects it there.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    // The window is reloaded around the global index without clamping; the filmstrip token is
    // renewed only after that reload ends.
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
    // Entering the grid only re-centres it. Any other mode warms previews around the primary, and
    // the window is revealed around it when it is not listed.
    if (mode == ReviewMode::grid) {
        setGridScrollAnchor(GridScrollAnchor::center);
    } else {
        warmPreviewCache(selectedAssetID_, PreviewSelectionIntent::jump, assets);
        // The filmstrip shows the window: it comes back around a primary it had moved away from.
        if (selectedAssetID_ && !positionOf(selectedAssetID_, assets) && assetsStore_) {
            assetsStore_->revealSelectedAsset();
        }
    }
}

std::optional<LibraryAsset> ReviewStore::selectedAsset(const QList<LibraryAsset>& assets) const {
    if (const std::optional<qsizetype> primary = positionOf(selectedAssetID_, assets)) {
        return assets[*primary];
    }
    // An empty list (nothing matches, or the catalog was emptied) shows nothing, whatever was chosen.
    if (assets.isEmpty()) {
        return std::nullopt;
    }
    // A primary outside the list is shown from its copy. Failing that, the first listed selected
    // asset is used, and then the first listed asset, so a non-empty list always yields an asset.
    if (selectedAssetID_) {
        if (const auto copy = selectedAssetCopies_.constFind(*selectedAssetID_); copy != selectedAssetCopies_.cend()) {
            return *copy;
        }
    }
    for (const LibraryAsset& asset : assets) {
        if (selectedAssetIDs_.contains(asset.id)) {
            return asset;
        }
    }
    return assets.first();
}

QList<LibraryAsset> ReviewStore::selectedAssets(const QList<LibraryAsset>& assets) const {
    QList<LibraryAsset> selected;
    if (assets.isEmpty()) {
        return selected;
    }
    // Listed selected assets come first in list order; copies are added only for ids the list
    // lacks, and ids without a copy are left out.
    QSet<QUuid> listed;
    for (const LibraryAsset& asset : assets) {
        if (selectedAssetIDs_.contains(asset.id)) {
            selected.append(asset);
        }
        listed.insert(asset.id);
    }
    // The others in a fixed order: the primary first, then by file path.
    QList<LibraryAsset> others;
    for (const QUuid& id : selectedAssetIDs_) {
        if (const auto copy = selectedAssetCopies_.constFind(id); !listed.contains(id) && copy != selectedAssetCopies_.cend()) {
            others.append(*copy);
        }
    }
    std::sort(others.begin(), others.end(), [this](const LibraryAsset& a, const LibraryAsset& b) {
        const bool aPrimary = a.id == selectedAssetID_;
        const bool bPrimary = b.id == selectedAssetID_;
        return aPrimary != bPrimary ? aPrimary : a.filePath < b.filePath;
    });
    return selected + others;
}

void ReviewStore::warmPreviewCacheForSelection(PreviewSelectionIntent intent) {
    if (selectedAssetID_ && assetsStore_) {
        warmPreviewCache(selectedAssetID_, intent, assetsStore_->visibleAssets());
    }
}

void ReviewStore::clearDeletedAssets(const QSet<QUuid>& deletedAssetIDs) {
    QSet<QUuid> remaining = selectedAssetIDs_;
    remaining.subtract(deletedAssetIDs);
    // Nothing is done and no signal is emitted unless the deletion removes at least one id from
    // the set.
    if (remaining.size() == selectedAssetIDs_.size()) {
        return;
    }
    // The new primary is the first remaining selected asset in the window, or the smallest
    // remaining id if none is listed there; it also becomes the anchor.
    const std::optional<QUuid> primary =
        firstSelected(remaining, assetsStore_ ? assetsStore_->visibleAssets() : QList<LibraryAsset>{});
    // No viewport carry-over: a deleted asset's zoom is not handed to the asset that follows it.
    setIsUpdatingSelectionState(true);
    for (const QUuid& id : deletedAssetIDs) {
        selectedAssetCopies_.remove(id);
    }
    setSelectedAssetIDsValue(remaining);
    setSelectedAssetIDValue(primary);
    setSelectionAnchorAssetIDValue(primary);
    setIsUpdatingSelectionState(false);
    if (reviewPreviewStore_) {
        reviewPreviewStore_->removeViewports(deletedAssetIDs);
    }
    if (aiAnalysisStore_) {
        // Any deletion that touched the selection clears the shown analysis result.
        aiAnalysisStore_->setAIAnalysisResult(std::nullopt);
    }
    if (reviewPreviewStore_) {
        reviewPreviewStore_->removeFullDefinitionGenerationInProgressAssetIDs(deletedAssetIDs);
    }
}

} // namespace tavrin

#include "moc_ReviewStore.cpp"
