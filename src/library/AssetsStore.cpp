/*
 * Owns the library grid's search (query, filters and sort) and a window of the search's result,
 * reloading that window from the catalog off the main thread. Every reload goes through
 * submitReload. It takes a ticket from reloads_ and queues on reloadLane_, so one reload runs at a
 * time. The count, window start and page are computed on the waiting pool, and finishReload
 * publishes only the latest ticket's result. keepSelectionInWindow then moves the selection
 * through the owner's callback according to the request's SelectionRule. selectionPlace_ remembers
 * the selection's index in the whole result after the window moves away. The screen order for
 * preview work sits behind a mutex for other threads.
 */
#include "library/AssetsStore.h"

#include "catalog/CatalogStore.h"
#include "core/Error.h"
#include "import/PreviewCacheService.h"

#include <QPointer>
#include <algorithm>
#include <mutex>

namespace tavrin {

// What a reload's catalog work hands back: the count, and the page or the error that kept it.
struct AssetsStore::ReloadOutcome {
    qint64 count = 0;
    qint64 start = 0;
    QList<LibraryAsset> page;
    // Set when the count succeeded but the page failed. finishReload then publishes the count and
    // posts the error, leaving the window as it was.
    std::exception_ptr pageError;
};

// What the screen wants as the main thread last wrote it, for readers on other threads.
struct AssetsStore::SharedScreenDemand {
    // Guards demand: updateScreenOrder writes it on the main thread, and the function from
    // screenOrder reads it from any thread.
    std::mutex mutex;
    ImportService::ScreenDemand demand;
};

// The shared demand is created up front so screenOrder can hand out a function that keeps it alive
// by itself.
AssetsStore::AssetsStore(LibraryServices services, QObject* parent, const SchedulerFactory& schedulers)
    : QObject(parent), services_(std::move(services)), screenDemand_(std::make_shared<SharedScreenDemand>()),
      searchReload_(searchReloadDelay, PendingAction::endsWithOwner, schedulers) {}

AssetsStore::~AssetsStore() = default;

void AssetsStore::setCurrentSelectedAssetIDProvider(SelectedAssetIDProvider provider) {
    currentSelectedAssetIDProvider_ = std::move(provider);
}

void AssetsStore::setUpdateSelectedAssetID(SelectAssetCallback callback) { updateSelectedAssetID_ = std::move(callback); }

void AssetsStore::setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }

void AssetsStore::setSearchQuery(const QString& query) {
    searchQuery_ = query;
    emit searchQueryChanged();
}

void AssetsStore::setSearchFilters(const LibraryFilters& filters) {
    searchFilters_ = filters;
    emit searchFiltersChanged();
}

void AssetsStore::setSortOption(LibrarySortOption option) {
    sortOption_ = option;
    emit sortOptionChanged();
}

LibrarySearchState AssetsStore::searchState() const {
    LibrarySearchState state;
    state.query = searchQuery_;
    state.filters = searchFilters_;
    state.sortOption = sortOption_;
    return state;
}

void AssetsStore::editSearchQuery(const QString& query) {
    setSearchQuery(query);
    // The reload is deferred through searchReload_. Submit, filter, sort and folder changes
    // instead cancel it and reload at once.
    searchReload_.schedule([this] { reload(true); });
}

void AssetsStore::submitSearchQuery() { reloadSearchNow(); }

void AssetsStore::setFlagFilters(bool onlyPicked, bool onlyRejected, bool tagged) {
    LibraryFilters filters = searchFilters_;
    filters.onlyPicked = onlyPicked;
    filters.onlyRejected = onlyRejected;
    filters.tagged = tagged;
    setSearchFilters(filters);
    reloadSearchNow();
}

void AssetsStore::chooseSortOption(LibrarySortOption option) {
    setSortOption(option);
    reloadSearchNow();
}

void AssetsStore::applySearch(const QString& query, const LibraryFilters& filters) {
    setSearchQuery(query);
    setSearchFilters(filters);
    reloadSearchNow();
}

void AssetsStore::showFolder(const QString& folderPath) {
    LibraryFilters filters = searchFilters_;
    filters.folderPath = folderPath;
    setSearchFilters(filters);
    reloadSearchNow();
}

