/*
 * Holds Review mode's display state and publishes each change through that field's own signal. The
 * renew methods go through the token setters, so each renewal reaches views as one change. The
 * in-progress set is only changed by assigning a whole new set through its setter, so an insert or
 * a removal publishes once. Viewport entries change through storeFullDefinitionViewport and
 * removeViewports, which renew the viewport token. Reports of missing full-definition images pass
 * through a debouncer before reaching the request sink.
 */
#include "library/ReviewPreviewStore.h"

#include "core/Identifiers.h"

namespace tavrin {

// Each token starts as its own fresh identifier, so a view that compares against a token it saw
// earlier still sees a change after the first renewal.
ReviewPreviewStore::ReviewPreviewStore(const SchedulerFactory& schedulers, QObject* parent)
    : QObject(parent),
      previewCacheRefreshToken_(makeUuid()),
      channelFilmstripScrollToken_(makeUuid()),
      viewportUpdateToken_(makeUuid()),
      fullDefinitionRequests_(fullDefinitionRequestRest, PendingAction::endsWithOwner, schedulers) {}

void ReviewPreviewStore::setChannelZoomRatio(double ratio) {
    channelZoomRatio_ = ratio;
    emit channelZoomRatioChanged();
}

void ReviewPreviewStore::setChannelZoomScale(double scale) {
    channelZoomScale_ = scale;
    emit channelZoomScaleChanged();
}

void ReviewPreviewStore::setChannelPreviewState(ChannelPreviewState state) {
    channelPreviewState_ = state;
    emit channelPreviewStateChanged();
}

void ReviewPreviewStore::setThumbnailSize(double size) {
    thumbnailSize_ = size;
    emit thumbnailSizeChanged();
}

void ReviewPreviewStore::setPreviewCacheRefreshToken(const QUuid& token) {
    previewCacheRefreshToken_ = token;
    emit previewCacheRefreshTokenChanged();
}

void ReviewPreviewStore::renewPreviewCacheRefreshToken() { setPreviewCacheRefreshToken(makeUuid()); }

void ReviewPreviewStore::setChannelFilmstripScrollToken(const QUuid& token) {
    channelFilmstripScrollToken_ = token;
    emit channelFilmstripScrollTokenChanged();
}

void ReviewPreviewStore::renewChannelFilmstripScrollToken() { setChannelFilmstripScrollToken(makeUuid()); }

void ReviewPreviewStore::setViewportUpdateToken(const QUuid& token) {
    viewportUpdateToken_ = token;
    emit viewportUpdateTokenChanged();
}

void ReviewPreviewStore::renewViewportUpdateToken() { setViewportUpdateToken(makeUuid()); }

void ReviewPreviewStore::setFullDefinitionGenerationInProgressAssetIDs(const QSet<QUuid>& ids) {
    fullDefinitionGenerationInProgressAssetIDs_ = ids;
    emit fullDefinitionGenerationInProgressAssetIDsChanged();
}

void ReviewPreviewStore::insertFullDefinitionGenerationInProgressAssetID(const QUuid& id) {
    // Works on a copy and assigns it back, so the change is published once; inserting an ID
    // already in the set still notifies.
    QSet<QUuid> ids = fullDefinitionGenerationInProgressAssetIDs_;
    ids.insert(id);
    setFullDefinitionGenerationInProgressAssetIDs(ids);
}

void ReviewPreviewStore::removeFullDefinitionGenerationInProgressAssetIDs(const QSet<QUuid>& ids) {
    // Set difference: removing {A, C} from {A, B} leaves {B}, and C is ignored.
    setFullDefinitionGenerationInProgressAssetIDs(fullDefinitionGenerationInProgressAssetIDs_ - ids);
}

void ReviewPreviewStore::setPicturesBeingWritten(bool writing) {
    picturesBeingWritten_ = writing;
    emit picturesBeingWrittenChanged();
}

void ReviewPreviewStore::fullDefinitionImageUnavailable(const LibraryAsset& asset) {
    // The sink is read when the rest ends, not when the report is scheduled, so a sink installed
    // in between still receives the asset.
    fullDefinitionRequests_.schedule(asset, [this](const LibraryAsset& rested) {
        if (fullDefinitionRequestSink_) {
            fullDefinitionRequestSink_(rested);
        }
    });
}

void ReviewPreviewStore::setFullDefinitionRequestSink(std::function<void(const LibraryAsset&)> sink) {
    fullDefinitionRequestSink_ = std::move(sink);
}

std::optional<FullDefinitionViewport> ReviewPreviewStore::fullDefinitionViewport(const QUuid& assetID) const {
    const auto found = fullDefinitionViewportsByAssetID_.constFind(assetID);
    if (found == fullDefinitionViewportsByAssetID_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void ReviewPreviewStore::storeFullDefinitionViewport(const FullDefinitionViewport& viewport) {
    // QHash::insert replaces any earlier entry under the same asset ID.
    fullDefinitionViewportsByAssetID_.insert(viewport.assetID, viewport);
    renewViewportUpdateToken();
}

void ReviewPreviewStore::carryOverViewport(const std::optional<QUuid>& previous, const std::optional<QUuid>& next) {
    if (!previous || !next || *previous == *next) {
        return;
    }
    const auto found = fullDefinitionViewportsByAssetID_.constFind(*previous);
    if (found == fullDefinitionViewportsByAssetID_.constEnd()) {
        return;
    }
    // Only the visible rectangle is carried over, under the next asset's ID, replacing any region
    // that asset had. For example, if A showed rect r, moving to B stores {B, r} and renews the
    // token once.
    storeFullDefinitionViewport(FullDefinitionViewport{*next, found->normalizedVisibleRect});
}

void ReviewPreviewStore::removeViewports(const QSet<QUuid>& assetIDs) {
    if (assetIDs.isEmpty()) {
        return;
    }
    // The token is renewed once for the whole batch rather than once per ID.
    for (const QUuid& id : assetIDs) {
        fullDefinitionViewportsByAssetID_.remove(id);
    }
    renewViewportUpdateToken();
}

} // namespace tavrin

#include "moc_ReviewPreviewStore.cpp"
