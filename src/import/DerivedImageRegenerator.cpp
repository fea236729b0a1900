// Cache regeneration outside an import: missing caches rebuilt from the original, and the three
// cache files re-rendered after a develop edit.

#include "import/DerivedImageRegenerator.h"

#include "import/ImportService.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "rendering/AssetWorkSerializer.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/ImageResampler.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <future>

namespace tavrin {

namespace {

// The cache files of one asset. Computing them creates their dated folders.
struct CacheFiles {
    QString thumbnail;
    QString preview;
    QString fullDefinition;
    QString temporary;

    explicit CacheFiles(const LibraryAsset& asset)
        : thumbnail(thumbnailFilePath(asset)), preview(previewFilePath(asset)),
          fullDefinition(fullDefinitionFilePath(asset, true)),
          temporary(fullDefinitionTemporaryFilePath(fullDefinition)) {}
};

void writeScaledCaches(const NativeExportService& exporter, const QString& fullDefinitionPath,
                       const QString& previewPath, const QString& thumbnailPath) {
    exporter.exportResizedJPEG(fullDefinitionPath, previewPath, ImportService::previewMaximumPixelSize,
                               ImportService::cacheJPEGQuality);
    exporter.exportResizedJPEG(fullDefinitionPath, thumbnailPath, ImportService::thumbnailMaximumPixelSize,
                               ImportService::cacheJPEGQuality);
}

} // namespace

DerivedImageRegenerator::DerivedImageRegenerator(std::shared_ptr<const NativeExportService> nativeExportService,
                                                 std::shared_ptr<DevelopRenderService> developRenderService,
                                                 BackgroundWorker* worker)
    : nativeExportService_(std::move(nativeExportService)),
      developRenderService_(developRenderService != nullptr
                                ? std::move(developRenderService)
                                : std::make_shared<DevelopRenderService>(worker != nullptr ? *worker
                                                                                           : BackgroundWorker::shared())) {}

void DerivedImageRegenerator::scheduleDerivedImageRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                                               PathCompletion completion) const {
    scheduleDerivedImageRegeneration(asset, worker, DerivedImagePath::preview, std::move(completion));
}

void DerivedImageRegenerator::scheduleDerivedImageRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                                               DerivedImagePath delivered,
                                                               PathCompletion completion) const {
    std::optional<CacheFiles> files;
    try {
        files.emplace(asset);
    } catch (...) {
        completion(WorkResult<QString>::failure(std::current_exception()));
        return;
    }
    // The work holds its own references, so it does not depend on this regenerator's lifetime. A
    // request that a newer one supersedes answers with the newer one's files.
    using Written = std::pair<QString, QString>; // thumbnail, preview
    AssetWorkSerializer::shared().submit<Written>(
        worker, asset.id, AssetWorkKind::derivedImages,
        [exporter = nativeExportService_, asset, files = *files] {
            const QString preview = regenerateDerivedImages(files.thumbnail, files.preview, files.temporary,
                                                            files.fullDefinition, *exporter, asset);
            return Written{files.thumbnail, preview};
        },
        [delivered, completion = std::move(completion)](WorkResult<Written> written) {
            if (!written.isSuccess()) {
                completion(WorkResult<QString>::failure(written.error()));
                return;
            }
            completion(WorkResult<QString>::success(delivered == DerivedImagePath::thumbnail ? written.value().first
                                                                                               : written.value().second));
        });
}

QString DerivedImageRegenerator::regenerateDerivedImages(const QString& thumbnailPath, const QString& previewPath,
                                                         const QString& temporaryPath,
                                                         const QString& fullDefinitionPath,
                                                         const NativeExportService& nativeExportService,
                                                         const LibraryAsset& asset) {
    // Nothing is removed first: each file is replaced in one step once its new version is
    // complete, so a failure (a vanished original, a full disk) keeps the pictures there were.
    installThroughTemporaryFile(temporaryPath, fullDefinitionPath, [&](const QString& temporary) {
        nativeExportService.exportRAWToJPEG(asset.filePath, temporary, ImportService::cacheJPEGQuality);
    });
    writeScaledCaches(nativeExportService, fullDefinitionPath, previewPath, thumbnailPath);
    return previewPath;
}

void DerivedImageRegenerator::rerenderDevelopedAsset(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                     BackgroundWorker& worker, RerenderCompletion completion) const {
    // A copy shares the render service and the exporter, so the work does not depend on this
    // regenerator's lifetime. Saves in quick succession render once, with the newest adjustments.
    AssetWorkSerializer::shared().submit<Done>(
        worker, asset.id, AssetWorkKind::developRerender,
        [regenerator = *this, asset, adjustments] {
            regenerator.rerenderDevelopedAssetNow(asset, adjustments);
            return Done{};
        },
        [completion = std::move(completion)](WorkResult<Done> rendered) { completion(rendered.error()); });
}

void DerivedImageRegenerator::rerenderDevelopedAssetNow(const LibraryAsset& asset,
                                                        const DevelopAdjustments& adjustments) const {
    const CacheFiles files(asset);
    // The render decodes at full quality with the temperature and tint offsets and no built-in
    // sharpening or noise reduction (a decode the develop canvas made is reused), then runs the
    // adjustment chain with the crop.
    const DevelopRenderResult rendered =
        developRenderService_->renderImage(asset, adjustments, /*isShowingOriginalRender=*/false,
                                           /*isEditingCrop=*/false);
    // The two small files are scaled from the render in memory, beside the encoding of the large
    // one, rather than from the full-definition file decoded again.
    std::future<void> small = std::async(std::launch::async, [&] {
        const QSize previewSize =
            scaledSizeToFit(rendered.width, rendered.height, ImportService::previewMaximumPixelSize);
        const QImage preview = resampleImage(rendered.image, previewSize.width(), previewSize.height());
        const QSize thumbnailSize =
            scaledSizeToFit(rendered.width, rendered.height, ImportService::thumbnailMaximumPixelSize);
        const QImage thumbnail = resampleImage(preview, thumbnailSize.width(), thumbnailSize.height());
        if (preview.isNull() || thumbnail.isNull()) {
            throw NativeExportServiceError::imageCreationFailed();
        }
        nativeExportService_->writeJPEG(preview, files.preview, ImportService::cacheJPEGQuality);
        nativeExportService_->writeJPEG(thumbnail, files.thumbnail, ImportService::cacheJPEGQuality);
    });
    std::exception_ptr largeFailure;
    try {
        installThroughTemporaryFile(files.temporary, files.fullDefinition, [&](const QString& temporary) {
            nativeExportService_->writeJPEG(rendered.image, temporary, ImportService::cacheJPEGQuality);
        });
    } catch (...) {
        largeFailure = std::current_exception();
    }
    small.get(); // rethrows the small files' failure
    if (largeFailure) {
        std::rethrow_exception(largeFailure);
    }
}

} // namespace tavrin
