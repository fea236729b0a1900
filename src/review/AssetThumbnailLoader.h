#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"
#include "review/PreviewImageSource.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace tavrin {

// The thumbnails of the grid's cards. The first time a card asks (or after its load key
// changed) it gets what the preview cache's memory holds, at once, and a decode is asked for
// when memory holds nothing; the decoded image arrives later through thumbnailChanged. Nothing
// here waits on a decode.
//
// A load is keyed by the asset's identifier and its load key: the thumbnail path (else the file
// path) and the refresh token. A result whose key is no longer the asset's current one (another
// file, an earlier refresh, an asset that left) is dropped, so a late decode never lands on
// another card.
class AssetThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit AssetThumbnailLoader(PreviewImageSource& source, QObject* parent = nullptr);

    // "<thumbnail path, else file path>-<REFRESH TOKEN>".
    static QString loadKey(const LibraryAsset& asset, const QUuid& refreshToken);

    // A new token sends every card back to memory (or the placeholder) and loads it again.
    void setRefreshToken(const QUuid& token);
    const QUuid& refreshToken() const { return refreshToken_; }

    // The image to draw for the asset now; none draws the placeholder. The first call for the
    // asset's current key consults memory and, on a miss, starts the decode.
    std::optional<DecodedImage> thumbnail(const LibraryAsset& asset);
    // Starts the asset's load if it has not started for its current key.
    void request(const LibraryAsset& asset) { thumbnail(asset); }
    // Whether the asset's decode is on its way.
    bool isLoading(const QUuid& assetID) const;
    // Forgets the cards of assets that left.
    void retainOnly(const QSet<QUuid>& assetIDs);

signals:
    // The asset's image changed (a decode arrived or failed).
    void thumbnailChanged(const QUuid& assetID);

private:
    struct Entry {
        QString key;
        bool loading = false;
        std::optional<DecodedImage> image;
    };

    void deliver(const QUuid& assetID, const QString& key, std::optional<DecodedImage> image);

    PreviewImageSource& source_;
    QUuid refreshToken_;
    QHash<QUuid, Entry> entries_;
};

} // namespace tavrin
