#include "viewer/CachedImageLoader.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "viewer/PreviewImageSource.h"

#include <QPointer>

namespace tavrin {

CachedImageLoader::CachedImageLoader(PreviewImageSource& source, QObject* parent) : QObject(parent), source_(source) {}

QString CachedImageLoader::thumbnailKey(const LibraryAsset& asset, const QUuid& refreshToken) {
    const QString& path = asset.thumbnailPath ? *asset.thumbnailPath : asset.filePath;
    return path + QLatin1Char('-') + uuidText(refreshToken);
}

std::optional<DecodedImage> CachedImageLoader::cachedImage(const LibraryAsset& asset, ImageKind kind) const {
    return source_.cachedImage(asset, kind);
}

CachedImageLoader::Answer CachedImageLoader::request(const LibraryAsset& asset, ImageKind kind, const QString& key) {
    const SlotID id = slotID(asset.id, kind);
    const auto found = slots_.constFind(id);
    if (found != slots_.constEnd() && found->key == key) {
        return Answer::held;
    }
    Slot slot{key, false, source_.cachedImage(asset, kind), std::nullopt};
    if (slot.image) {
        slots_.insert(id, slot);
        return Answer::memory;
    }
    slot.loading = true;
    slots_.insert(id, slot);
    QPointer<CachedImageLoader> self(this);
    source_.requestDecodedImage(asset, kind, [self, id, key](WorkResult<DecodedImage> result) {
        if (self) {
            self->deliver(id, key, std::move(result));
        }
    });
    return Answer::decoding;
}

void CachedImageLoader::deliver(const SlotID& id, const QString& key, WorkResult<DecodedImage> result) {
    const auto found = slots_.find(id);
    if (found == slots_.end() || found->key != key) {
        return;
    }
    found->loading = false;
    if (result.isSuccess()) {
        found->image = std::move(result).value();
        found->error.reset();
    } else {
        found->image.reset();
        found->error = describeException(result.error());
    }
    emit imageChanged(id.first, static_cast<ImageKind>(id.second));
}

std::optional<DecodedImage> CachedImageLoader::image(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->image : std::nullopt;
}

std::optional<QString> CachedImageLoader::loadError(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->error : std::nullopt;
}

QString CachedImageLoader::key(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->key : QString();
}

bool CachedImageLoader::isLoading(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() && found->loading;
}

void CachedImageLoader::setRefreshToken(const QUuid& token) {
    if (token == refreshToken_) {
        return;
    }
    refreshToken_ = token;
    // Every key changes; a decode still on its way is dropped when it arrives.
    slots_.clear();
}

std::optional<DecodedImage> CachedImageLoader::thumbnail(const LibraryAsset& asset) {
    request(asset, ImageKind::thumbnail, thumbnailKey(asset, refreshToken_));
    // Also a memory hit that the cache delivered between its two lookups.
    return image(asset.id, ImageKind::thumbnail);
}

void CachedImageLoader::retainOnly(const QSet<QUuid>& assetIDs) {
    for (auto slot = slots_.begin(); slot != slots_.end();) {
        slot = assetIDs.contains(slot.key().first) ? std::next(slot) : slots_.erase(slot);
    }
}

void CachedImageLoader::clear() { slots_.clear(); }

} // namespace tavrin

#include "moc_CachedImageLoader.cpp"
