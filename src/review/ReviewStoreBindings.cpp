/*
 * Builds the function-object bundles through which views read and act on the review store, each
 * lambda capturing its own QPointer copy of the store. Once the store is destroyed the readers
 * return an empty selection and grid mode, the actions do nothing, and the observers return a
 * default, unconnected handle.
 */
#include "review/ReviewStoreBindings.h"

#include "library/ReviewStore.h"

#include <QPointer>

namespace tavrin {

ReviewSelectionBinding reviewSelectionBinding(ReviewStore* store) {
    const QPointer<ReviewStore> review = store;
    ReviewSelectionBinding made;
    made.selectedAssetID = [review] { return review ? review->selectedAssetID() : std::nullopt; };
    made.selectedAssetIDs = [review] { return review ? review->selectedAssetIDs() : QSet<QUuid>{}; };
    made.reviewMode = [review] { return review ? review->reviewMode() : ReviewMode::grid; };
    // The callback is copied into the first connection and moved into the second, so it runs on a
    // change of either the set or the primary asset; the handle returned is that of the second
    // connection, to the primary-asset signal.
    made.observeSelection = [review](QObject* context, std::function<void()> callback) {
        if (!review) {
            return QMetaObject::Connection();
        }
        QObject::connect(review, &ReviewStore::selectedAssetIDsChanged, context, callback);
        return QObject::connect(review, &ReviewStore::selectedAssetIDChanged, context, std::move(callback));
    };
    made.observeReviewMode = [review](QObject* context, std::function<void()> callback) {
        return review ? QObject::connect(review, &ReviewStore::reviewModeChanged, context, std::move(callback))
                      : QMetaObject::Connection();
    };
    return made;
}

AssetContextMenuActions assetContextMenuActions(ReviewStore* store, StatusMessageSink statusSink) {
    const QPointer<ReviewStore> review = store;
    AssetContextMenuActions made;
    made.requestPreviewRegeneration = [review](const LibraryAsset& asset) {
        if (review) {
            review->requestPreviewRegeneration(asset);
        }
    };
    made.selectAsset = [review](const QUuid& id, const QList<LibraryAsset>& assets) {
        if (review) {
            review->selectAsset(id, PreviewSelectionIntent::jump, assets);
        }
    };
    made.analyzeSelection = [review](const QList<LibraryAsset>& assets) {
        if (review) {
            review->analyzeSelection(assets);
        }
    };
    // Nothing is deleted here: the assets are staged as pending first and only then is the
    // confirmation flag raised, so whatever reacts to the flag already finds the pending list set.
    made.requestDeletion = [review](const QList<LibraryAsset>& assets) {
        if (review) {
            review->setPendingDeletionAssets(assets);
            review->setShowingDeleteAssetsConfirmation(true);
        }
    };
    // The set is flattened into a list in QSet's iteration order, which is unspecified.
    made.selectedAssetIDs = [review] { return review ? review->selectedAssetIDs().values() : QList<QUuid>{}; };
    made.postStatus = std::move(statusSink);
    return made;
}

} // namespace tavrin
