/*
 * Supplies the filmstrip's assets with their file names, plus the selection and the thumbnails
 * read by whatever draws the rows. Thumbnails are cached per asset id with the key they were
 * loaded for: the thumbnail path, else the file path, plus the refresh token. thumbnail() fills
 * that cache lazily from the preview source's memory and, on a miss, requests a decode that
 * returns through deliverThumbnail. Key comparisons in setAssets, setRefreshToken and
 * deliverThumbnail keep a stale image off the wrong card. A list with the same ids in the same
 * order is announced with dataChanged, any other list with a model reset.
 */
#include "review/FilmstripModel.h"

#include "core/Identifiers.h"

#include <QPointer>

namespace tavrin {

FilmstripModel::FilmstripModel(PreviewImageSource& source, QObject* parent)
    : QAbstractListModel(parent), source_(source), refreshToken_(QUuid::createUuid()) {}

int FilmstripModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(assets_.size());
}

QVariant FilmstripModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= assets_.size()) {
        return QVariant();
    }
    const LibraryAsset& asset = assets_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return asset.fileName;
    default:
        return QVariant();
    }
}

QString FilmstripModel::thumbnailKey(const LibraryAsset& asset) const {
    const QString path = asset.thumbnailPath ? *asset.thumbnailPath : asset.filePath;
    return path + QLatin1Char('-') + uuidText(refreshToken_);
}

void FilmstripModel::setAssets(const QList<LibraryAsset>& assets) {
    // Same cards means the same ids in the same order; any difference in count or order falls
    // through to the full reset below.
    bool sameCards = assets.size() == assets_.size();
    for (int row = 0; sameCards && row < assets.size(); ++row) {
        sameCards = assets.at(row).id == assets_.at(row).id;
    }
    if (sameCards) {
        // The same cards with new values (a flag, a path): repaint in place, keep the scroll.
        assets_ = assets;
        // Only entries whose key changed are dropped; rows_ needs no rebuild here because every id
        // still sits in its old row.
        for (const LibraryAsset& asset : assets_) {
            const auto found = thumbnails_.constFind(asset.id);
            if (found != thumbnails_.constEnd() && found->key != thumbnailKey(asset)) {
                thumbnails_.remove(asset.id);
            }
        }
        if (!assets_.isEmpty()) {
            emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    assets_ = assets;
    rows_.clear();
    // Only assets still present with an unchanged key keep their image, so assets that left are
    // forgotten and moved cards keep theirs.
    QHash<QUuid, Thumbnail> kept;
    for (int row = 0; row < assets_.size(); ++row) {
        const LibraryAsset& asset = assets_.at(row);
        rows_.insert(asset.id, row);
        const auto found = thumbnails_.constFind(asset.id);
        if (found != thumbnails_.constEnd() && found->key == thumbnailKey(asset)) {
            kept.insert(asset.id, *found); // same card, same file: nothing reloads
        }
    }
    thumbnails_ = std::move(kept);
    endResetModel();
}

void FilmstripModel::setSelection(const std::optional<QUuid>& primary, const QSet<QUuid>& selected) {
    // primary_ is stored without a repaint; only a change in the selected set emits dataChanged,
    // over every row, since any row may have flipped.
    primary_ = primary;
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    if (!assets_.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
    }
}

void FilmstripModel::setRefreshToken(const QUuid& token) {
    if (token == refreshToken_) {
        return;
    }
    refreshToken_ = token;
    thumbnails_.clear();
    if (!assets_.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
    }
}

int FilmstripModel::rowOf(const QUuid& id) const { return rows_.value(id, -1); }

bool FilmstripModel::isSelected(int row) const {
    return row >= 0 && row < assets_.size() && selected_.contains(assets_.at(row).id);
}

std::optional<DecodedImage> FilmstripModel::thumbnail(int row) const {
    if (row < 0 || row >= assets_.size()) {
        return std::nullopt;
    }
    const LibraryAsset& asset = assets_.at(row);
    const QString key = thumbnailKey(asset);
    // operator[] creates an empty entry for a first-seen asset; its empty key never equals a built
    // key, so the reset below initialises it too.
    Thumbnail& entry = thumbnails_[asset.id];
    if (entry.key != key) {
        entry = Thumbnail{key, false, std::nullopt};
    }
    // requested records that memory was consulted under this key, so later paints neither look up
    // nor request again.
    if (!entry.requested) {
        entry.requested = true;
        entry.image = source_.cachedImage(asset, ImageKind::thumbnail);
        if (!entry.image) {
            QPointer<FilmstripModel> self(const_cast<FilmstripModel*>(this));
            source_.requestDecodedImage(asset, ImageKind::thumbnail,
                                        [self, id = asset.id, key](WorkResult<DecodedImage> result) {
                                            if (self) {
                                                // A failed decode stores none: the row keeps its
                                                // placeholder and, with requested still set, is not
                                                // retried until its key changes.
                                                self->deliverThumbnail(id, key,
                                                                       result.isSuccess()
                                                                           ? std::optional<DecodedImage>(result.value())
                                                                           : std::nullopt);
                                            }
                                        });
        }
    }
    return thumbnails_.value(asset.id).image;
}

void FilmstripModel::deliverThumbnail(const QUuid& id, const QString& key, const std::optional<DecodedImage>& image) {
    const auto found = thumbnails_.find(id);
    // A result for an older key (another file, an earlier refresh) or a card that left is dropped.
    if (found == thumbnails_.end() || found->key != key) {
        return;
    }
    found->image = image;
    const int row = rowOf(id);
    if (row >= 0) {
        emit dataChanged(index(row), index(row));
    }
}

} // namespace tavrin

#include "moc_FilmstripModel.cpp"
