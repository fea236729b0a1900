#include "library/AssetsStore.h"

#include "catalog/CatalogStore.h"
#include "core/Error.h"
#include "import/PreviewCacheService.h"

#include <QPointer>
#include <algorithm>

namespace tavrin {

// What a reload's catalog work hands back: the count, and the page or the error that kept it.
struct AssetsStore::ReloadOutcome {
    qint64 count = 0;
    qint64 start = 0;
    QList<LibraryAsset> page;
    std::exception_ptr pageError;
};

AssetsStore::AssetsStore(LibraryServices services, QObject* parent, const SchedulerFactory& schedulers)
    : QObject(parent), services_(std::move(services)),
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
    searchReload_.cancel();
    reload(true);
}

void AssetsStore::setVisibleAssets(const QList<LibraryAsset>& assets) {
    visibleAssets_ = assets;
    emit visibleAssetsChanged();
}

bool AssetsStore::replaceVisibleAsset(const LibraryAsset& asset) {
    const auto found = std::find_if(visibleAssets_.cbegin(), visibleAssets_.cend(),
                                    [&](const LibraryAsset& visible) { return visible.id == asset.id; });
    if (found == visibleAssets_.cend()) {
        return false;
    }
    QList<LibraryAsset> assets = visibleAssets_;
    assets[found - visibleAssets_.cbegin()] = asset;
    setVisibleAssets(assets);
    return true;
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
    const qint64 maxStart = std::max<qint64>(count - visibleAssetWindowSize, 0);
    if (resetWindow) {
        return 0;
    }
    if (!anchorIndex) {
        return std::min(maxStart, std::max<qint64>(currentStart, 0));
    }
    return std::max<qint64>(std::min(maxStart, *anchorIndex - visibleAssetWindowSize / 2), 0);
}

void AssetsStore::reload(bool resetWindow) { reloadAssets(resetWindow); }

QFuture<void> AssetsStore::reloadAssets(bool resetWindow, std::optional<qint64> anchorIndex) {
    return submitReload(resetWindow, anchorIndex, false);
}

QFuture<void> AssetsStore::submitReload(bool resetWindow, std::optional<qint64> anchorIndex, bool keepsSelection) {
    ReloadRequest request{reloads_.next(), resetWindow, anchorIndex, searchState(), std::make_shared<QPromise<void>>(),
                          keepsSelection,
                          currentSelectedAssetIDProvider_ ? currentSelectedAssetIDProvider_() : std::nullopt};
    request.done->start();
    QFuture<void> done = request.done->future();
    // The running reload is overtaken already; of the waiting ones only the newest will run.
    reloadLane_.submit([this, request](SerialLane::Done finished) { startReload(request, std::move(finished)); },
                       [promise = request.done] { promise->finish(); });
    return done;
}

void AssetsStore::startReload(ReloadRequest request, SerialLane::Done finished) {
    // The current start is read now rather than when the request was made: any reload published
    // in between has moved it.
    const qint64 currentStart = visibleAssetWindowStartIndex_;
    const bool resetWindow = request.resetWindow;
    const std::optional<qint64> anchorIndex = request.anchorIndex;
    const LibrarySearchState state = request.state;
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, state, resetWindow, anchorIndex, currentStart] {
            ReloadOutcome outcome;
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
            store.finishReload(request, std::move(outcome));
            finished();
        });
}

void AssetsStore::finishReload(const ReloadRequest& request, WorkResult<ReloadOutcome> outcome) {
    if (reloads_.isLatest(request.ticket)) {
        if (!outcome.isSuccess()) {
            post(describeException(outcome.error()));
        } else {
            ReloadOutcome& result = outcome.value();
            setTotalLibraryAssetCount(result.count);
            if (result.pageError) {
                post(describeException(result.pageError));
            } else {
                setVisibleAssetWindowStartIndex(result.start);
                setVisibleAssets(result.page);
                setVisibleAssetCount(static_cast<int>(result.page.size()));
                if (!request.keepsSelection) {
                    keepSelectionInWindow(request, result.start);
                }
            }
        }
    }
    request.done->finish();
}

