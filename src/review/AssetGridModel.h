#pragma once

#include "catalog/LibraryAsset.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace tavrin {

// The grid's cards: the loaded window's assets in order, which of them are selected and which
// are being analysed. It mirrors store state the grid hands in and keeps none of its own. A
// change announces only the cards it touches, so the view repaints just those.
class AssetGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AssetGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The same cards in the same order with new values (a flag, a path) change in place; any
    // other list resets the model.
    void setAssets(const QList<LibraryAsset>& assets);
    void setSelection(const QSet<QUuid>& selected);
    void setAnalysisInProgress(const QSet<QUuid>& inProgress);

    const QList<LibraryAsset>& assets() const { return assets_; }
    const LibraryAsset& assetAt(int row) const { return assets_.at(row); }
    int rowOf(const QUuid& id) const { return rows_.value(id, -1); }
    bool isSelected(int row) const;
    const QSet<QUuid>& selection() const { return selected_; }
    const QSet<QUuid>& analysisInProgress() const { return inProgress_; }

private:
    void announceRows(const QSet<QUuid>& ids);

    QList<LibraryAsset> assets_;
    QHash<QUuid, int> rows_;
    QSet<QUuid> selected_;
    QSet<QUuid> inProgress_;
};

} // namespace tavrin
