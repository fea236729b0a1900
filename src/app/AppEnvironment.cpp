/*
 * Builds the program's shared services once at start-up, and passes settings-store write failures
 * on to a status sink that may only be set later. `live` first takes the data-folder lock. It then
 * creates the settings store, installs the failure relay and loads the normalised settings, whose
 * base URL is given to the access client. The render, export and regeneration services share one
 * native export service and the process-wide background pool. The catalog and the metadata engine
 * open at the same time on a private two-thread pool. After that, the import service is wired to
 * the catalog's stored edits, the regenerator and the preview cache. Any factory left empty falls
 * back to the application's default.
 */
#include "app/AppEnvironment.h"

#include "app/SingleInstance.h"
#include "access/AIAnalysisBatchService.h"
#include "access/AIAnalysisService.h"
#include "access/AccessAPIClient.h"
#include "access/AiAnalysisQueueService.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "core/Error.h"
#include "core/Logging.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "import/MetadataEngineBridge.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ExportService.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/NativeExportService.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace tavrin {

// The sink is copied under the lock but called outside it, so a sink that reports again or sets a
// new sink never blocks on the non-recursive mutex. With no sink yet, texts are kept in arrival
// order.
void SettingsFailureRelay::report(const QString& statusText) {
    Sink sink;
    {
        const std::lock_guard lock(mutex_);
        if (!sink_) {
            kept_.append(statusText);
            return;
        }
        sink = sink_;
    }
    sink(statusText);
}

// The kept texts are swapped out under the lock and delivered after it is released. Setting an
// empty sink drops the kept texts rather than keeping them for a later sink.
void SettingsFailureRelay::setSink(Sink sink) {
    QStringList kept;
    {
        const std::lock_guard lock(mutex_);
        sink_ = sink;
        kept.swap(kept_);
    }
    if (sink) {
        for (const QString& text : std::as_const(kept)) {
            sink(text);
        }
    }
}

void installSettingsFailureRelay(AppSettingsStore& settingsStore, const std::shared_ptr<SettingsFailureRelay>& relay) {
    // The reporter holds the relay by shared_ptr, so the relay lives as long as the store keeps
    // this reporter, even if the environment's own pointer goes away.
    settingsStore.setFailureReporter([relay](const QString& text) { relay->report(text); });
}

AppSettings loadNormalizedSettings(AppSettingsStore& settingsStore) { return settingsStore.loadNormalized(); }

std::shared_ptr<CatalogStore> AppEnvironment::openCatalogStore() {
    // The catalog file sits directly in the application support directory; constructing the store
    // is the step that opens it.
    const QString path = QDir(applicationSupportDirectory()).filePath(kDatabaseFileName);
    return std::make_shared<CatalogStore>(path);
}

QString AppEnvironment::locateBridgeLibrary(const QString& path) {
    // A relative path is refused before the file system is touched, so nothing is resolved against
    // the working directory; a missing path or a directory fails the same way.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) {
        throw Error(kAppErrorDomain, kBridgeLibraryNotLocatedCode,
                    QStringLiteral("The metadata engine library cannot be located at %1.").arg(path));
    }
    // Removes "." and ".." segments and doubled separators, e.g. "/opt/x/../lib//e.so" becomes
    // "/opt/lib/e.so".
    return QDir::cleanPath(path);
}

QString AppEnvironment::bridgeVersionText(const MetadataEngineBridge& bridge) {
    // version() returns an optional; an empty one gives the text "unknown".
    return bridge.version().value_or(QStringLiteral("unknown"));
}

std::shared_ptr<MetadataEngineBridge> AppEnvironment::loadMetadataBridge(const QString& libraryPath) {
    // The path is checked first, so a bad path throws before any bridge object is constructed.
    auto bridge = std::make_shared<MetadataEngineBridge>(locateBridgeLibrary(libraryPath));
    qCInfo(lcMetadataEngine).noquote() << QStringLiteral("Loaded the metadata engine from %1 (version %2)")
                                              .arg(bridge->libraryPath(), bridgeVersionText(*bridge));
    return bridge;
}