void AssetsStore::reloadSearchNow() {
    // Cancelling first keeps a deferred reload from running again right after this one.
    searchReload_.cancel();
    reload(true);
}

void AssetsStore::setVisibleAssets(const QList<LibraryAsset>& assets) {
    visibleAssets_ = assets;
    // The screen order depends on the visible assets, so it is rebuilt before listeners hear the
    // change.
    updateScreenOrder();
    emit visibleAssetsChanged();
}

void AssetsStore::setAssetsOnScreen(const QList<QUuid>& assetIDs) {
    assetsOnScreen_ = assetIDs;
    updateScreenOrder();
}

// Builds the order for preview work: the ids reported on screen first, then the window outward
// from the selection, then the rest of the window. Each id appears once.
void AssetsStore::updateScreenOrder() {
    QList<QUuid> order = assetsOnScreen_;
    QSet<QUuid> ordered(assetsOnScreen_.cbegin(), assetsOnScreen_.cend());
    order.reserve(ordered.size() + visibleAssets_.size());
    const auto add = [&](qsizetype position) {
        const QUuid& id = visibleAssets_[position].id;
        if (!ordered.contains(id)) {
            ordered.insert(id);
            order.append(id);
        }
    };
    // Around the selection, the way a step in the preview goes.
    const std::optional<QUuid> selected = currentSelection();
    if (const std::optional<qsizetype> place = selected ? positionInWindow(*selected) : std::nullopt) {
        add(*place);
        // Alternates after, then before. For a window of 5 with the selection at 2 and nothing
        // reported on screen, the order is 2, 3, 1, 4, 0.
        for (qsizetype distance = 1; *place + distance < visibleAssets_.size() || *place - distance >= 0; ++distance) {
            if (*place + distance < visibleAssets_.size()) {
                add(*place + distance);
            }
            if (*place - distance >= 0) {
                add(*place - distance);
            }
        }
    }
    // Covers the whole window when nothing is selected or the selection lies outside it; ids added
    // already are skipped.
    for (qsizetype position = 0; position < visibleAssets_.size(); ++position) {
        add(position);
    }
    // Only the finished value is stored under the lock, so readers never see a partly built order.
    const std::lock_guard lock(screenDemand_->mutex);
    screenDemand_->demand = ImportService::ScreenDemand{selected, std::move(order)};
}

ImportService::ScreenOrder AssetsStore::screenOrder() const {
    // The function copies the shared_ptr, so it can outlive the store. Each call returns a copy of
    // the demand taken under the lock.
    return [state = screenDemand_] {
        const std::lock_guard lock(state->mutex);
        return state->demand;
    };
}

bool AssetsStore::replaceVisibleAsset(const LibraryAsset& asset) {
    // An asset outside the window is not inserted. assetStored is still emitted so other listeners
    // get the stored value. The return says whether the window changed.
    const std::optional<qsizetype> position = positionInWindow(asset.id);
    if (position) {
        QList<LibraryAsset> assets = visibleAssets_;
        assets[*position] = asset;
        setVisibleAssets(assets);
    }
    emit assetStored(asset);
    return position.has_value();
}

void AssetsStore::replaceSelectedAssetAmong(const QList<LibraryAsset>& stored) {
    const std::optional<QUuid> selected = currentSelection();
    if (!selected) {
        return;
    }
    // Only the selected asset is refreshed from the batch; the other stored assets are ignored
    // here.
    const auto found = std::find_if(stored.cbegin(), stored.cend(),
                                    [&](const LibraryAsset& asset) { return asset.id == *selected; });
    if (found != stored.cend()) {
        replaceVisibleAsset(*found);
    }
}

void AssetsStore::setTotalLibraryAssetCount(qint64 count) {
    totalLibraryAssetCount_ = count;
    emit totalLibraryAssetCountChanged();
}

void AssetsStore::setVisibleAssetCount(int count) {
    visibleAssetCount_ = count;
    emit visibleAssetCountChanged();
}

void AssetsStore::setVisibleAssetWindowStartIndex(qint64 index) {
    visibleAssetWindowStartIndex_ = index;
    emit visibleAssetWindowStartIndexChanged();
}

void AssetsStore::setPreviewCacheWarmupRevision(int revision) {
    previewCacheWarmupRevision_ = revision;
    emit previewCacheWarmupRevisionChanged();
}

