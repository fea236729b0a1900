/*
 * Holds the grid's cards as a list plus an id-to-row index, and emits dataChanged only for rows
 * whose content, selection or analysis state changed. setAssets keeps rows in place when ids and
 * order match and resets the model otherwise.
 */
#include "review/AssetGridModel.h"

#include <algorithm>

namespace tavrin {

namespace {

// The identifiers in exactly one of the two sets.
QSet<QUuid> symmetricDifference(const QSet<QUuid>& a, const QSet<QUuid>& b) {
    // Example: a = {1, 2}, b = {2, 3} gives union {1, 2, 3} minus intersection {2}, which is {1,
    // 3}. The intersection runs on a copy so a stays unchanged.
    QSet<QUuid> either = a;
    either.unite(b);
    return either.subtract(QSet<QUuid>(a).intersect(b));
}

} // namespace

AssetGridModel::AssetGridModel(QObject* parent) : QAbstractListModel(parent) {}

int AssetGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(assets_.size());
}

QVariant AssetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= assets_.size() || role != Qt::DisplayRole) {
        return QVariant();
    }
    return assets_.at(index.row()).fileName;
}

void AssetGridModel::setAssets(const QList<LibraryAsset>& assets) {
    // Same count and the same id at every row means the same cards; e.g. a reordered list fails
    // here and resets.
    bool sameCards = assets.size() == assets_.size();
    for (int row = 0; sameCards && row < assets.size(); ++row) {
        sameCards = assets.at(row).id == assets_.at(row).id;
    }
    if (sameCards) {
        for (int row = 0; row < assets.size(); ++row) {
            // Only rows whose asset compares unequal are replaced and announced.
            if (!(assets.at(row) == assets_.at(row))) {
                assets_[row] = assets.at(row);
                emit dataChanged(index(row), index(row));
            }
        }
        return;
    }
    beginResetModel();
    assets_ = assets;
    rows_.clear();
    rows_.reserve(assets_.size());
    // rows_ is rebuilt only on reset, since in-place changes keep every id at its row.
    for (int row = 0; row < assets_.size(); ++row) {
        rows_.insert(assets_.at(row).id, row);
    }
    endResetModel();
}

void AssetGridModel::setSelection(const QSet<QUuid>& selected) {
    if (selected == selected_) {
        return;
    }
    // Only the cards that came into or left the selection change.
    const QSet<QUuid> changed = symmetricDifference(selected, selected_);
    selected_ = selected;
    // Ids outside the loaded window have no row and are skipped.
    announceRows(changed);
}

void AssetGridModel::setAnalysisInProgress(const QSet<QUuid>& inProgress) {
    if (inProgress == inProgress_) {
        return;
    }
    const QSet<QUuid> changed = symmetricDifference(inProgress, inProgress_);
    inProgress_ = inProgress;
    announceRows(changed);
}

bool AssetGridModel::isSelected(int row) const {
    return row >= 0 && row < assets_.size() && selected_.contains(assets_.at(row).id);
}

void AssetGridModel::announceRows(const QSet<QUuid>& ids) {
    QList<int> rows;
    for (const QUuid& id : ids) {
        const int row = rowOf(id);
        if (row >= 0) {
            rows.append(row);
        }
    }
    // Sorted so the rows are announced from top to bottom.
    std::sort(rows.begin(), rows.end());
    for (const int row : rows) {
        emit dataChanged(index(row), index(row));
    }
}

} // namespace tavrin

#include "moc_AssetGridModel.cpp"