AppEnvironment AppEnvironment::live(const AppEnvironmentFactories& factories) {
    AppEnvironment environment;
    // The lock comes before every other step, so a folder already in use by another Tavrin ends
    // the build before anything there is read or written.
    environment.dataFolderLock = DataFolderLock::acquire(applicationSupportDirectory());
    environment.settingsStore =
        factories.settingsStore ? factories.settingsStore() : std::make_shared<AppSettingsStore>();
    environment.settingsFailures = std::make_shared<SettingsFailureRelay>();
    // Installed before the normalising load because that load may write back and fail; the relay
    // keeps such a failure until a status sink exists.
    installSettingsFailureRelay(*environment.settingsStore, environment.settingsFailures);
    const AppSettings settings = loadNormalizedSettings(*environment.settingsStore);

    // The address is checked before anything slow is started.
    environment.apiClient = factories.accessClient ? factories.accessClient(settings.accessAPIBaseURL)
                                                   : std::make_shared<AccessAPIClient>(settings.accessAPIBaseURL);
    // The pool is a process-wide singleton that the environment points to but does not own.
    environment.backgroundTaskPool = &BackgroundWorker::shared();
    // This one native export service is shared by the file writer, the regenerator and the import
    // service.
    const auto nativeExportService = std::make_shared<const NativeExportService>();
    environment.developRenderService = std::make_shared<DevelopRenderService>(*environment.backgroundTaskPool);
    environment.fullDefinitionFileWriter = std::make_shared<FullDefinitionFileWriter>(nativeExportService);
    // Develop re-renders share the one render service's passes and decoded images.
    environment.derivedImageRegenerator = std::make_shared<DerivedImageRegenerator>(
        nativeExportService, environment.developRenderService, environment.backgroundTaskPool);

    // Declared outside the block so the bridge outlives the thread pool; it is handed only to the
    // import service.
    std::shared_ptr<MetadataEngineBridge> bridge;
    {
        // The two slow steps overlap, each on a thread of its own. Leaving this block waits for
        // both, so a failed build never leaves one of them running.
        QThreadPool children;
        // Two threads, one for each slow step, so the catalog and the engine never wait for each
        // other.
        children.setMaxThreadCount(2);
        // `factories` is captured by reference; destroying the pool at the end of the block waits
        // for both tasks, including while an exception unwinds the stack.
        QFuture<std::shared_ptr<CatalogStore>> catalog = async::run(children, [&factories] {
            return factories.catalogStore ? factories.catalogStore() : openCatalogStore();
        });
        QFuture<std::shared_ptr<MetadataEngineBridge>> engine = async::run(children, [&factories] {
            return factories.metadataBridge ? factories.metadataBridge()
                                            : loadMetadataBridge(MetadataEngineBridge::defaultLibraryPath());
        });
        // The catalog is awaited first, so when both fail its error is the one shown.
        environment.catalogStore = catalog.result();
        bridge = engine.result();
    }

    environment.importService = std::make_shared<ImportService>(
        ImportService::defaultVersionDescription(), bridge, nativeExportService,
        ImportService::defaultSupportedImageExtensions(), environment.backgroundTaskPool);
    // A re-import renders an edited photo with its stored edit, as the develop store does.
    ImportService::EditedAssetRendering editedRendering;
    // Captures the catalog by shared_ptr, so the import service's callback keeps the catalog
    // alive.
    editedRendering.storedEdit = [catalog = environment.catalogStore](const QUuid& assetID) {
        return catalog->developAdjustments(assetID);
    };
    editedRendering.render = [regenerator = environment.derivedImageRegenerator](const LibraryAsset& asset,
                                                                                 const DevelopAdjustments& edit) {
        // The time is taken before the render: a stamp taken afterwards would also clear the mark
        // of an edit that arrived while rendering.
        const QDateTime renderedFrom = QDateTime::currentDateTimeUtc();
        regenerator->rerenderDevelopedAssetNow(asset, edit);
        // The files show the stored edit now; an edit made meanwhile keeps its mark.
        DerivedImageRegenerator::clearEditPending(asset.id, renderedFrom);
    };
    // `editedRendering` is moved from here and must not be used again.
    environment.importService->setEditedAssetRendering(std::move(editedRendering));
    // An empty registration factory falls back to `standardRegistrationSettings`.
    environment.authService =
        std::make_shared<AuthService>(environment.apiClient, environment.settingsStore,
                                      factories.registrationSettings ? factories.registrationSettings : standardRegistrationSettings);
    environment.aiAnalysisService = std::make_shared<AIAnalysisService>(environment.apiClient);
    // The batch service and the queue service both use batches of kAIAnalysisBatchSize, which is
    // 8.
    environment.aiAnalysisBatchService =
        std::make_shared<AIAnalysisBatchService>(environment.apiClient, kAIAnalysisBatchSize);
    environment.aiAnalysisQueueService =
        std::make_shared<AiAnalysisQueueService>(environment.apiClient, kAIAnalysisBatchSize);
    environment.exportService = std::make_shared<ExportService>();
    // A process-wide singleton, like the background pool; the environment only points to it.
    environment.previewCache = &PreviewCacheService::shared();
    // The import's full-size work waits while the screen waits for a picture.
    environment.importService->setScreenWorkPending(
        [cache = environment.previewCache] { return cache->pendingVisibleDecodes() > 0; });
    // Returned by value; the copies share every service through the shared pointers.
    return environment;
}

// A default-constructed environment has no client, so the null check makes the call harmless on
// one.
void AppEnvironment::abortNetworkRequests() const {
    if (apiClient) {
        apiClient->abortAll();
    }
}

} // namespace tavrin