qint64 AssetsStore::windowStart(qint64 count, bool resetWindow, qint64 currentStart, std::optional<qint64> anchorIndex) {
    // The last start that still fills a whole window, or 0 when the result is smaller than a
    // window.
    const qint64 maxStart = std::max<qint64>(count - visibleAssetWindowSize, 0);
    if (resetWindow) {
        return 0;
    }
    if (!anchorIndex) {
        // Keeps the current start, pulled into 0…maxStart; a result that shrank pulls the window
        // back.
        return std::min(maxStart, std::max<qint64>(currentStart, 0));
    }
    // Centres the window on the anchor. With a window of 100 and count 1000: anchor 500 gives 450,
    // anchor 30 gives -20 and so 0, and anchor 980 gives 930, capped at 900.
    return std::max<qint64>(std::min(maxStart, *anchorIndex - visibleAssetWindowSize / 2), 0);
}

// The form that ignores completion: the future is dropped.
void AssetsStore::reload(bool resetWindow) { reloadAssets(resetWindow); }

QFuture<void> AssetsStore::reloadAssets(bool resetWindow, std::optional<qint64> anchorIndex) {
    return submitReload(resetWindow, anchorIndex, SelectionRule::selectAnchor);
}

QFuture<void> AssetsStore::submitReload(bool resetWindow, std::optional<qint64> anchorIndex, SelectionRule rule,
                                        bool movesWindow) {
    // Records where the selection sits now, before a queued reload can replace the window.
    noteSelectionPlace();
    // The request carries the search state and the selection as they are at the call;
    // keepSelectionInWindow compares that selection later.
    ReloadRequest request{reloads_.next(),    resetWindow, anchorIndex, searchState(), std::make_shared<QPromise<void>>(),
                          rule,               currentSelection(), movesWindow};
    // The promise finishes in endReloadRequest, which runs both from finishReload and from the
    // lane's second callback.
    request.done->start();
    QFuture<void> done = request.done->future();
    if (movesWindow) {
        // windowMovesRunning_ counts window-moving requests not yet ended. This increment is
        // balanced by the decrement in endReloadRequest.
        ++windowMovesRunning_;
    }
    // The running reload is overtaken already; of the waiting ones only the newest will run.
    reloadLane_.submit([this, request](SerialLane::Done finished) { startReload(request, std::move(finished)); },
                       [this, request] { endReloadRequest(request); });
    return done;
}

void AssetsStore::endReloadRequest(const ReloadRequest& request) {
    if (request.movesWindow) {
        --windowMovesRunning_;
    }
    request.done->finish();
}

void AssetsStore::startReload(ReloadRequest request, SerialLane::Done finished) {
    // The current start is read now rather than when the request was made: any reload published
    // in between has moved it.
    const qint64 currentStart = visibleAssetWindowStartIndex_;
    // Kept in place, the start of another search's window would mean nothing in this one.
    const bool resetWindow =
        request.resetWindow || (!request.anchorIndex && publishedSearch_ && *publishedSearch_ != request.state);
    const std::optional<qint64> anchorIndex = request.anchorIndex;
    const LibrarySearchState state = request.state;
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, state, resetWindow, anchorIndex, currentStart] {
            ReloadOutcome outcome;
            // A count failure escapes the task as a failed outcome. A page failure is caught so
            // the count can still be published.
            outcome.count = catalog->countAssets(state);
            outcome.start = windowStart(outcome.count, resetWindow, currentStart, anchorIndex);
            try {
                outcome.page = catalog->searchAssets(state, visibleAssetWindowSize, outcome.start);
            } catch (...) {
                outcome.pageError = std::current_exception();
            }
            return outcome;
        },
        [request = std::move(request), finished = std::move(finished)](AssetsStore& store,
                                                                       WorkResult<ReloadOutcome> outcome) {
            // finished() is called after publishing, so the lane's next reload reads the start
            // this one published.
            store.finishReload(request, std::move(outcome));
            finished();
        });
}

