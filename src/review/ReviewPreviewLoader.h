#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Debouncer.h"
#include "import/PreviewCacheService.h"
#include "viewer/CachedImageLoader.h"

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <chrono>
#include <optional>

namespace tavrin {

// Loads the two images of the asset the Review preview shows: its cached preview at once when
// memory holds it, then, 30 ms after the last trigger, the preview and the full-definition image
// through the viewer's cached-image loader. A result is kept only while it still belongs to the latest load for the same
// asset and primary selection and that asset is the primary selection; anything later is
// dropped. Main thread only.
class ReviewPreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceDelay{30};

    explicit ReviewPreviewLoader(PreviewImageSource& source, const SchedulerFactory& schedulers = {},
                                 QObject* parent = nullptr);

    // The asset shown and the primary selection. A new asset drops the images of the previous
    // one (showing its preview at once when memory holds it) and schedules a load; a new primary
    // selection schedules one too. The same asset and selection again change nothing.
    void setAsset(const LibraryAsset& asset, const std::optional<QUuid>& selectedAssetID);
    void setSelectedAssetID(const std::optional<QUuid>& selectedAssetID);
    // Cached files were rewritten: both images load again. The images on screen stay until the
    // new ones arrive, and results of earlier loads are dropped.
    void refresh();
    // A zoom or viewport change: schedules a load only for an image neither held nor on its way.
    void loadMissingImages();
    // Drops a scheduled load that has not started.
    void cancelPendingLoad();

    const std::optional<LibraryAsset>& asset() const { return asset_; }
    const std::optional<QUuid>& selectedAssetID() const { return selectedAssetID_; }
    const std::optional<DecodedImage>& previewImage() const { return previewImage_; }
    const std::optional<DecodedImage>& fullDefinitionImage() const { return fullDefinitionImage_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // The asset's identifier in upper case, "-", and the primary selection's or "nil".
    QString imageTaskKey() const;
    bool isLoadScheduled() const { return debouncer_.isPending(); }
    bool isLoading(ImageKind kind) const;

    // The pixel size of the asset's cache file of that kind, read from its header once per asset
    // and refresh.
    std::optional<QSizeF> filePixelSize(ImageKind kind);

signals:
    // The preview image, the full-definition image or the load error changed.
    void imagesChanged();

private:
    void loadMemoryCachedPreview(bool keepWhenMissing);
    void scheduleImageUpdate(bool reloadHeld);
    void updateImages();
    void loadImage(ImageKind kind);
    void imageArrived(const QUuid& assetID, ImageKind kind);
    bool needsLoad(ImageKind kind) const;
    std::optional<DecodedImage>& imageSlot(ImageKind kind);
    const std::optional<DecodedImage>& imageSlot(ImageKind kind) const;

    CachedImageLoader images_;
    Debouncer<> debouncer_;
    std::optional<LibraryAsset> asset_;
    std::optional<QUuid> selectedAssetID_;
    std::optional<DecodedImage> previewImage_;
    std::optional<DecodedImage> fullDefinitionImage_;
    std::optional<QString> loadError_;
    // Renewed by every change that makes earlier results stale: a new asset or primary
    // selection, a refresh.
    quint64 generation_ = 0;
    // Counts every load asked of the image loader, so that each gets a key of its own.
    quint64 loads_ = 0;
    bool reloadHeldPending_ = false;
    // The image loader's key of each load of the current generation that is on its way.
    QHash<int, QString> inFlight_;
    QHash<int, std::optional<QSizeF>> filePixelSizes_;
};

} // namespace tavrin
