/*
 * Holds the filmstrip's assets in order, an id-to-row map, the selected set and the primary id,
 * and sends thumbnail requests to a CachedImageLoader built over the preview source. setAssets
 * either repaints in place when the ids match row for row, or resets the model, rebuilds the map
 * and tells the loader to keep only the surviving ids. Selection and refresh-token changes repaint
 * every row. A loader notice for one id maps through the row map to a repaint of that row only.
 * data answers only the display and tooltip roles; thumbnails and selection are read through
 * thumbnail and isSelected.
 */
#include "viewer/FilmstripModel.h"

namespace tavrin {

FilmstripModel::FilmstripModel(PreviewImageSource& source, QObject* parent)
    : QAbstractListModel(parent), thumbnails_(source) {
    // Each model starts with its own random token, so keys carry a token from the first request
    // on; setRefreshToken replaces it.
    thumbnails_.setRefreshToken(QUuid::createUuid());
    // The loader reports by asset id; thumbnailArrived turns that into one row's repaint.
    connect(&thumbnails_, &CachedImageLoader::imageChanged, this, [this](const QUuid& id) { thumbnailArrived(id); });
}

int FilmstripModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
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
    return CachedImageLoader::thumbnailKey(asset, thumbnails_.refreshToken());
}

void FilmstripModel::setAssets(const QList<LibraryAsset>& assets) {
    // Compared by id, row by row: [a, b] to [a, b] with a changed flag keeps the cards, while [a,
    // b] to [b, a] resets the model.
    bool sameCards = assets.size() == assets_.size();
    for (int row = 0; sameCards && row < assets.size(); ++row) {
        sameCards = assets.at(row).id == assets_.at(row).id;
    }
    if (sameCards) {
        // The same cards with new values (a flag, a path): repaint in place, keep the scroll. A
        // card whose thumbnail file changed loads again when it is drawn.
        assets_ = assets;
        if (!assets_.isEmpty()) {
            // Guarded because an empty list would ask for index(-1); rows_ needs no rebuild here
            // since ids and order are unchanged.
            emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    assets_ = assets;
    rows_.clear();
    QSet<QUuid> ids;
    for (int row = 0; row < assets_.size(); ++row) {
        // With a duplicate id the later row wins, since QHash::insert replaces the earlier value.
        rows_.insert(assets_.at(row).id, row);
        ids.insert(assets_.at(row).id);
    }
    // Cards that stay keep their thumbnails: the same file reloads nothing.
    thumbnails_.retainOnly(ids);
    endResetModel();
}

void FilmstripModel::setSelection(const std::optional<QUuid>& primary, const QSet<QUuid>& selected) {
    primary_ = primary;
    // A changed primary with the same selected set is stored but repaints nothing.
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    if (!assets_.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
    }
}

void FilmstripModel::setRefreshToken(const QUuid& token) {
    // An unchanged token reloads nothing.
    if (token == thumbnails_.refreshToken()) {
        return;
    }
    thumbnails_.setRefreshToken(token);
    if (!assets_.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(assets_.size()) - 1));
    }
}

// An id not in the strip gives -1.
int FilmstripModel::rowOf(const QUuid& id) const { return rows_.value(id, -1); }

bool FilmstripModel::isSelected(int row) const {
    return row >= 0 && row < assets_.size() && selected_.contains(assets_.at(row).id);
}

std::optional<DecodedImage> FilmstripModel::thumbnail(int row) const {
    if (row < 0 || row >= assets_.size()) {
        return std::nullopt;
    }
    return thumbnails_.thumbnail(assets_.at(row));
}

void FilmstripModel::thumbnailArrived(const QUuid& id) {
    const int row = rowOf(id);
    if (row >= 0) {
        emit dataChanged(index(row), index(row));
    }
}

} // namespace tavrin

#include "moc_FilmstripModel.cpp"
