/*
 * Holds the preview and full-definition images of the shown asset and fetches them from a
 * PreviewImageSource. A new asset, a new primary selection or a refresh bumps generation_, clears
 * the in-flight records and asks the debouncer to run updateImages. updateImages loads each image
 * that is missing, or both when a refresh asked for a reload. loadImage takes a memory-cached
 * image at once; otherwise it records the generation and task key and requests a decode. The
 * decode's callback keeps the result only while generation, key and selection still match, and
 * every kept change emits imagesChanged.
 */
#include "review/ReviewPreviewLoader.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QPointer>

namespace tavrin {

ReviewPreviewLoader::ReviewPreviewLoader(PreviewImageSource& source, const SchedulerFactory& schedulers,
                                         QObject* parent)
    : QObject(parent), source_(source), debouncer_(debounceDelay, schedulers) {}

QString ReviewPreviewLoader::imageTaskKey() const {
    // For an asset with no primary selection the key ends in "-nil". A change to either part makes
    // the key recorded by an earlier load differ, which marks that load as late.
    const QString assetPart = asset_ ? uuidText(asset_->id) : QStringLiteral("nil");
    const QString selectionPart = selectedAssetID_ ? uuidText(*selectedAssetID_) : QStringLiteral("nil");
    return assetPart + QLatin1Char('-') + selectionPart;
}

void ReviewPreviewLoader::setAsset(const LibraryAsset& asset, const std::optional<QUuid>& selectedAssetID) {
    // True for the very first asset, when asset_ is empty. The same id with other fields only
    // replaces asset_, and nothing reloads unless the selection changed as well.
    const bool newAsset = !asset_ || asset_->id != asset.id;
    const bool newSelection = selectedAssetID_ != selectedAssetID;
    asset_ = asset;
    selectedAssetID_ = selectedAssetID;
    if (newAsset) {
        // The previous asset's images and error go; its pending load and results with them.
        ++generation_;
        inFlight_.clear();
        filePixelSizes_.clear();
        loadError_.reset();
        fullDefinitionImage_.reset();
        debouncer_.cancel();
        // Passing false clears the preview when memory has none, so the old asset's picture never
        // lingers. The selection branch below passes true so that the held preview stays.
        loadMemoryCachedPreview(false);
        scheduleImageUpdate(false);
        emit imagesChanged();
    } else if (newSelection) {
        // A selection change keeps the images, the error and the file sizes; only the staleness
        // markers are renewed.
        ++generation_;
        inFlight_.clear();
        loadMemoryCachedPreview(true);
        scheduleImageUpdate(false);
        emit imagesChanged();
    }
}

void ReviewPreviewLoader::setSelectedAssetID(const std::optional<QUuid>& selectedAssetID) {
    // Going through setAsset lets its same-asset branch compare the selection. Without an asset
    // there is nothing to load, so the selection is only stored.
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
    // loadError_ and the images are not reset here. Clearing filePixelSizes_ makes the file
    // headers be read again, and the true argument forces both kinds to reload even though they
    // are held.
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

void ReviewPreviewLoader::cancelPendingLoad() {
    debouncer_.cancel();
    reloadHeldPending_ = false;
}

bool ReviewPreviewLoader::isLoading(ImageKind kind) const {
    const auto found = inFlight_.constFind(static_cast<int>(kind));
    // A record left by an older generation or key counts as not loading, so needsLoad asks for the
    // image again.
    return found != inFlight_.constEnd() && found->generation == generation_ && found->key == imageTaskKey();
}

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
    // A missing size is stored too, so an unreadable header is not read again until a new asset or
    // a refresh clears the cache.
    if (const std::optional<QSize> pixels = source_.imageFilePixelSize(*asset_, kind)) {
        size = QSizeF(*pixels);
    }
    filePixelSizes_.insert(slot, size);
    return size;
}

void ReviewPreviewLoader::loadMemoryCachedPreview(bool keepWhenMissing) {
    // Requires asset_ to be set; both callers run after setAsset has assigned it.
    std::optional<DecodedImage> cached = source_.cachedImage(*asset_, ImageKind::preview);
    if (cached || !keepWhenMissing) {
        previewImage_ = std::move(cached);
    }
}

void ReviewPreviewLoader::scheduleImageUpdate(bool reloadHeld) {
    // The OR keeps a refresh's reload request alive through later non-reload schedules. It lasts
    // until updateImages consumes it or cancelPendingLoad drops it.
    reloadHeldPending_ = reloadHeldPending_ || reloadHeld;
    debouncer_.schedule([this] { updateImages(); });
}

bool ReviewPreviewLoader::needsLoad(ImageKind kind) const {
    return !imageSlot(kind).has_value() && !isLoading(kind);
}

void ReviewPreviewLoader::updateImages() {
    if (!asset_) {
        return;
    }
    // The flag is taken and cleared before loading, so a request that arrives during the loads
    // belongs to the next run.
    const bool reloadHeld = reloadHeldPending_;
    reloadHeldPending_ = false;
    const quint64 generation = generation_;
    // The full-definition image is asked for whatever the zoom, right after the preview.
    if (reloadHeld || needsLoad(ImageKind::preview)) {
        loadImage(ImageKind::preview);
    }
    // loadImage can emit imagesChanged synchronously. If a listener changed the asset or
    // selection, generation_ has moved on and the new change has scheduled its own update, so the
    // full-definition load is skipped here.
    if (generation == generation_ && asset_ && (reloadHeld || needsLoad(ImageKind::fullDefinition))) {
        loadImage(ImageKind::fullDefinition);
    }
}

void ReviewPreviewLoader::loadImage(ImageKind kind) {
    // A copy is taken, so the request does not depend on asset_, which later calls replace.
    const LibraryAsset asset = *asset_;
    if (std::optional<DecodedImage> cached = source_.cachedImage(asset, kind)) {
        // A memory hit drops any record of this kind, so isLoading reports false from now on.
        inFlight_.remove(static_cast<int>(kind));
        imageSlot(kind) = std::move(cached);
        emit imagesChanged();
        return;
    }
    const quint64 generation = generation_;
    const QString key = imageTaskKey();
    inFlight_.insert(static_cast<int>(kind), InFlight{generation, key});
    // The QPointer lets the callback notice that the loader was destroyed before the result came.
    QPointer<ReviewPreviewLoader> self(this);
    source_.requestDecodedImage(asset, kind, [self, kind, generation, key, assetID = asset.id](WorkResult<DecodedImage> result) {
        if (!self) {
            return;
        }
        const auto found = self->inFlight_.constFind(static_cast<int>(kind));
        // Only this load's own record is removed; a newer load of the same kind keeps its record.
        if (found != self->inFlight_.constEnd() && found->generation == generation && found->key == key) {
            self->inFlight_.remove(static_cast<int>(kind));
        }
        // Late: a newer load, another asset or primary selection, or the asset is not the primary
        // selection (cached images still show then, decoded ones do not).
        if (generation != self->generation_ || key != self->imageTaskKey() || self->selectedAssetID_ != assetID) {
            return;
        }
        if (!result.isSuccess()) {
            // The slot stays empty, so needsLoad still holds and a later loadMissingImages
            // retries. The error itself is cleared only by a new asset.
            self->loadError_ = describeException(result.error());
        } else {
            self->imageSlot(kind) = std::move(result).value();
        }
        emit self->imagesChanged();
    });
}

std::optional<DecodedImage>& ReviewPreviewLoader::imageSlot(ImageKind kind) {
    // Any kind other than fullDefinition maps to the preview slot.
    return kind == ImageKind::fullDefinition ? fullDefinitionImage_ : previewImage_;
}

const std::optional<DecodedImage>& ReviewPreviewLoader::imageSlot(ImageKind kind) const {
    return kind == ImageKind::fullDefinition ? fullDefinitionImage_ : previewImage_;
}

} // namespace tavrin

#include "moc_ReviewPreviewLoader.cpp"
