/*
 * Carries out the Review screen's commands: exporting the selected asset, deleting assets after a
 * confirmation, regenerating an asset's preview files and running a manual AI analysis of one
 * asset. Each command checks its preconditions on the main thread and posts a status text when it
 * refuses. It runs its slow part on a pool and returns a future that finishes only after the
 * outcome has been applied on the main thread. Catalog writes go through updateAsset on the stored
 * row and change only the fields the command owns. The confirmation flag and the pending assets
 * are raised together by the deletion requests and cleared by confirmPendingDeletion.
 */
#include "library/ReviewActions.h"

#include "access/AIAnalysisService.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/DerivedImageRegenerator.h"
#include "import/PreviewCacheService.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/RegenerationFuture.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/ExportService.h"

#include <QPointer>
#include <QPromise>

namespace tavrin {

namespace {

const QString kSelectToExportText = QStringLiteral("Select an asset to export.");
const QString kSelectToDeleteText = QStringLiteral("Select an asset to delete.");
const QString kPreviewRegeneratedText = QStringLiteral("Preview regenerated");
const QString kAnalysisDisabledText = QStringLiteral("AI analysis is disabled in Settings.");
const QString kSelectToAnalyzeText = QStringLiteral("Select an asset to analyze.");
const QString kAnalysisRunningText = QStringLiteral("AI analysis is already running for this photo.");
const QString kSignInText = QStringLiteral("Sign in to run AI analysis.");
const QString kAnalysisCompleteText = QStringLiteral("AI analysis complete");
const QString kManualAnalysisOperation = QStringLiteral("manual AI analysis");

// Started at once, so the returned future counts as running until a handler calls finish on it.
std::shared_ptr<QPromise<void>> startedPromise() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

// Waits on the calling (pool) thread for the future's value; its error is rethrown, and a future
// that ended without a value counts as cancelled.
template <typename T>
T awaitResult(QFuture<T> future) {
    future.waitForFinished();
    // Turns a future that finished without a value into a cancellation, so the caller never reads
    // a missing result.
    if (future.resultCount() < 1) {
        throw async::Cancelled();
    }
    return future.result();
}

// The analysis's own fields of the row; the caption only when the result carries one.
void applyAnalysisResult(LibraryAsset& row, const AIAnalysisResult& result) {
    // The tags replace the stored AI tags wholesale; a result without a caption leaves the stored
    // caption as it is.
    row.aiAnalysisTags = result.tags;
    row.aiAnalysisState = AIAnalysisState::analyzed;
    if (result.captionText) {
        row.captionText = *result.captionText;
    }
}

// The file name of the one listed asset whose identifier is in the set.
QString fileNameOf(const QList<LibraryAsset>& assets, const QSet<QUuid>& ids) {
    for (const LibraryAsset& asset : assets) {
        // Returns the first listed asset whose id is in the set, or an empty name when none is
        // listed; its caller uses it only when exactly one asset was deleted.
        if (ids.contains(asset.id)) {
            return asset.fileName;
        }
    }
    return {};
}

// "IMG_1.jpg was not deleted: <why>", "3 assets were not deleted: <why>".
QString notDeletedText(const QList<LibraryAsset>& assets, const std::exception_ptr& error) {
    // The count is that of the listed assets: three of them give "3 assets were not deleted: "
    // followed by the description.
    const QString notDone = assets.size() == 1 ? assets.front().fileName + QStringLiteral(" was not deleted")
                                               : QStringLiteral("%1 assets were not deleted").arg(assets.size());
    return notDone + QStringLiteral(": ") + describeException(error);
}

// Marks (or unmarks) the asset as having its full-definition file rewritten; nothing without a
// preview store.
void markFullDefinitionWriting(ReviewPreviewStore* previewStore, const QUuid& assetID, bool inProgress) {
    if (previewStore == nullptr) {
        return;
    }
    if (inProgress) {
        previewStore->insertFullDefinitionGenerationInProgressAssetID(assetID);
    } else {
        previewStore->removeFullDefinitionGenerationInProgressAssetIDs({assetID});
    }
}

} // namespace

ReviewActions::ReviewActions(LibraryServices services, ReviewStore* reviewStore, AssetsStore* assetsStore,
                             AIAnalysisStore* aiAnalysisStore, ReviewPreviewStore* reviewPreviewStore,
                             DevelopPreviewStore* developPreviewStore,
                             AIAnalysisStore::SettingsProvider aiAnalysisSettingsProvider, QObject* parent)
    : QObject(parent), services_(std::move(services)), reviewStore_(reviewStore), assetsStore_(assetsStore),
      aiAnalysisStore_(aiAnalysisStore), reviewPreviewStore_(reviewPreviewStore),
      developPreviewStore_(developPreviewStore), aiAnalysisSettingsProvider_(std::move(aiAnalysisSettingsProvider)) {}

ReviewActions::~ReviewActions() = default;

void ReviewActions::setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }

