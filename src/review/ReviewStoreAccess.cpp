/*
 * Forwards every read and operation of the review-state interface to a ReviewStore held through a
 * QPointer, so a store that has been destroyed leaves the adapter answering defaults instead of
 * dangling. With no store, reads return grid mode, no selected asset, an empty set and a null
 * token, operations do nothing and moveSelection reports false. The four change signals are
 * relayed by connections made once in the constructor.
 */
#include "review/ReviewStoreAccess.h"

#include "library/ReviewStore.h"

namespace tavrin {

ReviewStoreAccess::ReviewStoreAccess(ReviewStore* store, QObject* parent) : ReviewStateAccess(parent), store_(store) {
    // With a null store no connections are made, so the adapter never emits change signals, yet it
    // still answers every call with the defaults.
    if (!store_) {
        return;
    }
    // Signal-to-signal connections re-emit each store signal as this object's own, and Qt drops
    // them when either side is destroyed.
    connect(store_, &ReviewStore::reviewModeChanged, this, &ReviewStateAccess::reviewModeChanged);
    connect(store_, &ReviewStore::selectedAssetIDChanged, this, &ReviewStateAccess::selectedAssetIDChanged);
    connect(store_, &ReviewStore::selectedAssetIDsChanged, this, &ReviewStateAccess::selectedAssetIDsChanged);
    connect(store_, &ReviewStore::gridScrollTokenChanged, this, &ReviewStateAccess::gridScrollTokenChanged);
}

ReviewMode ReviewStoreAccess::reviewMode() const { return store_ ? store_->reviewMode() : ReviewMode::grid; }

std::optional<QUuid> ReviewStoreAccess::selectedAssetID() const {
    return store_ ? store_->selectedAssetID() : std::nullopt;
}

QSet<QUuid> ReviewStoreAccess::selectedAssetIDs() const { return store_ ? store_->selectedAssetIDs() : QSet<QUuid>(); }

QUuid ReviewStoreAccess::gridScrollToken() const { return store_ ? store_->gridScrollToken() : QUuid(); }

void ReviewStoreAccess::renewGridScrollToken() {
    if (store_) {
        store_->renewGridScrollToken();
    }
}

// Maps the store's named anchor to a unit point: leading and trailing sit on the horizontal edges
// at mid height, top and bottom on the vertical edges at mid width; trailing, for example, gives
// (1.0, 0.5).
QPointF ReviewStoreAccess::gridScrollAnchor() const {
    switch (store_ ? store_->gridScrollAnchor() : GridScrollAnchor::center) {
    case GridScrollAnchor::leading:
        return {0.0, 0.5};
    case GridScrollAnchor::trailing:
        return {1.0, 0.5};
    case GridScrollAnchor::top:
        return {0.5, 0.0};
    case GridScrollAnchor::bottom:
        return {0.5, 1.0};
    case GridScrollAnchor::center:
        // Centre, and a missing store, fall through to the (0.5, 0.5) return below.
        break;
    }
    return {0.5, 0.5};
}

void ReviewStoreAccess::selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                                    const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->selectAsset(assetID, intent, assets);
    }
}

void ReviewStoreAccess::extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                        PreviewSelectionIntent intent) {
    if (store_) {
        store_->extendSelection(assetID, assets, intent);
    }
}

void ReviewStoreAccess::toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                        PreviewSelectionIntent intent) {
    if (store_) {
        store_->toggleSelection(assetID, assets, intent);
    }
}

void ReviewStoreAccess::selectAll(const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->selectAll(assets);
    }
}

bool ReviewStoreAccess::moveSelection(Move direction, int columnCount, const QList<LibraryAsset>& assets) {
    // Indexed by the integer value of Move, so this table must keep the enum's order (left, right,
    // up, down); reordering either side sends each key in the wrong direction.
    static constexpr GridMoveDirection directions[] = {GridMoveDirection::left, GridMoveDirection::right,
                                                       GridMoveDirection::up, GridMoveDirection::down};
    // Short-circuits: with no store the call is never made and the result is false, the
    // interface's answer for changing nothing.
    return store_ && store_->moveSelection(directions[static_cast<int>(direction)], columnCount, assets);
}

void ReviewStoreAccess::setReviewMode(ReviewMode mode, const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->setReviewMode(mode, assets);
    }
}

void ReviewStoreAccess::analyzeSelection(const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->analyzeSelection(assets);
    }
}

void ReviewStoreAccess::exportSelectedAsset(const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->exportSelectedAsset(assets);
    }
}

void ReviewStoreAccess::requestDeleteSelectedAssets(const QList<LibraryAsset>& assets) {
    if (store_) {
        store_->requestDeleteSelectedAssets(assets);
    }
}

} // namespace tavrin

#include "moc_ReviewStoreAccess.cpp"
