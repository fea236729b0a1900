/*
 * Serves each card's thumbnail from a per-asset entry holding its load key, a loading flag and the
 * last image. thumbnail() reuses the entry while its key still matches; otherwise it takes what
 * the preview source's memory holds and, on a miss, requests a decode whose callback goes to
 * deliver(). deliver() stores the result only if the entry still carries the key the request was
 * made with, then emits thumbnailChanged. setRefreshToken and retainOnly drop entries, which
 * forces a fresh lookup and makes any result still pending find no matching key.
 */
#include "review/AssetThumbnailLoader.h"

#include "core/Identifiers.h"

#include <QPointer>

namespace tavrin {

AssetThumbnailLoader::AssetThumbnailLoader(PreviewImageSource& source, QObject* parent)
    : QObject(parent), source_(source) {}

QString AssetThumbnailLoader::loadKey(const LibraryAsset& asset, const QUuid& refreshToken) {
    const QString& path = asset.thumbnailPath ? *asset.thumbnailPath : asset.filePath;
    return path + QLatin1Char('-') + uuidText(refreshToken);
}

void AssetThumbnailLoader::setRefreshToken(const QUuid& token) {
    if (token == refreshToken_) {
        return;
    }
    refreshToken_ = token;
    // Every key changes; a decode still on its way is dropped when it arrives.
    entries_.clear();
}

std::optional<DecodedImage> AssetThumbnailLoader::thumbnail(const LibraryAsset& asset) {
    const QString key = loadKey(asset, refreshToken_);
    auto found = entries_.find(asset.id);
    // With a matching key the stored image is returned as is, even while its decode is on its way
    // (none then), so repeated paints never ask for a second decode.
    if (found != entries_.end() && found->key == key) {
        return found->image;
    }
    Entry entry{key, false, source_.cachedImage(asset, ImageKind::thumbnail)};
    if (entry.image) {
        entries_.insert(asset.id, entry);
        return entry.image;
    }
    entry.loading = true;
    entries_.insert(asset.id, entry);
    // The guard turns a callback that arrives after this loader is destroyed into a no-op.
    QPointer<AssetThumbnailLoader> self(this);
    source_.requestDecodedImage(asset, ImageKind::thumbnail, [self, id = asset.id, key](WorkResult<DecodedImage> result) {
        if (self) {
            self->deliver(id, key,
                          result.isSuccess() ? std::optional<DecodedImage>(result.value()) : std::optional<DecodedImage>());
        }
    });
    // A memory hit between the two calls has been delivered already.
    return entries_.value(asset.id).image;
}

void AssetThumbnailLoader::deliver(const QUuid& assetID, const QString& key, std::optional<DecodedImage> image) {
    const auto found = entries_.find(assetID);
    if (found == entries_.end() || found->key != key) {
        return;
    }
    found->loading = false;
    found->image = std::move(image);
    emit thumbnailChanged(assetID);
}

bool AssetThumbnailLoader::isLoading(const QUuid& assetID) const {
    const auto found = entries_.constFind(assetID);
    return found != entries_.constEnd() && found->loading;
}

void AssetThumbnailLoader::retainOnly(const QSet<QUuid>& assetIDs) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        entry = assetIDs.contains(entry.key()) ? std::next(entry) : entries_.erase(entry);
    }
}

} // namespace tavrin

#include "moc_AssetThumbnailLoader.cpp"
