#include "app/AppComposition.h"

#include "access/AIAnalysisService.h"
#include "access/AiAnalysisQueueService.h"
#include "catalog/AppSettingsStore.h"
#include "core/Async.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopServices.h"
#include "develop/DevelopStore.h"
#include "learn/data/LearnRepository.h"
#include "learn/workflow/LearnStore.h"
#include "library/AIAnalysisStore.h"
#include "library/AccessStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ImportStore.h"
#include "library/InspectorStore.h"
#include "library/LibraryServices.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewSidebarDraft.h"
#include "library/ReviewStore.h"

#include <QPointer>

namespace tavrin {

AppComposition::AppComposition(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // The settings, normalised (written back only when that changed something).
    const AppSettings settings = loadNormalizedSettings(*environment_.settingsStore);

    // The application state: "Ready", the start-up working mode; saving goes through writeSettings.
    appStore_ = std::make_unique<AppStore>(settings);
    appStore_->setSettingsWriter([this](const AppSettings& value) { writeSettings(value); });
    appStore_->setSettingsUpdater([this](const AppStore::SettingsChange& change) { return updateStoredSettings(change); });
    if (environment_.settingsFailures) {
        // Failures of the settings store, reported on any thread, reach the status line on the
        // main thread; one kept from the start-up's normalised save arrives now.
        environment_.settingsFailures->setSink([store = QPointer<AppStore>(appStore_.get())](const QString& text) {
            async::postToMain([store, text] {
                if (store) {
                    store->setStatusMessage(text);
                }
            });
        });
    }

    // The zoom, tokens and viewports of the Review preview, and the tokens of the Develop preview.
    reviewPreviewStore_ = std::make_unique<ReviewPreviewStore>();
    developPreviewStore_ = std::make_unique<DevelopPreviewStore>();

    // The account, signed out until the launch work restores it.
    accessStore_ = std::make_unique<AccessStore>(environment_.apiClient, environment_.authService);

    // The visible asset window over the current search.
    assetsStore_ = std::make_unique<AssetsStore>(libraryServices());

    // Automatic analysis: the queue, the account and the current settings.
    aiAnalysisStore_ = std::make_unique<AIAnalysisStore>(environment_.aiAnalysisQueueService.get(),
                                                         environment_.authService, aiAnalysisSettingsProvider());

    // The Learn library: the repository (the catalog's database file, opened on first use) and
    // the store, the only one that loads the document from it.
    learnRepository_ = std::make_shared<LearnRepository>();
    learnStore_ = std::make_unique<LearnStore>(learnRepository_, environment_.developRenderService);

    // The folder tree, the import roots and the start-up cache check.
    libraryStore_ = std::make_unique<LibraryStore>(libraryServices(), *assetsStore_);

    // Folder imports and the catalog's maintenance: it knows the assets, analysis and library stores.
    importStore_ = std::make_unique<ImportStore>(libraryServices(), assetsStore_.get(), aiAnalysisStore_.get(),
                                                 libraryStore_.get());

    // The edits of the Develop mode.
    DevelopServices developServices;
    developServices.catalogStore = environment_.catalogStore;
    developServices.derivedImageRegenerator = environment_.derivedImageRegenerator;
    developServices.previewCache = environment_.previewCache;
    developServices.backgroundTaskPool = environment_.backgroundTaskPool;
    developStore_ = std::make_unique<DevelopStore>(std::move(developServices));

    // The selection and the review sub-mode; then export, deletion and the manual analysis of the
    // selected photos.
    reviewStore_ = std::make_unique<ReviewStore>(libraryServices(), assetsStore_.get(), aiAnalysisStore_.get(),
                                                 reviewPreviewStore_.get());
    // Review opens in the sub-mode last used (nothing is selected yet, so nothing is warmed).
    reviewStore_->setReviewMode(settings.general.defaultReviewMode, {});
    reviewActions_ = std::make_unique<ReviewActions>(libraryServices(), reviewStore_.get(), assetsStore_.get(),
                                                     aiAnalysisStore_.get(), reviewPreviewStore_.get(),
                                                     developPreviewStore_.get(), aiAnalysisSettingsProvider());

    // The Review sidebar's search draft and saved-filter editing.
    reviewSidebarDraft_ = std::make_unique<ReviewSidebarDraft>(*assetsStore_, *appStore_);

    // The tag edits of the inspector: statuses to the status line, an edited asset straight into
    // the visible window.
    inspectorStore_ = std::make_unique<InspectorStore>(environment_.catalogStore);
    inspectorStore_->setStatusMessageSink(statusMessageSink());
    inspectorStore_->setAssetUpdatedSink([assets = QPointer<AssetsStore>(assetsStore_.get())](const LibraryAsset& asset) {
        if (assets) {
            assets->replaceVisibleAsset(asset);
        }
    });

    // The render sequencing of the Develop canvas, over the develop store and the review
    // selection.
    DevelopRenderSession::Services renderServices;
    renderServices.render = DevelopRenderSession::serviceRenderer(environment_.developRenderService);
    renderServices.histogram = DevelopRenderSession::serviceHistogram(*environment_.developRenderService);
    renderServices.selectedAssetID = currentSelectedAssetIDProvider();
    renderServices.statusMessage = statusMessageSink();
    developRenderSession_ = std::make_unique<DevelopRenderSession>(*developStore_, std::move(renderServices));

    linkStores();
}

AppComposition::~AppComposition() = default;

void AppComposition::linkStores() {
    // In this order: assets (selection provider, select-asset, status, deletions), library (status), the
    // Learn status line "Ready", library (preview refresh, folder reload), import (status), access
    // (status), review (status), develop (selection provider, status, preview refresh, trained
    // models); then the cache check's full-definition marks.
    assetsStore_->setCurrentSelectedAssetIDProvider(currentSelectedAssetIDProvider());
    assetsStore_->setUpdateSelectedAssetID(selectAssetInReview());
    assetsStore_->setStatusMessageSink(statusMessageSink());
    // Deleted photos leave the folder counts at once, not only at the next tree rebuild.
    assetsStore_->setAssetsDeletedSink([library = QPointer<LibraryStore>(libraryStore_.get())](
                                           const QList<LibraryAsset>& deleted) {
        if (library) {
            library->removeAssetsFromFolderCounts(deleted);
        }
    });
    libraryStore_->setStatusMessageSink(statusMessageSink());
    // The Learn store's own status line starts at "Ready" (its initial value).
    libraryStore_->setPreviewRefreshSink(previewRefreshSink());
    libraryStore_->setReloadImportedFoldersSink(reloadImportedFoldersSink());
    importStore_->setStatusMessageSink(statusMessageSink());
    accessStore_->setStatusMessageSink(statusMessageSink());
    reviewActions_->setStatusMessageSink(statusMessageSink());
    developStore_->setSelectedAssetIDProvider(currentSelectedAssetIDProvider());
    developStore_->setStatusMessageSink(statusMessageSink());
    developStore_->setPreviewRefreshSink(previewRefreshSink());
    // The trained model of a style profile comes from the Learn store.
    developStore_->setTrainedModelArtifactProvider([learn = QPointer<LearnStore>(learnStore_.get())](const QUuid& profileID) {
        return learn ? learn->trainedModelArtifact(profileID) : std::optional<LearnTrainedModelArtifact>();
    });
    // On screen, Develop follows the review selection: the zoomed region carried over, the new
    // photo's adjustments loaded and the develop filmstrip scrolled to it.
    developStore_->setFilmstripScrollSink(
        [previews = QPointer<DevelopPreviewStore>(developPreviewStore_.get())] {
            if (previews) {
                previews->renewChannelFilmstripScrollToken();
            }
        });
    connect(reviewStore_.get(), &ReviewStore::selectedAssetIDChanged, developStore_.get(),
            [develop = developStore_.get()] { develop->selectionDidChange(); });
    connect(reviewStore_.get(), &ReviewStore::selectedAssetIDsChanged, developStore_.get(),
            [develop = developStore_.get()] { develop->selectionDidChange(); });
    // A photo opened before the running import wrote its full-definition file gets it first;
    // the asset is marked meanwhile and the previews refreshed once it is written.
    importStore_->setPreviewRefreshSink(previewRefreshSink());
    importStore_->setFullDefinitionGenerationSink(fullDefinitionGenerationSink());
    reviewPreviewStore_->setFullDefinitionRequestSink(
        [imports = QPointer<ImportStore>(importStore_.get())](const LibraryAsset& asset) {
            if (imports) {
                imports->writeFullDefinitionFirst(asset);
            }
        });
    // While an import runs, a photo shown before its pictures are written waits for them.
    connect(importStore_.get(), &ImportStore::activeImportSessionsChanged, reviewPreviewStore_.get(),
            [imports = importStore_.get(), previews = reviewPreviewStore_.get()] {
                previews->setPicturesBeingWritten(imports->activeImportSessions() > 0);
            });
    // The cache check's full-definition rewrites mark the assets in the review preview.
    libraryStore_->setFullDefinitionGenerationSink(fullDefinitionGenerationSink());

    // A real change of the working mode or of the review sub-mode: the stores react, then both
    // become the start-up modes (announcements of the same value change nothing).
    lastAppMode_ = appStore_->appMode();
    lastReviewMode_ = reviewStore_->reviewMode();
    connect(appStore_.get(), &AppStore::appModeChanged, this, &AppComposition::workingModeDidChange);
    connect(reviewStore_.get(), &ReviewStore::reviewModeChanged, this, &AppComposition::reviewModeDidChange);

    // A sign-out stops the analysis queue at once: nothing more is uploaded or polled for an
    // account that is gone. The queue's own check would stop it at its next step.
    connect(accessStore_.get(), &AccessStore::accountChanged, this, [this] {
        if (accessStore_->account().connectionStatus == ConnectionStatus::signedOut &&
            !environment_.authService->currentSession()) {
            environment_.aiAnalysisQueueService->dropPendingWork();
        }
    });
}

AppComposition::StatusMessageSink AppComposition::statusMessageSink() const {
    return [store = QPointer<AppStore>(appStore_.get())](const QString& text) {
        if (store) {
            store->setStatusMessage(text);
        }
    };
}

LibraryServices AppComposition::libraryServices() const {
    LibraryServices services;
    services.catalogStore = environment_.catalogStore;
    services.importService = environment_.importService;
    services.derivedImageRegenerator = environment_.derivedImageRegenerator;
    services.fullDefinitionFileWriter = environment_.fullDefinitionFileWriter;
    services.previewCache = environment_.previewCache;
    services.backgroundTaskPool = environment_.backgroundTaskPool;
    services.aiAnalysisQueue = environment_.aiAnalysisQueueService.get();
    // The manual analysis sends the one-image request with the stored session's token; the
    // settings store is where sign-in keeps that session.
    services.aiAnalysisService = environment_.aiAnalysisService;
    services.accountSessionStore = environment_.settingsStore;
    return services;
}

std::function<std::optional<QUuid>()> AppComposition::currentSelectedAssetIDProvider() const {
    // The review store's primary selection.
    return [review = QPointer<ReviewStore>(reviewStore_.get())] {
        return review ? review->selectedAssetID() : std::optional<QUuid>();
    };
}

std::function<void(const std::optional<QUuid>&)> AppComposition::selectAssetInReview() const {
    // Selects the asset in the review store over the assets store's window; without that window
    // only the primary moves.
    return [review = QPointer<ReviewStore>(reviewStore_.get()),
            assets = QPointer<AssetsStore>(assetsStore_.get())](const std::optional<QUuid>& id) {
        if (!review) {
            return;
        }
        if (assets) {
            review->selectAsset(id, PreviewSelectionIntent::jump, assets->visibleAssets());
        } else {
            review->setSelectedAssetID(id);
        }
    };
}

std::function<void()> AppComposition::previewRefreshSink() const {
    // Holds the two preview stores, never the composition.
    return [review = QPointer<ReviewPreviewStore>(reviewPreviewStore_.get()),
            develop = QPointer<DevelopPreviewStore>(developPreviewStore_.get())] {
        if (review) {
            review->renewPreviewCacheRefreshToken();
        }
        if (develop) {
            develop->renewPreviewCacheRefreshToken();
        }
    };
}

std::function<void(const QUuid&, bool)> AppComposition::fullDefinitionGenerationSink() const {
    // Marks an asset in the review preview while its full-definition file is being written.
    return [review = QPointer<ReviewPreviewStore>(reviewPreviewStore_.get())](const QUuid& id, bool inProgress) {
        if (!review) {
            return;
        }
        if (inProgress) {
            review->insertFullDefinitionGenerationInProgressAssetID(id);
        } else {
            review->removeFullDefinitionGenerationInProgressAssetIDs({id});
        }
    };
}

std::function<QFuture<void>()> AppComposition::reloadImportedFoldersSink() const {
    return [store = QPointer<ImportStore>(importStore_.get())] {
        return store ? store->reloadImportedFolders() : async::ready();
    };
}

std::function<AIAnalysisSettings()> AppComposition::aiAnalysisSettingsProvider() const {
    return [settingsStore = environment_.settingsStore] { return loadNormalizedSettings(*settingsStore).aiAnalysis; };
}

void AppComposition::writeSettings(const AppSettings& settings) {
    environment_.settingsStore->saveKeepingSession(settings);
    if (!settings.aiAnalysis.enabled) {
        environment_.aiAnalysisQueueService->dropPendingWork();
    }
}

AppSettingsStore::UpdateOutcome AppComposition::updateStoredSettings(const std::function<void(AppSettings&)>& change) {
    AppSettingsStore::UpdateOutcome outcome = environment_.settingsStore->updateKeepingSession(change);
    if (!outcome.settings.aiAnalysis.enabled) {
        environment_.aiAnalysisQueueService->dropPendingWork();
    }
    return outcome;
}

void AppComposition::workingModeDidChange() {
    const AppMode mode = appStore_->appMode();
    if (mode == lastAppMode_) {
        return;
    }
    lastAppMode_ = mode;
    // Entering Develop leaves no adjustment row with the keyboard focus and reduces the selection
    // to the primary photo. The preview cache is warmed around the primary only where large
    // images are shown: Develop, and Review's single-image preview; the grid and Learn draw
    // thumbnails and warm nothing.
    switch (mode) {
    case AppMode::develop: {
        developStore_->setSelectedDevelopAdjustmentField(std::nullopt);
        const QList<LibraryAsset> visible = assetsStore_->visibleAssets();
        if (const std::optional<LibraryAsset> primary = reviewStore_->selectedAsset(visible)) {
            reviewStore_->selectAsset(primary->id, PreviewSelectionIntent::jump, visible);
        } else {
            reviewStore_->warmPreviewCacheForSelection(PreviewSelectionIntent::jump);
        }
        break;
    }
    case AppMode::review:
        if (reviewStore_->reviewMode() == ReviewMode::preview) {
            reviewStore_->warmPreviewCacheForSelection(PreviewSelectionIntent::jump);
        }
        break;
    case AppMode::learn:
        break;
    }
    appStore_->rememberStartupModes(mode, reviewStore_->reviewMode());
}

void AppComposition::reviewModeDidChange() {
    const ReviewMode mode = reviewStore_->reviewMode();
    if (mode == lastReviewMode_) {
        return;
    }
    lastReviewMode_ = mode;
    appStore_->rememberStartupModes(appStore_->appMode(), mode);
}

void AppComposition::refreshPreviewCaches() { previewRefreshSink()(); }

QFuture<void> AppComposition::finishEdits() { return developStore_->finishEdits(); }

bool AppComposition::hasUnfinishedEdits() const { return developStore_->hasUnfinishedEdits(); }

void AppComposition::shutdown(std::chrono::milliseconds editTimeout) {
    environment_.abortNetworkRequests();
    // The cached files of an edit must show it after the program ends.
    developStore_->finishEditsWithin(editTimeout);
}

} // namespace tavrin

#include "moc_AppComposition.cpp"