void ReviewActions::setExportDestinationChooser(ExportDestinationChooser chooser) {
    exportDestinationChooser_ = std::move(chooser);
}

void ReviewActions::post(const QString& text) const {
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

BackgroundWorker& ReviewActions::worker() const {
    // Falls back to the shared worker when the service bundle holds no pool.
    return services_.backgroundTaskPool != nullptr ? *services_.backgroundTaskPool : BackgroundWorker::shared();
}

void ReviewActions::setShowingDeleteAssetsConfirmation(bool showing) {
    // Both setters notify even when the value is unchanged.
    showingDeleteAssetsConfirmation_ = showing;
    emit showingDeleteAssetsConfirmationChanged();
}

void ReviewActions::setPendingDeletionAssets(const QList<LibraryAsset>& assets) {
    pendingDeletionAssets_ = assets;
    emit pendingDeletionAssetsChanged();
}

std::optional<LibraryAsset> ReviewActions::selectedAsset(const QList<LibraryAsset>& assets) const {
    // Without a review store there is never a selection, so each command then posts its "Select an
    // asset" text.
    return reviewStore_ ? reviewStore_->selectedAsset(assets) : std::nullopt;
}

void ReviewActions::markFullDefinitionGeneration(const QUuid& assetID, bool inProgress) const {
    markFullDefinitionWriting(reviewPreviewStore_.data(), assetID, inProgress);
}

// MARK: Export

QFuture<void> ReviewActions::exportSelectedAsset(const QList<LibraryAsset>& assets) {
    const std::optional<LibraryAsset> asset = selectedAsset(assets);
    if (!asset) {
        post(kSelectToExportText);
        return async::ready();
    }
    // With no chooser there is no way to ask for a destination, and the call ends without a
    // status.
    if (!exportDestinationChooser_) {
        return async::ready();
    }
    const QPointer<ReviewActions> self(this);
    const std::optional<QString> destination = exportDestinationChooser_(asset->fileName);
    // The dialog runs its own event loop: the store may be gone when it returns.
    if (!self || !destination || destination->isEmpty()) {
        return async::ready();
    }
    // The export runs on the worker's queue with copies of the asset and the destination. The
    // handler posts "Exported <name>" or the error's description.
    return async::publish(
        worker().queue(), this, [asset = *asset, destination = *destination] { ExportService::exportAssetNow(asset, destination); },
        [fileName = asset->fileName](ReviewActions& store, WorkResult<Done> outcome) {
            store.post(outcome.isSuccess() ? QStringLiteral("Exported ") + fileName : describeException(outcome.error()));
        });
}

// MARK: Deletion

void ReviewActions::requestDeleteSelectedAssets(const QList<LibraryAsset>& assets) {
    // The selected photos the window has moved away from are still selected, so they go too.
    const QList<LibraryAsset> pending = reviewStore_ ? reviewStore_->selectedAssets(assets) : QList<LibraryAsset>();
    if (pending.isEmpty()) {
        post(kSelectToDeleteText);
        return;
    }
    // The pending assets are set before the flag is raised, so the dialog already lists them when
    // it appears.
    setPendingDeletionAssets(pending);
    setShowingDeleteAssetsConfirmation(true);
}

void ReviewActions::requestDeletion(const QList<LibraryAsset>& assets) {
    // Unlike the selection variant, this does not reject an empty list. The confirmation still
    // shows, and confirming it ends at deleteAssets's empty check.
    setPendingDeletionAssets(assets);
    setShowingDeleteAssetsConfirmation(true);
}

QFuture<void> ReviewActions::confirmPendingDeletion() {
    // Copied before the pending list is cleared, because clearing replaces the member the copy
    // comes from. The dialog is lowered before the deletion starts.
    const QList<LibraryAsset> pending = pendingDeletionAssets_;
    setPendingDeletionAssets({});
    setShowingDeleteAssetsConfirmation(false);
    return deleteAssets(pending);
}

QFuture<void> ReviewActions::deleteAssets(const QList<LibraryAsset>& assets) {
    // With nothing to delete, or no assets store to delete through, the call finishes at once with
    // no status.
    if (assets.isEmpty() || !assetsStore_) {
        return async::ready();
    }
    const auto done = startedPromise();
    // The assets store reports which identifiers it deleted. That set, not the requested list,
    // drives the cleanup, so an asset that was not deleted keeps its marks and its selection.
    const QFuture<void> shown = assetsStore_->deleteAssets(
        assets, [self = QPointer<ReviewActions>(this), assets](WorkResult<QSet<QUuid>> outcome) {
            // When this object is gone before the outcome arrives, the QPointer check skips all
            // reporting.
            if (ReviewActions* store = self.data()) {
                if (!outcome.isSuccess()) {
                    store->post(notDeletedText(assets, outcome.error()));
                } else {
                    const QSet<QUuid>& deleted = outcome.value();
                    if (store->reviewPreviewStore_) {
                        store->reviewPreviewStore_->removeFullDefinitionGenerationInProgressAssetIDs(deleted);
                    }
                    if (store->reviewStore_) {
                        store->reviewStore_->clearDeletedAssets(deleted);
                    }
                    // A single deleted asset is named; otherwise the count is posted, so 3
                    // requested and 2 deleted gives "Deleted 2 assets".
                    store->post(deleted.size() == 1 ? QStringLiteral("Deleted ") + fileNameOf(assets, deleted)
                                                    : QStringLiteral("Deleted %1 assets").arg(deleted.size()));
                }
            }
        });
    // Once the window after the deletion is out, the grid shows where the selection landed (the
    // window may have moved to it when the deleted photo lay elsewhere).
    async::whenFinished(shown, this, [done](ReviewActions& store, WorkResult<Done>) {
        // Runs whether the deletion succeeded or failed, since the outcome is ignored here.
        if (store.reviewStore_) {
            store.reviewStore_->renewGridScrollToken();
        }
        done->finish();
    });
    return done->future();
}

// MARK: Preview regeneration

QFuture<void> ReviewActions::requestPreviewRegeneration(const LibraryAsset& asset) {
    // Set before the work starts and cleared in the handler on both outcomes, so a failed
    // regeneration does not leave the asset marked.
    markFullDefinitionGeneration(asset.id, true);
    const auto done = startedPromise();
    async::whenFinished(regeneratePreview(asset), this,
                        [assetID = asset.id, fileName = asset.fileName, done](ReviewActions& store,
                                                                             WorkResult<std::optional<LibraryAsset>> stored) {
                            store.markFullDefinitionGeneration(assetID, false);
                            if (!stored.isSuccess()) {
                                store.post(QStringLiteral("The preview of %1 was not regenerated: %2")
                                               .arg(fileName, describeException(stored.error())));
                            } else {
                                // The window's copy takes the stored paths; the views reload the
                                // images through the refresh tokens.
                                if (stored.value() && store.assetsStore_) {
                                    // An empty stored result leaves the window's copy as it is,
                                    // while the refresh tokens are still renewed and the success
                                    // text is posted.
                                    store.assetsStore_->replaceVisibleAsset(*stored.value());
                                }
                                if (store.reviewPreviewStore_) {
                                    store.reviewPreviewStore_->renewPreviewCacheRefreshToken();
                                }
                                if (store.developPreviewStore_) {
                                    store.developPreviewStore_->renewPreviewCacheRefreshToken();
                                }
                                store.post(kPreviewRegeneratedText);
                            }
                            done->finish();
                        });
    // When the store is gone before the outcome, the promise goes with the watcher and the
    // future ends cancelled.
    return done->future();
}

QFuture<std::optional<LibraryAsset>> ReviewActions::regeneratePreview(const LibraryAsset& asset) {
    // The body blocks while the regeneration runs on the worker, and it runs on the waiting pool
    // rather than on that worker.
    return async::run(
        async::waitingPool(),
        [regenerator = services_.derivedImageRegenerator, catalog = services_.catalogStore, cache = services_.previewCache,
         worker = &worker(), asset]() -> std::optional<LibraryAsset> {
            // A regeneration error propagates out of awaitResult, so the catalog is not touched
            // and the handler posts the failure.
            const QString previewPath = awaitResult(regenerationFuture([&](DerivedImageRegenerator::PathCompletion completion) {
                regenerator->scheduleDerivedImageRegeneration(asset, *worker, std::move(completion));
            }));
            // The thumbnail path is derived from the asset; the regenerator returns only the
            // preview path.
            const QString thumbnailPath = thumbnailFilePath(asset);
            if (cache != nullptr) {
                // Evicted here for the old row's paths and again once the row is stored, since the
                // stored row's paths may differ; neither old nor new cached images linger.
                cache->evictCachedImages(asset);
            }
            // Only the two paths change: a pick or a tag edit made meanwhile stays.
            const std::optional<LibraryAsset> stored = catalog->updateAsset(asset.id, [&](LibraryAsset& row) {
                row.thumbnailPath = thumbnailPath;
                row.previewPath = previewPath;
            });
            if (cache != nullptr && stored) {
                cache->evictCachedImages(*stored);
            }
            return stored;
        });
}

// MARK: Manual AI analysis

QFuture<void> ReviewActions::analyzeSelection(const QList<LibraryAsset>& assets) {
    // Tested before the selection, so with analysis disabled and nothing selected the disabled
    // text is the one posted.
    if (!aiAnalysisSettingsProvider_ || !aiAnalysisSettingsProvider_().enabled) {
        post(kAnalysisDisabledText);
        return async::ready();
    }
    const std::optional<LibraryAsset> asset = selectedAsset(assets);
    if (!asset) {
        post(kSelectToAnalyzeText);
        return async::ready();
    }
    return startAIAnalysis(*asset, true);
}

QFuture<void> ReviewActions::startAIAnalysis(const LibraryAsset& asset, bool showStatus) {
    if (!aiAnalysisSettingsProvider_ || !aiAnalysisSettingsProvider_().enabled) {
        post(kAnalysisDisabledText);
        return async::ready();
    }
    // The checks run in order (disabled, already running for this asset, no stored session), and
    // each posts its text and returns a finished future.
    if (aiAnalysisStore_ && aiAnalysisStore_->aiAnalysisInProgressAssetIDs().contains(asset.id)) {
        post(kAnalysisRunningText);
        return async::ready();
    }
    const std::optional<AccountSession> session =
        services_.accountSessionStore ? services_.accountSessionStore->loadAccountSession() : std::nullopt;
    if (!session) {
        post(kSignInText);
        return async::ready();
    }
    if (aiAnalysisStore_) {
        // The mark goes in before the work starts and is removed in the handler on both outcomes;
        // it is what lets the check above refuse a second run for the same asset.
        aiAnalysisStore_->insertInProgressAssetID(asset.id);
    }
    if (showStatus) {
        post(QStringLiteral("Analyzing ") + asset.fileName + QStringLiteral("..."));
    }
    const auto done = startedPromise();
    // The settings are read from the provider again at this point, and the session's token is
    // captured as it is now.
    async::whenFinished(
        analyzeSelectedAsset(asset, aiAnalysisSettingsProvider_(), session->token), this,
        [asset, showStatus, done](ReviewActions& store, WorkResult<AIAnalysisResult> outcome) {
            if (!outcome.isSuccess()) {
                // Failures are always logged; showStatus controls only the status texts.
                logAIAnalysisFailure(outcome.error(), asset, kManualAnalysisOperation);
            }
            if (store.aiAnalysisStore_) {
                // A failure still sets the result, to empty, and the asset's in-progress mark is
                // cleared either way.
                store.aiAnalysisStore_->setAIAnalysisResult(outcome.isSuccess() ? std::optional(outcome.value())
                                                                                 : std::nullopt);
                store.aiAnalysisStore_->removeInProgressAssetIDs({asset.id});
            }
            if (!outcome.isSuccess()) {
                if (showStatus) {
                    store.post(describeException(outcome.error()));
                }
            } else {
                if (showStatus) {
                    store.post(kAnalysisCompleteText);
                }
                // The window shows the stored tags where the user is, not from the first asset.
                if (store.assetsStore_) {
                    // Only a successful analysis reloads the window.
                    store.assetsStore_->reloadKeepingPlace();
                }
            }
            done->finish();
        });
    return done->future();
}

QFuture<AIAnalysisResult> ReviewActions::analyzeSelectedAsset(const LibraryAsset& asset,
                                                            const AIAnalysisSettings& settings, const QString& token) {
    // Held as a QPointer, so a mark posted to the main thread after the preview store is gone does
    // nothing.
    const QPointer<ReviewPreviewStore> previewStore(reviewPreviewStore_);
    // Marks the asset while its full-definition file is rewritten; the mark is set and cleared on
    // the main thread, in this order.
    const auto markGeneration = [previewStore, assetID = asset.id](bool inProgress) {
        async::postToMain(
            [previewStore, assetID, inProgress] { markFullDefinitionWriting(previewStore.data(), assetID, inProgress); });
    };
    return async::run(
        async::waitingPool(),
        [regenerator = services_.derivedImageRegenerator, catalog = services_.catalogStore,
         analysisService = services_.aiAnalysisService, worker = &worker(), markGeneration, asset, settings,
         token]() -> AIAnalysisResult {
            LibraryAsset working = asset;
            std::optional<QString> regeneratedThumbnailPath;
            // The thumbnail is regenerated only when the asset lacks a local image for analysis;
            // the working copy then points at the new file so the analysis reads it.
            if (!hasLocalAIAnalysisImage(asset)) {
                markGeneration(true);
                try {
                    regeneratedThumbnailPath = awaitResult(regenerationFuture([&](DerivedImageRegenerator::PathCompletion done) {
                        regenerator->scheduleDerivedImageRegeneration(asset, *worker, DerivedImagePath::thumbnail,
                                                                      std::move(done));
                    }));
                } catch (...) {
                    // The mark is cleared on failure too, before the error propagates, so the
                    // asset is not left marked.
                    markGeneration(false);
                    throw;
                }
                markGeneration(false);
                working.thumbnailPath = regeneratedThumbnailPath;
            }
            if (!analysisService) {
                // Thrown only after any regeneration, so a regenerated thumbnail file stays on
                // disk while the catalog keeps its old path.
                throw Error(QStringLiteral("TavrinApp"), 2, QStringLiteral("AI analysis is not available."));
            }
            // An error or cancellation from the service comes through awaitResult, before anything
            // is written to the catalog.
            const AIAnalysisResult result = awaitResult(analysisService->analyze(working, settings, token));
            // The analysis's fields (and a regenerated thumbnail's path) on the current row: a pick
            // or a tag edit made while the analysis ran stays. An asset deleted meanwhile is not
            // written back.
            try {
                // The return value is not checked. When the update stores nothing, the result is
                // still returned and the handler reports the analysis as complete.
                catalog->updateAsset(asset.id, [&](LibraryAsset& row) {
                    applyAnalysisResult(row, result);
                    if (regeneratedThumbnailPath) {
                        row.thumbnailPath = regeneratedThumbnailPath;
                    }
                });
            } catch (const Error& failure) {
                // The service answered; it is the catalog that kept nothing of it.
                throw Error(failure.domain(), failure.code(),
                            QStringLiteral("The AI analysis of %1 was not saved: %2").arg(asset.fileName, failure.description()));
            }
            return result;
        });
}

} // namespace tavrin

#include "moc_ReviewActions.cpp"