void AssetsStore::finishReload(const ReloadRequest& request, WorkResult<ReloadOutcome> outcome) {
    // The results of overtaken tickets are dropped, but the request is still ended, so its future
    // finishes.
    if (reloads_.isLatest(request.ticket)) {
        if (!outcome.isSuccess()) {
            post(describeException(outcome.error()));
        } else {
            ReloadOutcome& result = outcome.value();
            setTotalLibraryAssetCount(result.count);
            if (result.pageError) {
                post(describeException(result.pageError));
            } else {
                // Where the outgoing window held the selection, for as long as the search stays.
                noteSelectionPlace();
                // Compared before publishedSearch_ is overwritten. A different search forgets the
                // remembered place, which belonged to the old result.
                const bool sameSearch = publishedSearch_ == request.state;
                if (!sameSearch) {
                    selectionPlace_.reset();
                }
                publishedSearch_ = request.state;
                // The start is set before the assets, so listeners of visibleAssetsChanged read
                // the matching start index.
                setVisibleAssetWindowStartIndex(result.start);
                setVisibleAssets(result.page);
                setVisibleAssetCount(static_cast<int>(result.page.size()));
                // untouched is the rule window moves use: the selection is left exactly as it is.
                if (request.rule != SelectionRule::untouched) {
                    keepSelectionInWindow(request, result.start, result.count, sameSearch);
                }
                // Noted again after the selection may have changed, so the place matches the
                // published window.
                noteSelectionPlace();
            }
        }
    }
    endReloadRequest(request);
}

std::optional<QUuid> AssetsStore::currentSelection() const {
    // Without a provider there is no selection.
    return currentSelectedAssetIDProvider_ ? currentSelectedAssetIDProvider_() : std::nullopt;
}

std::optional<qsizetype> AssetsStore::positionInWindow(const QUuid& assetID) const {
    // Linear scan of the window, which holds at most one page from searchAssets.
    for (qsizetype i = 0; i < visibleAssets_.size(); ++i) {
        if (visibleAssets_[i].id == assetID) {
            return i;
        }
    }
    return std::nullopt;
}

void AssetsStore::noteSelectionPlace() {
    const std::optional<QUuid> selected = currentSelection();
    // Without a published search, an index would refer to no result.
    if (!selected || !publishedSearch_) {
        return;
    }
    if (const std::optional<qsizetype> position = positionInWindow(*selected)) {
        // Updated only while the selection is inside the window. Outside it, the last place found
        // stays.
        selectionPlace_ = SelectionPlace{*selected, visibleAssetWindowStartIndex_ + *position};
    }
}

std::optional<qint64> AssetsStore::selectedAssetIndex() const {
    const std::optional<QUuid> selected = currentSelection();
    if (!selected) {
        return std::nullopt;
    }
    if (const std::optional<qsizetype> position = positionInWindow(*selected)) {
        return visibleAssetWindowStartIndex_ + *position;
    }
    // Falls back to the remembered place only for the same asset, and only while the current
    // search equals the last published one.
    if (selectionPlace_ && selectionPlace_->assetID == *selected && publishedSearch_ == searchState()) {
        return selectionPlace_->index;
    }
    return std::nullopt;
}

void AssetsStore::keepSelectionInWindow(const ReloadRequest& request, qint64 start, qint64 count, bool sameSearch) {
    const auto select = [this](const std::optional<QUuid>& id) {
        if (updateSelectedAssetID_) {
            updateSelectedAssetID_(id);
        }
    };
    const std::optional<QUuid> before = currentSelection();
    // A photo chosen while the reload ran wins over the anchor taken before it.
    if (request.anchorIndex && before == request.selectionAtRequest) {
        // The anchor is applied only if the selection has not changed since the request; the
        // position is relative to the new start.
        qint64 position = *request.anchorIndex - start;
        const qint64 size = visibleAssets_.size();
        // When the anchor falls one past the last row and the window reaches the result's end, the
        // last row is used. For example, start 900, 20 rows and count 920 with anchor 920:
        // position 20 becomes 19.
        if (request.rule == SelectionRule::selectAnchorOrLast && position >= size && size > 0 && start + size == count) {
            position = size - 1;
        }
        const bool selectionInWindow = before && positionInWindow(*before);
        // keepPlace selects the anchor only when the current selection is no longer in the window;
        // the other rules always take over.
        const bool takesOver = request.rule != SelectionRule::keepPlace || !selectionInWindow;
        // Selecting the asset that is already the selection again would only collapse a
        // multi-selection around it.
        if (takesOver && position >= 0 && position < size &&
            before != visibleAssets_[static_cast<qsizetype>(position)].id) {
            select(visibleAssets_[static_cast<qsizetype>(position)].id);
        }
    }
    const std::optional<QUuid> selected = currentSelection();
    // A selection stays until somebody moves it, also one this store made: photos that arrive
    // later and sort before it (an import) never take it over.
    if (selected && positionInWindow(*selected)) {
        return;
    }
    // The window has moved away from the selection, but it is still in this search's result.
    if (selected && sameSearch && selectionPlace_ && selectionPlace_->assetID == *selected) {
        return;
    }
    // Fallback: the first asset of the window, or no selection when the window is empty.
    select(visibleAssets_.isEmpty() ? std::nullopt : std::optional(visibleAssets_.first().id));
}

