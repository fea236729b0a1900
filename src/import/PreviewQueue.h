#pragma once

#include "catalog/LibraryAsset.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace tavrin {

// The photos an import with a screen order has catalogued whose previews are still to be made,
// in walk order, handed out in the order the screen wants them. One asset, one render: an asset
// is added once, and never again after its previews were made.
class PreviewQueue {
public:
    // Adds the assets not added before, in their order.
    void add(const QList<LibraryAsset>& assets);
    // Takes the asset out when it waits here.
    std::optional<LibraryAsset> take(const QUuid& assetID);
    bool contains(const QUuid& assetID) const;
    // Returns assets taken and not started to the front, in their order: they were wanted first.
    void putBack(const QList<LibraryAsset>& assets);
    // Takes up to `count` assets: those `wanted` names, in its order, then the others in walk
    // order.
    QList<LibraryAsset> takeScreenFirst(qsizetype count, const QList<QUuid>& wanted);

    qsizetype size() const noexcept { return waiting_.size(); }
    bool isEmpty() const noexcept { return waiting_.isEmpty(); }

private:
    QList<LibraryAsset> waiting_;
    QSet<QUuid> added_;
};

} // namespace tavrin
