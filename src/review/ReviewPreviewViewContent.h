#pragma once

#include "catalog/LibraryAsset.h"
#include "review/PreviewImageSource.h"
#include "review/SingleShotScheduler.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace tavrin {

class ReviewPreviewLoader;
class ReviewPreviewStore;
class ReviewStore;

// The Review preview's image area: the asset's full-definition image when loaded, else its
// preview, fitted into the area; the load error when neither could be read. A new asset drops
// the images of the previous one at once, so nothing of another asset is ever painted. Reloads
// when the review preview store renews its cache refresh token, and follows the primary
// selection so that late results for an older selection are dropped.
class ReviewPreviewViewContent : public QWidget {
    Q_OBJECT
public:
    ReviewPreviewViewContent(ReviewPreviewStore* reviewPreviewStore, ReviewStore* reviewStore,
                             PreviewImageSource& source, const LibraryAsset& asset,
                             const SchedulerFactory& schedulers = {}, QWidget* parent = nullptr);
    ~ReviewPreviewViewContent() override;

    void setAsset(const LibraryAsset& asset);
    const LibraryAsset& asset() const { return asset_; }

    // The image painted now (full definition before preview), null when none.
    QImage displayedImage() const;
    std::optional<QString> loadError() const;
    ReviewPreviewLoader& loader() const { return *loader_; }

signals:
    // The image or error on screen changed (after a repaint was requested).
    void displayChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    QPointer<ReviewStore> reviewStore_;
    ReviewPreviewLoader* loader_;
    LibraryAsset asset_;
};

} // namespace tavrin
