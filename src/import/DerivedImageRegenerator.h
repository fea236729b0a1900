#pragma once

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/NativeExportService.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>

namespace tavrin {

// Which cache file's path a derived-image regeneration hands back.
enum class DerivedImagePath { preview, thumbnail };

// Rebuilds an asset's cache files (full definition, preview, thumbnail) outside an import: from
// the original when they are missing or on demand, and with the develop adjustments after an
// edit. The files have the sizes and quality an import gives them. Holds no state besides its
// constant collaborators; copies share them, and any thread may use it.
//
// Every regeneration of one asset (these and the full-definition service's) runs through the
// per-asset serializer: one at a time, in the order requested, so the latest request's picture
// is what remains. A request supersedes the asset's pending requests of its own kind, which then
// complete with its outcome. A new full-definition file is written under "<id>-fd.tmp.jpg" and
// renamed over "<id>-fd.jpg", and no temporary file outlives a regeneration.
class DerivedImageRegenerator {
public:
    using PathCompletion = std::function<void(WorkResult<QString> result)>;
    // A null error means success.
    using RerenderCompletion = std::function<void(std::exception_ptr error)>;

    // The application hands in its one render service, so that develop re-renders share its
    // passes and decoded images; without one the regenerator makes its own on `worker` (the
    // shared worker when null).
    explicit DerivedImageRegenerator(std::shared_ptr<const NativeExportService> nativeExportService,
                                     std::shared_ptr<DevelopRenderService> developRenderService = nullptr,
                                     BackgroundWorker* worker = nullptr);

    const std::shared_ptr<DevelopRenderService>& developRenderService() const noexcept { return developRenderService_; }

    // Rebuilds the asset's full-definition, preview and thumbnail files from its original. Returns
    // at once. The completion runs exactly once: on the calling thread, before this returns, when
    // the cache folders cannot be made (nothing is queued then); otherwise on the worker's thread
    // with the preview's path (or the thumbnail's, as `delivered` asks) or the export's error.
    void scheduleDerivedImageRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                          PathCompletion completion) const;
    void scheduleDerivedImageRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                          DerivedImagePath delivered, PathCompletion completion) const;

    // The synchronous body of the above: renders the original into the temporary file and
    // installs it as the full definition, then scales the preview and the thumbnail from it, each
    // replacing its file in one step once complete. Returns the preview's path. The old files stay
    // until the new ones replace them. Callers serialise it.
    static QString regenerateDerivedImages(const QString& thumbnailPath, const QString& previewPath,
                                           const QString& temporaryPath, const QString& fullDefinitionPath,
                                           const NativeExportService& nativeExportService,
                                           const LibraryAsset& asset);

    // After a develop edit: renders the original with `adjustments` (crop included) into the
    // full-definition file, then the preview and the thumbnail from it; the asset's stored paths
    // stay valid, as they follow from its identifier and date. The develop store calls this from
    // any thread (the main thread included) and resumes in the completion, which runs exactly
    // once on the worker's thread; it never blocks the caller. Saves of one asset are applied in
    // the order they were made; saves still waiting when a newer one comes are rendered once,
    // by the newest.
    void rerenderDevelopedAsset(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                BackgroundWorker& worker, RerenderCompletion completion) const;
    // The synchronous body, on the calling thread; throws NativeExportServiceError, a pass's error
    // or a FileSystemError. Callers serialise it with the asset's other regenerations.
    void rerenderDevelopedAssetNow(const LibraryAsset& asset, const DevelopAdjustments& adjustments) const;

    // The marks of edits whose cache files are not written yet. An edit (or a reset) marks its
    // asset before the catalog stores it, and the mark goes once the files show the asset's latest
    // edit; a mark found at start-up therefore says the asset's files are older than its edit (the
    // program was killed, or a full disk refused the files). Each mark is an empty file named after
    // the asset, its modification time the time of the latest edit. Any thread.
    // Sets the asset's mark to now. A mark that cannot be written is not an error: the edit is
    // stored all the same.
    static void markEditPending(const QUuid& assetID);
    // Removes the asset's mark; with `markedBefore`, only a mark set before that time, so that
    // the mark of an edit made while an older one was rendered stays.
    static void clearEditPending(const QUuid& assetID, const std::optional<QDateTime>& markedBefore = std::nullopt);
    // The assets that carry a mark.
    static QSet<QUuid> assetIDsWithPendingEdits();

private:
    std::shared_ptr<const NativeExportService> nativeExportService_;
    std::shared_ptr<DevelopRenderService> developRenderService_;
};

} // namespace tavrin
