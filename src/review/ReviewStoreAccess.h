#pragma once

#include "library/ReviewStore.h"
#include "review/ReviewStateAccess.h"

#include <QPointer>

namespace tavrin {

// The review store as the review views see it: every read and operation is forwarded, every
// change signal passed on. The composition root makes one per store and hands it to the views.
class ReviewStoreAccess final : public ReviewStateAccess {
    Q_OBJECT
public:
    explicit ReviewStoreAccess(ReviewStore* store, QObject* parent = nullptr);

    ReviewStore* store() const { return store_; }

    ReviewMode reviewMode() const override;
    std::optional<QUuid> selectedAssetID() const override;
    QSet<QUuid> selectedAssetIDs() const override;
    QUuid gridScrollToken() const override;
    void renewGridScrollToken() override;
    QPointF gridScrollAnchor() const override;

    void selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                     const QList<LibraryAsset>& assets) override;
    void extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets, PreviewSelectionIntent intent) override;
    void toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets, PreviewSelectionIntent intent) override;
    void selectAll(const QList<LibraryAsset>& assets) override;
    bool moveSelection(Move direction, int columnCount, const QList<LibraryAsset>& assets) override;
    void setReviewMode(ReviewMode mode, const QList<LibraryAsset>& assets) override;
    void analyzeSelection(const QList<LibraryAsset>& assets) override;
    void exportSelectedAsset(const QList<LibraryAsset>& assets) override;
    void requestDeleteSelectedAssets(const QList<LibraryAsset>& assets) override;

private:
    QPointer<ReviewStore> store_;
};

} // namespace tavrin
