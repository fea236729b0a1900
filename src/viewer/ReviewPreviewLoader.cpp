#include "viewer/ReviewPreviewLoader.h"

#include "core/Identifiers.h"
#include "viewer/PreviewImageSource.h"

#include <QFileInfo>
#include <algorithm>

namespace tavrin {

ReviewPreviewLoader::ReviewPreviewLoader(PreviewImageSource& source, const SchedulerFactory& schedulers,
                                         QObject* parent, std::chrono::milliseconds fullDefinitionDelay)
    : QObject(parent), images_(source), debouncer_(debounceDelay, PendingAction::endsWithOwner, schedulers),
      fullDefinitionDebouncer_(std::max(fullDefinitionDelay - debounceDelay, std::chrono::milliseconds(0)),
                               PendingAction::endsWithOwner, schedulers) {
    connect(&images_, &CachedImageLoader::imageChanged, this, &ReviewPreviewLoader::imageArrived);
}

QString ReviewPreviewLoader::imageTaskKey() const {
    const QString assetPart = asset_ ? uuidText(asset_->id) : QStringLiteral("nil");
    const QString selectionPart = selectedAssetID_ ? uuidText(*selectedAssetID_) : QStringLiteral("nil");
    return assetPart + QLatin1Char('-') + selectionPart;
}

namespace {

std::optional<ImageLoadError::Case> loadErrorCase(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImageLoadError& error) {
        return error.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the asset's cache files are others now (an import wrote its pictures since the last
// call, or its capture date moved its full-definition file's dated folder).
bool cacheFilesMoved(const LibraryAsset& before, const LibraryAsset& after) {
    return before.thumbnailPath != after.thumbnailPath || before.previewPath != after.previewPath ||
           before.capturedAt != after.capturedAt || before.filePath != after.filePath;
}

} // namespace

void ReviewPreviewLoader::setAsset(const LibraryAsset& asset, const std::optional<QUuid>& selectedAssetID) {
    const bool newAsset = !asset_ || asset_->id != asset.id;
    const bool newSelection = selectedAssetID_ != selectedAssetID;
    const bool filesMoved = !newAsset && cacheFilesMoved(*asset_, asset);
    asset_ = asset;
    selectedAssetID_ = selectedAssetID;
    if (newAsset) {
        // The previous asset's images and error go; its pending load and results with them.
        ++generation_;
        inFlight_.clear();
        images_.retainOnly({asset.id});
        filePixelSizes_.clear();
        loadError_.reset();
        fullDefinitionImage_.reset();
        debouncer_.cancel();
        fullDefinitionDebouncer_.cancel();
        loadMemoryCachedPreview(false);
        scheduleImageUpdate(false);
        emit imagesChanged();
    } else if (filesMoved) {
        // Pictures that were not there before may be now: what shows stays until the better
        // ones arrive, and an earlier failure is tried again.
        ++generation_;
        inFlight_.clear();
        filePixelSizes_.clear();
        loadError_.reset();
        if (!previewImage_ || previewIsStandIn_) {
            loadMemoryCachedPreview(previewImage_.has_value());
        }
        scheduleImageUpdate(true);
        emit imagesChanged();
    } else if (newSelection) {
        ++generation_;
        inFlight_.clear();
        loadMemoryCachedPreview(true);
        scheduleImageUpdate(false);
        emit imagesChanged();
    }
}

std::optional<QString> ReviewPreviewLoader::describePreviewFailure(const LibraryAsset& asset,
                                                                  const std::exception_ptr& failure,
                                                                  bool picturesBeingWritten) {
    const QString name = asset.fileName.isEmpty() ? QFileInfo(asset.filePath).fileName() : asset.fileName;
    switch (loadErrorCase(failure).value_or(ImageLoadError::Case::decodeFailed)) {
    case ImageLoadError::Case::cancelled:
        return std::nullopt; // nobody wanted it any more: nothing went wrong
    case ImageLoadError::Case::missingFilePath:
    case ImageLoadError::Case::missingFile:
        // While an import writes pictures, a photo without its preview is waiting for it.
        if (picturesBeingWritten) {
            return std::nullopt;
        }
        return QStringLiteral("The preview of %1 is missing. Regenerate preview in its context menu makes it again.").arg(name);
    case ImageLoadError::Case::decodeFailed:
        break;
    }
    return QStringLiteral("The preview of %1 cannot be read. Regenerate preview in its context menu makes it again.").arg(name);
}

void ReviewPreviewLoader::setPicturesBeingWritten(bool writing) {
    if (picturesBeingWritten_ == writing) {
        return;
    }
    picturesBeingWritten_ = writing;
    // A preview that was missing is waited for, or missing for good now: asked for again. Once the
    // import has ended every picture it wrote is there, the full-size one too, which it may have
    // written in its own turn without telling the screen.
    const bool fullDefinitionMissing = !writing && needsLoad(ImageKind::fullDefinition);
    if (asset_ && (needsLoad(ImageKind::preview) || fullDefinitionMissing)) {
        loadError_.reset();
        scheduleImageUpdate(false);
        emit imagesChanged();
    }
}

void ReviewPreviewLoader::setSelectedAssetID(const std::optional<QUuid>& selectedAssetID) {
    if (asset_) {
        setAsset(*asset_, selectedAssetID);
    } else {
        selectedAssetID_ = selectedAssetID;
    }
}

void ReviewPreviewLoader::refresh() {
    if (!asset_) {
        return;
    }
    ++generation_;
    inFlight_.clear();
    filePixelSizes_.clear();
    scheduleImageUpdate(true);
}

void ReviewPreviewLoader::loadMissingImages() {
    if (asset_ && (needsLoad(ImageKind::preview) || needsLoad(ImageKind::fullDefinition))) {
        scheduleImageUpdate(false);
    }
}

bool ReviewPreviewLoader::isLoading(ImageKind kind) const { return inFlight_.contains(static_cast<int>(kind)); }

std::optional<QSizeF> ReviewPreviewLoader::filePixelSize(ImageKind kind) {
    if (!asset_) {
        return std::nullopt;
    }
    const int slot = static_cast<int>(kind);
    const auto found = filePixelSizes_.constFind(slot);
    if (found != filePixelSizes_.constEnd()) {
        return *found;
    }
    std::optional<QSizeF> size;
    if (const std::optional<QSize> pixels = images_.source().imageFilePixelSize(*asset_, kind)) {
        size = QSizeF(*pixels);
    }
    filePixelSizes_.insert(slot, size);
    return size;
}

void ReviewPreviewLoader::loadMemoryCachedPreview(bool keepWhenMissing) {
    std::optional<DecodedImage> cached = images_.cachedImage(*asset_, ImageKind::preview);
    if (cached) {
        previewImage_ = std::move(cached);
        previewIsStandIn_ = false;
    } else if (!keepWhenMissing) {
        // Something of this photo on screen in the frame of the step, until its preview comes.
        previewImage_ = thumbnailStandIn();
        previewIsStandIn_ = previewImage_.has_value();
    }
}

void ReviewPreviewLoader::showThumbnailStandIn() {
    if (previewImage_) {
        return;
    }
    // Its file may have been written meanwhile (an import).
    if (std::optional<DecodedImage> standIn = thumbnailStandIn()) {
        previewImage_ = std::move(standIn);
        previewIsStandIn_ = true;
        emit imagesChanged();
    }
}

std::optional<DecodedImage> ReviewPreviewLoader::thumbnailStandIn() {
    // Drawn where the preview will be: without the preview's size it would show at its own.
    const std::optional<QSizeF> size = filePixelSize(ImageKind::preview);
    if (!size || size->isEmpty()) {
        return std::nullopt;
    }
    std::optional<DecodedImage> thumbnail = images_.cachedImage(*asset_, ImageKind::thumbnail);
    if (!thumbnail) {
        // Small enough to read at once: the step shows its photo now rather than an empty pane.
        thumbnail = images_.source().decodeImageNow(*asset_, ImageKind::thumbnail);
    }
    if (!thumbnail) {
        return std::nullopt;
    }
    return DecodedImage{thumbnail->image, qint64(size->width()), qint64(size->height())};
}

void ReviewPreviewLoader::scheduleImageUpdate(bool reloadHeld) {
    reloadHeldPending_ = reloadHeldPending_ || reloadHeld;
    debouncer_.schedule([this] { updateImages(); });
}

bool ReviewPreviewLoader::needsLoad(ImageKind kind) const {
    const bool standIn = kind == ImageKind::preview && previewIsStandIn_;
    return (!imageSlot(kind).has_value() || standIn) && !isLoading(kind);
}

void ReviewPreviewLoader::updateImages() {
    if (!asset_) {
        return;
    }
    const bool reloadHeld = reloadHeldPending_;
    reloadHeldPending_ = false;
    const quint64 generation = generation_;
    showThumbnailStandIn();
    // The full-definition image is asked for whatever the zoom, right after the preview (or once
    // the selection has rested, with a longer full-definition delay).
    if (reloadHeld || needsLoad(ImageKind::preview)) {
        loadImage(ImageKind::preview);
    }
    if (fullDefinitionDebouncer_.delay().count() == 0) {
        loadFullDefinitionImage(reloadHeld, generation);
        return;
    }
    fullDefinitionDebouncer_.schedule([this, reloadHeld, generation] { loadFullDefinitionImage(reloadHeld, generation); });
}

void ReviewPreviewLoader::loadFullDefinitionImage(bool reloadHeld, quint64 generation) {
    if (generation == generation_ && asset_ && (reloadHeld || needsLoad(ImageKind::fullDefinition))) {
        loadImage(ImageKind::fullDefinition);
    }
}

void ReviewPreviewLoader::loadImage(ImageKind kind) {
    const LibraryAsset asset = *asset_;
    const QString key = imageTaskKey() + QLatin1Char('#') + QString::number(generation_) + QLatin1Char('#') +
                        QString::number(++loads_);
    inFlight_.insert(static_cast<int>(kind), key);
    if (images_.request(asset, kind, key) == CachedImageLoader::Answer::memory) {
        inFlight_.remove(static_cast<int>(kind));
        imageSlot(kind) = images_.image(asset.id, kind);
        if (kind == ImageKind::preview) {
            previewIsStandIn_ = false;
        }
        emit imagesChanged();
    }
}

void ReviewPreviewLoader::imageArrived(const QUuid& assetID, ImageKind kind) {
    const auto found = inFlight_.constFind(static_cast<int>(kind));
    // Late: a newer load, another asset or primary selection, or a refresh took over.
    if (found == inFlight_.constEnd() || *found != images_.key(assetID, kind)) {
        return;
    }
    inFlight_.remove(static_cast<int>(kind));
    // While the asset is not the primary selection, cached images still show, decoded ones do not.
    if (selectedAssetID_ != assetID) {
        return;
    }
    if (const std::exception_ptr failure = images_.failure(assetID, kind)) {
        if (kind == ImageKind::fullDefinition) {
            // Not a failure of the photo: the preview stays (or is on its way), and whoever writes
            // the file may write it sooner; the better picture comes with the next refresh.
            emit fullDefinitionImageUnavailable(*asset_);
            return;
        }
        loadError_ = describePreviewFailure(*asset_, failure, picturesBeingWritten_);
    } else {
        imageSlot(kind) = images_.image(assetID, kind);
        if (kind == ImageKind::preview) {
            previewIsStandIn_ = false;
        }
    }
    emit imagesChanged();
}

std::optional<DecodedImage>& ReviewPreviewLoader::imageSlot(ImageKind kind) {
    return kind == ImageKind::fullDefinition ? fullDefinitionImage_ : previewImage_;
}

const std::optional<DecodedImage>& ReviewPreviewLoader::imageSlot(ImageKind kind) const {
    return kind == ImageKind::fullDefinition ? fullDefinitionImage_ : previewImage_;
}

} // namespace tavrin

#include "moc_ReviewPreviewLoader.cpp"
