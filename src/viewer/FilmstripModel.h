#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"
#include "viewer/CachedImageLoader.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace tavrin {

// The cards of a filmstrip: the assets in order, which of them are selected, and each card's
// thumbnail through the cached-image loader. A card shows the thumbnail memory holds at once and
// asks the cache for it the first time it is drawn; its thumbnail is loaded again only when its
// thumbnail file or the refresh token changes.
class FilmstripModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FilmstripModel(PreviewImageSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setAssets(const QList<LibraryAsset>& assets);
    void setSelection(const std::optional<QUuid>& primary, const QSet<QUuid>& selected);
    // A new token makes every card fall back to memory (or the placeholder) and load again.
    void setRefreshToken(const QUuid& token);

    const QList<LibraryAsset>& assets() const { return assets_; }
    const LibraryAsset& assetAt(int row) const { return assets_.at(row); }
    int rowOf(const QUuid& id) const;
    bool isSelected(int row) const;
    const std::optional<QUuid>& primary() const { return primary_; }
    const QUuid& refreshToken() const { return thumbnails_.refreshToken(); }

    // The card's thumbnail; the first call for a card (or after its key changed) consults memory
    // and starts a decode whose result repaints the card.
    std::optional<DecodedImage> thumbnail(int row) const;
    // The text a card's thumbnail load is keyed by: the thumbnail path (else the file path), "-",
    // the refresh token.
    QString thumbnailKey(const LibraryAsset& asset) const;

private:
    void thumbnailArrived(const QUuid& id);

    QList<LibraryAsset> assets_;
    QHash<QUuid, int> rows_;
    QSet<QUuid> selected_;
    std::optional<QUuid> primary_;
    // Loaded lazily while painting, hence mutable.
    mutable CachedImageLoader thumbnails_;
};

} // namespace tavrin