std::optional<QFuture<void>> AssetsStore::moveWindowAround(qint64 anchorIndex) {
    // Nothing starts while a window move is pending, or when the computed start equals the current
    // one. The latter happens when the anchor is already centred or clamps to the same edge.
    if (isMovingWindow() ||
        windowStart(totalLibraryAssetCount_, false, visibleAssetWindowStartIndex_, anchorIndex) ==
            visibleAssetWindowStartIndex_) {
        return std::nullopt;
    }
    return moveWindow(anchorIndex);
}

QFuture<void> AssetsStore::moveWindow(qint64 anchorIndex) {
    return submitReload(false, anchorIndex, SelectionRule::untouched, true);
}

QFuture<void> AssetsStore::revealSelectedAsset() {
    const std::optional<qint64> index = selectedAssetIndex();
    // No selection, or a selection that is neither in the window nor at a remembered place under
    // this search.
    if (!index) {
        return async::ready();
    }
    // Also while the grid's own move runs: this one is newer and wins.
    return moveWindow(*index);
}

QFuture<void> AssetsStore::reloadKeepingPlace() {
    // The anchor is the selection's whole-result index. It stays empty when the selection is
    // outside the window, and then the current start is kept.
    std::optional<qint64> anchorIndex;
    if (const std::optional<QUuid> selected = currentSelection()) {
        if (const std::optional<qsizetype> position = positionInWindow(*selected)) {
            anchorIndex = visibleAssetWindowStartIndex_ + *position;
        }
    }
    return submitReload(false, anchorIndex, SelectionRule::keepPlace);
}

QFuture<void> AssetsStore::reloadAfterDeletion(const QList<LibraryAsset>& deleted) {
    const std::optional<QUuid> selected = currentSelection();
    // No selection counts as deleted, so a new one is chosen near the deleted rows.
    bool selectionDeleted = !selected;
    // The whole-result indices of the deleted assets this store knows: the window's, and the
    // selection's place when the window has moved away from it.
    std::optional<qint64> last;
    qint64 known = 0;
    for (const LibraryAsset& asset : deleted) {
        selectionDeleted = selectionDeleted || asset.id == selected;
        std::optional<qint64> index;
        if (const std::optional<qsizetype> position = positionInWindow(asset.id)) {
            index = visibleAssetWindowStartIndex_ + *position;
        } else if (selectionPlace_ && selectionPlace_->assetID == asset.id) {
            index = selectionPlace_->index;
        }
        if (index) {
            ++known;
            // For example, deleting rows 10, 11 and 14 gives known 3 and last 14. The anchor is 14
            // + 1 - 3 = 12, the row that was at 15 before the deletion.
            last = std::max(last.value_or(*index), *index);
        }
    }
    // If the selection survives, or none of the deleted assets had a known index, the place is
    // kept instead.
    if (!selectionDeleted || !last) {
        return reloadKeepingPlace();
    }
    // The photo after the last deleted one moves up by the number deleted before it.
    return submitReload(false, *last + 1 - known, SelectionRule::selectAnchorOrLast);
}

void AssetsStore::discardPendingReloads() {
    // Invalidating first means a reload already running publishes nothing when it returns;
    // dropWaiting clears the queued ones.
    reloads_.invalidate();
    reloadLane_.dropWaiting();
}

