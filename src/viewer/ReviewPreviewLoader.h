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
#include <exception>
#include <optional>

namespace tavrin {

// Loads the two images of the asset the Review preview shows, and decides when: its cached
// preview at once when memory holds it, then, 30 ms after the last trigger, the preview, and
// once the selection has rested, the full-definition image, through the viewer's cached-image
// loader. A result is kept only while it still belongs to the latest load for the same asset and
// primary selection and that asset is the primary selection; anything later is dropped. The
// view that shows the images only says what changed (asset, zoom, refresh). Main thread only.
class ReviewPreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceDelay{30};
    // What the Review preview waits after the last step before it asks for the full-definition
    // image: longer than one key repeat or paced step, so that only the photo the user stops on
    // is decoded at full size.
    static constexpr std::chrono::milliseconds fullDefinitionRest{150};

    // The full-definition image is asked for `fullDefinitionDelay` after the last trigger (at
    // least the debounce delay): a longer delay keeps stepping through photos from starting a
    // large decode for each photo passed.
    explicit ReviewPreviewLoader(PreviewImageSource& source, const SchedulerFactory& schedulers = {},
                                 QObject* parent = nullptr,
                                 std::chrono::milliseconds fullDefinitionDelay = debounceDelay);

    // The asset shown and the primary selection. A new asset drops the images of the previous
    // one (showing its preview at once when memory holds it, else its thumbnail, from memory or
    // read from its file at once) and schedules a load; a new primary selection schedules one
    // too. The same asset with other cache files (an import has written its pictures since)
    // loads both images again, keeping what shows until they arrive. The same asset and
    // selection again change nothing.
    void setAsset(const LibraryAsset& asset, const std::optional<QUuid>& selectedAssetID);
    void setSelectedAssetID(const std::optional<QUuid>& selectedAssetID);
    // Cached files were rewritten: both images load again. The images on screen stay until the
    // new ones arrive, and results of earlier loads are dropped.
    void refresh();
    // A zoom or viewport change: schedules a load only for an image neither held nor on its way.
    void loadMissingImages();
    // Whether an import is writing photos' pictures: a photo without its preview then waits for
    // it (the loading text shows) instead of reporting it missing. A change asks again for a
    // preview that was missing.
    void setPicturesBeingWritten(bool writing);

    // The status text of a failed preview load: the photo by its file name and what is wrong,
    // never a cache file's name; none when it is no failure of the photo (a load nobody wanted
    // any more, or a preview an import is still to write).
    static std::optional<QString> describePreviewFailure(const LibraryAsset& asset, const std::exception_ptr& failure,
                                                         bool picturesBeingWritten);

    const std::optional<LibraryAsset>& asset() const { return asset_; }
    const std::optional<QUuid>& selectedAssetID() const { return selectedAssetID_; }
    // While the asset's preview is neither in memory nor decoded yet, its thumbnail stands in
    // for it, at the preview file's pixel size (previewIsStandIn()).
    const std::optional<DecodedImage>& previewImage() const { return previewImage_; }
    bool previewIsStandIn() const { return previewIsStandIn_; }
    const std::optional<DecodedImage>& fullDefinitionImage() const { return fullDefinitionImage_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // The asset's identifier in upper case, "-", and the primary selection's or "nil".
    QString imageTaskKey() const;
    bool isLoadScheduled() const { return debouncer_.isPending() || fullDefinitionDebouncer_.isPending(); }
    bool isLoading(ImageKind kind) const;

    // The pixel size of the asset's cache file of that kind, read from its header once per asset
    // and refresh.
    std::optional<QSizeF> filePixelSize(ImageKind kind);

signals:
    // The preview image, the full-definition image or the load error changed.
    void imagesChanged();
    // The shown asset's full-definition image could not be loaded (its file is not there yet, or
    // cannot be read). Not an error on screen: the preview stays until the file is written.
    void fullDefinitionImageUnavailable(const tavrin::LibraryAsset& asset);

private:
    void loadMemoryCachedPreview(bool keepWhenMissing);
    void showThumbnailStandIn();
    // The asset's thumbnail (from memory, else read from its file at once) at the preview file's
    // pixel size; none without either.
    std::optional<DecodedImage> thumbnailStandIn();
    void scheduleImageUpdate(bool reloadHeld);
    void updateImages();
    void loadImage(ImageKind kind);
    void loadFullDefinitionImage(bool reloadHeld, quint64 generation);
    void imageArrived(const QUuid& assetID, ImageKind kind);
    bool needsLoad(ImageKind kind) const;
    std::optional<DecodedImage>& imageSlot(ImageKind kind);
    const std::optional<DecodedImage>& imageSlot(ImageKind kind) const;

    CachedImageLoader images_;
    Debouncer<> debouncer_;
    // Runs what is left of the full-definition delay after the debounced update.
    Debouncer<> fullDefinitionDebouncer_;
    std::optional<LibraryAsset> asset_;
    std::optional<QUuid> selectedAssetID_;
    std::optional<DecodedImage> previewImage_;
    bool previewIsStandIn_ = false;
    std::optional<DecodedImage> fullDefinitionImage_;
    std::optional<QString> loadError_;
    // Renewed by every change that makes earlier results stale: a new asset or primary
    // selection, a refresh.
    quint64 generation_ = 0;
    // Counts every load asked of the image loader, so that each gets a key of its own.
    quint64 loads_ = 0;
    bool reloadHeldPending_ = false;
    bool picturesBeingWritten_ = false;
    // The image loader's key of each load of the current generation that is on its way.
    QHash<int, QString> inFlight_;
    QHash<int, std::optional<QSizeF>> filePixelSizes_;
};

} // namespace tavrin
