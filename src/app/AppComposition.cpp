#include "app/AppComposition.h"

#include "access/AIAnalysisStore.h"
#include "access/AccessStore.h"
#include "access/AiAnalysisQueueService.h"
#include "app/AppStore.h"
#include "catalog/AppSettingsStore.h"
#include "core/Async.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryServices.h"
#include "library/LibraryStore.h"

#include <QPointer>

namespace tavrin {

AppComposition::AppComposition(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // The settings, normalised (written back only when that changed something).
    const AppSettings settings = loadNormalizedSettings(*environment_.settingsStore);

    // The application state: "Ready", the start-up working mode.
    appStore_ = std::make_unique<AppStore>(settings);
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

    // The review preview store and the develop preview store come next, then the access store.

    // The account, signed out until the launch work restores it.
    accessStore_ = std::make_unique<AccessStore>(environment_.apiClient, environment_.authService);

    // The visible asset window over the current search.
    assetsStore_ = std::make_unique<AssetsStore>(libraryServices());

    // Automatic analysis: the queue, the account and the current settings.
    aiAnalysisStore_ = std::make_unique<AIAnalysisStore>(environment_.aiAnalysisQueueService.get(),
                                                         environment_.authService, aiAnalysisSettingsProvider());

    // The Learn repository and the Learn store come here.

    // The folder tree, the import roots and the start-up cache check.
    libraryStore_ = std::make_unique<LibraryStore>(libraryServices(), assetsStore_.get());

    // Folder imports and the catalog's maintenance: it knows the assets, analysis and library stores.
    importStore_ = std::make_unique<ImportStore>(libraryServices(), assetsStore_.get(), aiAnalysisStore_.get(),
                                                 libraryStore_.get());

    // Then, in this order: the develop store, the review store and the inspector store.

    linkStores();
}

AppComposition::~AppComposition() = default;

void AppComposition::linkStores() {
    // In this order: assets (selection provider, select-asset, status), library (status), the
    // Learn status line "Ready", library (preview refresh, folder reload), import (status), access
    // (status), review (status), develop (selection provider, status, preview refresh). The Learn,
    // review and develop links join when those stores do.
    assetsStore_->setCurrentSelectedAssetIDProvider(currentSelectedAssetIDProvider());
    assetsStore_->setUpdateSelectedAssetID(selectAssetInReview());
    assetsStore_->setStatusMessageSink(statusMessageSink());
    libraryStore_->setStatusMessageSink(statusMessageSink());
    // The Learn store's status line starts at "Ready" here.
    libraryStore_->setPreviewRefreshSink(previewRefreshSink());
    libraryStore_->setReloadImportedFoldersSink(reloadImportedFoldersSink());
    importStore_->setStatusMessageSink(statusMessageSink());
    accessStore_->setStatusMessageSink(statusMessageSink());
    // The review store's status sink, then the develop store's selection provider, status sink and
    // preview refresh, here.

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
    services.fdGenerationService = environment_.fdGenerationService;
    services.previewCache = environment_.previewCache;
    services.backgroundTaskPool = environment_.backgroundTaskPool;
    services.aiAnalysisQueue = environment_.aiAnalysisQueueService.get();
    return services;
}

std::function<std::optional<QUuid>()> AppComposition::currentSelectedAssetIDProvider() const {
    // The review store's primary selection, once the review store is part of the composition.
    return [] { return std::optional<QUuid>(); };
}

std::function<void(const std::optional<QUuid>&)> AppComposition::selectAssetInReview() const {
    // Selects the asset in the review store (over the assets store's window), once the review
    // store is part of the composition.
    return [](const std::optional<QUuid>&) {};
}

std::function<void()> AppComposition::previewRefreshSink() const {
    // Renews both preview stores' tokens; it holds them, never the composition.
    return [] {};
}

std::function<QFuture<void>()> AppComposition::reloadImportedFoldersSink() const {
    return [store = QPointer<ImportStore>(importStore_.get())] {
        return store ? store->reloadImportedFolders() : async::ready();
    };
}

std::function<AIAnalysisSettings()> AppComposition::aiAnalysisSettingsProvider() const {
    return [settingsStore = environment_.settingsStore] { return loadNormalizedSettings(*settingsStore).aiAnalysis; };
}

void AppComposition::saveSettings() {
    const AppSettings settings = appStore_->settings();
    environment_.settingsStore->saveKeepingSession(settings);
    if (!settings.aiAnalysis.enabled) {
        environment_.aiAnalysisQueueService->dropPendingWork();
    }
}

AppComposition::SettingsSaver AppComposition::settingsSaver() {
    return [composition = QPointer<AppComposition>(this)] {
        if (composition) {
            composition->saveSettings();
        }
    };
}

void AppComposition::refreshPreviewCaches() {
    // Renews the review preview store's token, then the develop preview store's, each to a new
    // random value, once those stores are part of the composition.
}

void AppComposition::shutdown() { environment_.abortNetworkRequests(); }

} // namespace tavrin
