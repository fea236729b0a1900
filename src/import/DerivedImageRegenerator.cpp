// Cache regeneration outside an import: missing caches rebuilt from the original, and the three
// cache files re-rendered after a develop edit.

#include "import/DerivedImageRegenerator.h"

#include "import/ImportService.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "rendering/AssetWorkSerializer.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/ImageResampler.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Where the marks of edits not yet rendered are kept; none when the folder cannot be made.
std::optional<QString> pendingEditFolder() {
    try {
        return cacheSubdirectory(QStringLiteral("FullDefinition/PendingEdits"));
    } catch (...) {
        return std::nullopt;
    }
}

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
    CacheFiles files(asset);
    // A temporary name of this call's own: an import that renders an edited photo again may
    // write its files beside a regeneration of the same photo.
    QString stem = files.fullDefinition;
    stem.chop(4); // ".jpg"
    files.temporary = fullDefinitionTemporaryFilePath(
        stem + QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate64(), 16) +
        QStringLiteral(".jpg"));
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

void DerivedImageRegenerator::markEditPending(const QUuid& assetID) {
    const std::optional<QString> folder = pendingEditFolder();
    if (!folder) {
        return;
    }
    const QByteArray path = QFile::encodeName(*folder + QLatin1Char('/') + uuidText(assetID));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
    // An existing mark takes the time of this edit.
    ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
}

void DerivedImageRegenerator::clearEditPending(const QUuid& assetID, const std::optional<QDateTime>& markedBefore) {
    const std::optional<QString> folder = pendingEditFolder();
    if (!folder) {
        return;
    }
    const QByteArray path = QFile::encodeName(*folder + QLatin1Char('/') + uuidText(assetID));
    if (markedBefore) {
        struct stat info {};
        if (::stat(path.constData(), &info) != 0) {
            return;
        }
        const qint64 markedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        // The file system's clock runs a little behind the one `markedBefore` was read from, so
        // a mark set just before counts as newer: a mark kept in doubt only costs a render.
        constexpr qint64 clockMarginMs = 2000;
        if (markedMs >= markedBefore->toMSecsSinceEpoch() - clockMarginMs) {
            return; // a newer edit marked it meanwhile
        }
    }
    ::unlink(path.constData());
}

QSet<QUuid> DerivedImageRegenerator::assetIDsWithPendingEdits() {
    QSet<QUuid> ids;
    const std::optional<QString> folder = pendingEditFolder();
    if (!folder) {
        return ids;
    }
    for (const QString& name : QDir(*folder).entryList(QDir::Files | QDir::Hidden)) {
        const QUuid id(name);
        if (!id.isNull()) {
            ids.insert(id);
        }
    }
    return ids;
}

} // namespace tavrin
