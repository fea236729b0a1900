#pragma once

#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

// What the sidebar and the inspector read of the review store: the selection and the review
// sub-mode, with their change notifications. The composition root fills it from the store.
struct ReviewSelectionBinding {
    // Runs `callback` on every change until `context` is destroyed.
    using Observer = std::function<QMetaObject::Connection(QObject* context, std::function<void()> callback)>;

    std::function<std::optional<QUuid>()> selectedAssetID;
    std::function<QSet<QUuid>()> selectedAssetIDs;
    std::function<ReviewMode()> reviewMode;
    // Changes of the primary selection or of the selected set.
    Observer observeSelection;
    Observer observeReviewMode;

    std::optional<QUuid> primary() const { return selectedAssetID ? selectedAssetID() : std::nullopt; }
    QSet<QUuid> selection() const { return selectedAssetIDs ? selectedAssetIDs() : QSet<QUuid>{}; }
    ReviewMode mode() const { return reviewMode ? reviewMode() : ReviewMode::grid; }

    // The asset of the list that is the primary selection, else the first of the list that is
    // selected, else none.
    std::optional<LibraryAsset> selectedAsset(const QList<LibraryAsset>& assets) const {
        const std::optional<QUuid> id = primary();
        if (id) {
            for (const LibraryAsset& asset : assets) {
                if (asset.id == *id) {
                    return asset;
                }
            }
        }
        const QSet<QUuid> ids = selection();
        for (const LibraryAsset& asset : assets) {
            if (ids.contains(asset.id)) {
                return asset;
            }
        }
        return std::nullopt;
    }
};

} // namespace tavrin
