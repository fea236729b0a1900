/*
 * Regenerates an asset's full-definition JPEG. Scheduling works out the target and temporary paths
 * on the calling thread and submits the work to AssetWorkSerializer under the asset's id and the
 * fullDefinitionRepair kind. The work exports the RAW file through NativeExportService into the
 * temporary file, and installThroughTemporaryFile renames it over the target, removing the
 * temporary file when any step fails.
 */
#include "rendering/FullDefinitionFileWriter.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "core/Logging.h"
#include "rendering/AssetWorkSerializer.h"

#include <QFile>
#include <cerrno>
#include <cstdio>

namespace tavrin {

void installThroughTemporaryFile(const QString& temporaryPath, const QString& targetPath,
                                 const std::function<void(const QString& temporary)>& write) {
    // Clears any leftover temporary file first, so the write starts from nothing.
    QFile::remove(temporaryPath);
    try {
        write(temporaryPath);
    } catch (...) {
        QFile::remove(temporaryPath);
        throw;
    }
    // rename() replaces the old file in one step, so there is never a moment without one.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(targetPath).constData()) != 0) {
        // errno is saved before QFile::remove can change it.
        const int error = errno;
        QFile::remove(temporaryPath);
        throw FileSystemError::fromErrno(QStringLiteral("Cannot move into place"), targetPath, error);
    }
}

FullDefinitionFileWriter::FullDefinitionFileWriter(std::shared_ptr<const NativeExportService> nativeExportService)
    : nativeExportService_(std::move(nativeExportService)) {}

void FullDefinitionFileWriter::scheduleFullDefinitionRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                                             Completion completion) const {
    QString target;
    QString temporary;
    // Path errors are reported through the completion right away, and nothing is submitted.
    try {
        target = fullDefinitionFilePath(asset, true);
        temporary = fullDefinitionTemporaryFilePath(target);
    } catch (...) {
        completion(WorkResult<QString>::failure(std::current_exception()));
        return;
    }
    // Copies the shared pointer so the queued work keeps the export service alive even after this
    // writer is gone.
    auto exporter = nativeExportService_;
    AssetWorkSerializer::shared().submit<QString>(
        worker, asset.id, AssetWorkKind::fullDefinitionRepair,
        [exporter, asset, target, temporary] {
            // The work builds its own writer from the copied service, since the lambda does not
            // capture this.
            return FullDefinitionFileWriter(exporter).regenerateFullDefinition(temporary, asset, target);
        },
        std::move(completion));
}

QString FullDefinitionFileWriter::regenerateFullDefinition(const QString& temporaryPath, const LibraryAsset& asset,
                                                      const QString& targetPath) const {
    const QString id = uuidText(asset.id);
    qCDebug(lcFullDefinition).noquote() << QStringLiteral("regenerateFullDefinition begin asset=%1 source=%2 temp=%3")
                                               .arg(id, asset.filePath, temporaryPath);
    // Also clears what an earlier failed attempt or a derived-image regeneration left behind.
    installThroughTemporaryFile(temporaryPath, targetPath, [&](const QString& temporary) {
        qCDebug(lcFullDefinition).noquote()
            << QStringLiteral("regenerateFullDefinition calling native export asset=%1").arg(id);
        // A throw from the export passes through installThroughTemporaryFile, which removes the
        // temporary file and leaves the target as it was.
        nativeExportService_->exportRAWToJPEG(asset.filePath, temporary,
                                              NativeExportService::defaultQuality);
        qCDebug(lcFullDefinition).noquote()
            << QStringLiteral("regenerateFullDefinition native export returned asset=%1").arg(id);
        qCDebug(lcFullDefinition).noquote() << QStringLiteral("regenerateFullDefinition moving temp asset=%1").arg(id);
    });
    qCDebug(lcFullDefinition).noquote()
        << QStringLiteral("regenerateFullDefinition completed asset=%1 output=%2").arg(id, targetPath);
    // The target's path is the value the submitted work returns on success.
    return targetPath;
}

} // namespace tavrin