void AssetsStore::togglePicked(const LibraryAsset& asset) {
    // Picking always clears rejected, and rejecting always clears picked. The text names the
    // action that did not happen, for the error path.
    setPickedRejected(asset.id, !asset.isPicked, false,
                      asset.fileName + (asset.isPicked ? QStringLiteral(" was not unpicked") : QStringLiteral(" was not picked")));
}

void AssetsStore::toggleRejected(const LibraryAsset& asset) {
    setPickedRejected(asset.id, false, !asset.isRejected,
                      asset.fileName +
                          (asset.isRejected ? QStringLiteral(" was not unrejected") : QStringLiteral(" was not rejected")));
}

void AssetsStore::setPickedRejected(const QUuid& assetID, bool isPicked, bool isRejected, const QString& notDone) {
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, assetID, isPicked, isRejected] {
            catalog->setPickedRejected(assetID, isPicked, isRejected);
        },
        [notDone](AssetsStore& store, WorkResult<Done> outcome) {
            if (outcome.isSuccess()) {
                // Reloading in place makes sorts and filters on these flags take effect for the
                // changed asset.
                store.reloadKeepingPlace();
            } else {
                store.post(notDone + QStringLiteral(": ") + describeException(outcome.error()));
            }
        });
}

QFuture<void> AssetsStore::deleteAssets(const QList<LibraryAsset>& assets, DeletionCompletion completion) {
    // An empty request completes at once with an empty set and never touches the catalog.
    if (assets.isEmpty()) {
        if (completion) {
            completion(WorkResult<QSet<QUuid>>::success({}));
        }
        return async::ready();
    }
    // Finishes only after the reload that follows the deletion, or at once on failure or when the
    // store is gone.
    auto shown = std::make_shared<QPromise<void>>();
    shown->start();
    QFuture<void> done = shown->future();
    QList<QUuid> ids;
    ids.reserve(assets.size());
    for (const LibraryAsset& asset : assets) {
        ids.append(asset.id);
    }
    // Not async::publish: the completion runs even when the store is gone by then. The rows still
    // catalogued are read first, so an asset that was already gone is not taken off twice.
    using Removed = std::pair<QSet<QUuid>, QList<LibraryAsset>>;
    async::runThenOnMain(
        async::waitingPool(),
        [catalog = services_.catalogStore, previewCache = services_.previewCache, assets, ids] {
            // Read before deleting, so only assets still catalogued reach the deleted sink. The
            // returned id set holds every requested id.
            QList<LibraryAsset> stored = catalog->assetsWithIDs(ids);
            catalog->deleteAssets(ids);
            // The preview cache is optional; without one only the catalog rows are removed.
            if (previewCache != nullptr) {
                previewCache->removeCachedFiles(assets);
            }
            return Removed(QSet<QUuid>(ids.cbegin(), ids.cend()), std::move(stored));
        },
        [weak = QPointer<AssetsStore>(this), completion, assets, shown](WorkResult<Removed> outcome) {
            if (AssetsStore* store = weak.data()) {
                // A failure is the completion's to report: it knows what was asked for.
                if (outcome.isSuccess() && store->assetsDeletedSink_) {
                    store->assetsDeletedSink_(outcome.value().second);
                }
            }
            if (completion) {
                completion(outcome.isSuccess() ? WorkResult<QSet<QUuid>>::success(outcome.value().first)
                                               : WorkResult<QSet<QUuid>>::failure(outcome.error()));
            }
            // After the completion, which takes the deleted assets out of the selection: the
            // reload then knows whether a new one must be chosen.
            AssetsStore* store = weak.data();
            if (store == nullptr || !outcome.isSuccess()) {
                shown->finish();
                return;
            }
            // The returned future therefore finishes only once the grid shows the library without
            // the deleted assets.
            async::whenFinished(store->reloadAfterDeletion(assets), store,
                                [shown](AssetsStore&, WorkResult<Done>) { shown->finish(); });
        });
    return done;
}

void AssetsStore::setAssetsDeletedSink(AssetsDeletedSink sink) { assetsDeletedSink_ = std::move(sink); }

void AssetsStore::post(const QString& text) const {
    // Without a sink the text is dropped.
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

} // namespace tavrin

#include "moc_AssetsStore.cpp"