void AssetsStore::keepSelectionInWindow(const ReloadRequest& request, qint64 start) {
    const std::optional<qint64>& anchorIndex = request.anchorIndex;
    const auto currentSelection = [this]() -> std::optional<QUuid> {
        return currentSelectedAssetIDProvider_ ? currentSelectedAssetIDProvider_() : std::nullopt;
    };
    const auto select = [this](const std::optional<QUuid>& id) {
        if (updateSelectedAssetID_) {
            updateSelectedAssetID_(id);
        }
    };
    // A photo chosen while the reload ran wins over the anchor taken before it.
    if (anchorIndex && currentSelection() == request.selectionAtRequest) {
        const qint64 position = *anchorIndex - start;
        // Selecting the asset that is already the selection again would only collapse a
        // multi-selection around it.
        if (position >= 0 && position < visibleAssets_.size() &&
            currentSelection() != visibleAssets_[static_cast<qsizetype>(position)].id) {
            select(visibleAssets_[static_cast<qsizetype>(position)].id);
        }
    }
    const std::optional<QUuid> selected = currentSelection();
    if (selected && std::any_of(visibleAssets_.cbegin(), visibleAssets_.cend(),
                                [&](const LibraryAsset& asset) { return asset.id == *selected; })) {
        return;
    }
    select(visibleAssets_.isEmpty() ? std::nullopt : std::optional(visibleAssets_.first().id));
}

std::optional<QFuture<void>> AssetsStore::moveWindowAround(qint64 anchorIndex) {
    if (movingWindow_ ||
        windowStart(totalLibraryAssetCount_, false, visibleAssetWindowStartIndex_, anchorIndex) ==
            visibleAssetWindowStartIndex_) {
        return std::nullopt;
    }
    movingWindow_ = true;
    QFuture<void> done = submitReload(false, anchorIndex, true);
    async::whenFinished(done, this, [](AssetsStore& store, WorkResult<Done>) { store.movingWindow_ = false; });
    return done;
}

QFuture<void> AssetsStore::reloadKeepingPlace() {
    std::optional<qint64> anchorIndex;
    if (const std::optional<QUuid> selected =
            currentSelectedAssetIDProvider_ ? currentSelectedAssetIDProvider_() : std::nullopt) {
        for (qsizetype i = 0; i < visibleAssets_.size(); ++i) {
            if (visibleAssets_[i].id == *selected) {
                anchorIndex = visibleAssetWindowStartIndex_ + i;
                break;
            }
        }
    }
    return reloadAssets(false, anchorIndex);
}

void AssetsStore::discardPendingReloads() {
    reloads_.invalidate();
    reloadLane_.dropWaiting();
}

void AssetsStore::togglePicked(const LibraryAsset& asset) { setPickedRejected(asset.id, !asset.isPicked, false); }

void AssetsStore::toggleRejected(const LibraryAsset& asset) { setPickedRejected(asset.id, false, !asset.isRejected); }

void AssetsStore::setPickedRejected(const QUuid& assetID, bool isPicked, bool isRejected) {
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, assetID, isPicked, isRejected] {
            catalog->setPickedRejected(assetID, isPicked, isRejected);
        },
        [](AssetsStore& store, WorkResult<Done> outcome) {
            if (outcome.isSuccess()) {
                store.reloadKeepingPlace();
            } else {
                store.post(describeException(outcome.error()));
            }
        });
}

void AssetsStore::deleteAssets(const QList<LibraryAsset>& assets, DeletionCompletion completion) {
    if (assets.isEmpty()) {
        if (completion) {
            completion(WorkResult<QSet<QUuid>>::success({}));
        }
        return;
    }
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
            QList<LibraryAsset> stored = catalog->assetsWithIDs(ids);
            catalog->deleteAssets(ids);
            if (previewCache != nullptr) {
                previewCache->removeCachedFiles(assets);
            }
            return Removed(QSet<QUuid>(ids.cbegin(), ids.cend()), std::move(stored));
        },
        [weak = QPointer<AssetsStore>(this), completion](WorkResult<Removed> outcome) {
            if (AssetsStore* store = weak.data()) {
                if (outcome.isSuccess()) {
                    if (store->assetsDeletedSink_) {
                        store->assetsDeletedSink_(outcome.value().second);
                    }
                    store->reloadKeepingPlace();
                } else {
                    store->post(describeException(outcome.error()));
                }
            }
            if (completion) {
                completion(outcome.isSuccess() ? WorkResult<QSet<QUuid>>::success(outcome.value().first)
                                               : WorkResult<QSet<QUuid>>::failure(outcome.error()));
            }
        });
}

void AssetsStore::setAssetsDeletedSink(AssetsDeletedSink sink) { assetsDeletedSink_ = std::move(sink); }

void AssetsStore::post(const QString& text) const {
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

} // namespace tavrin

#include "moc_AssetsStore.cpp"
