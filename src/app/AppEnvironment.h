#pragma once

#include "access/AuthService.h"
#include "catalog/AppSettings.h"
#include "catalog/AppSettingsStore.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin {

class AIAnalysisBatchService;
class AIAnalysisService;
class AccessAPIClient;
class AiAnalysisQueueService;
class BackgroundWorker;
class CatalogStore;
class DataFolderLock;
class DerivedImageRegenerator;
class DevelopRenderService;
class ExportService;
class FullDefinitionFileWriter;
class ImportService;
class MetadataEngineBridge;
class PreviewCacheService;

// Carries the settings store's write failures to the status line. A failure reported before a
// status line exists (the start-up's own normalised save) is kept and delivered once a sink is
// set. Any thread; the sink is called on the reporting thread, without the relay's lock.
class SettingsFailureRelay {
public:
    using Sink = std::function<void(const QString& statusText)>;

    void report(const QString& statusText);
    // Delivers the kept texts to the new sink, then every later one.
    void setSink(Sink sink);

private:
    std::mutex mutex_;
    QStringList kept_;
    Sink sink_;
};

// What start-up builds the environment from. Every member left empty takes the application's
// own; tests replace single pieces (a catalog that cannot open, an engine that cannot load).
struct AppEnvironmentFactories {
    // The settings store; by default "settings.json" in the application folder.
    std::function<std::shared_ptr<AppSettingsStore>()> settingsStore;
    // The access client for the settings' base URL.
    std::function<std::shared_ptr<AccessAPIClient>(const QString& baseURL)> accessClient;
    // The opened catalog; by default AppEnvironment::openCatalogStore.
    std::function<std::shared_ptr<CatalogStore>()> catalogStore;
    // The loaded engine; by default AppEnvironment::loadMetadataBridge at the fixed library place.
    std::function<std::shared_ptr<MetadataEngineBridge>()> metadataBridge;
    // The QSettings of the pending registration; by default the application's.
    RegistrationSettingsFactory registrationSettings;
};

// The shared services the program builds once at start-up and hands to the stores. A plain
// value: copies share the same services, and nothing in it changes after it is built.
struct AppEnvironment {
    // Held while the environment lives: no second program (or environment) uses the data folder.
    std::shared_ptr<DataFolderLock> dataFolderLock;
    std::shared_ptr<AppSettingsStore> settingsStore;
    std::shared_ptr<CatalogStore> catalogStore;
    // The engine bridge's only holder.
    std::shared_ptr<ImportService> importService;
    // Rebuilds an asset's cache files outside an import (repairs, develop edits).
    std::shared_ptr<DerivedImageRegenerator> derivedImageRegenerator;
    std::shared_ptr<AccessAPIClient> apiClient;
    std::shared_ptr<AuthService> authService;
    std::shared_ptr<AIAnalysisService> aiAnalysisService;
    std::shared_ptr<AIAnalysisBatchService> aiAnalysisBatchService;
    std::shared_ptr<AiAnalysisQueueService> aiAnalysisQueueService;
    std::shared_ptr<ExportService> exportService;
    // Process-wide, never destroyed.
    PreviewCacheService* previewCache = nullptr;
    std::shared_ptr<DevelopRenderService> developRenderService;
    // Process-wide, never destroyed.
    BackgroundWorker* backgroundTaskPool = nullptr;
    std::shared_ptr<FullDefinitionFileWriter> fullDefinitionFileWriter;
    // Where the settings store reports a file it could not write.
    std::shared_ptr<SettingsFailureRelay> settingsFailures;

    // Builds the environment; blocks, so it runs off the main thread. The data folder's lock is
    // taken first, before anything is read or written there. The catalog and the metadata engine
    // are opened at the same time and both must succeed: when both fail, the catalog's error is
    // thrown. Throws the first error that ends the build: the application folder (none without
    // HOME or XDG_DATA_HOME), the folder in use by another Tavrin, an access-service address the
    // client refuses, the catalog, the engine. Nothing of a failed build survives it.
    static AppEnvironment live(const AppEnvironmentFactories& factories = {});

    // "tavrin.sqlite3" in the application folder, opened and migrated. Blocks.
    static std::shared_ptr<CatalogStore> openCatalogStore();
    // The engine library at `libraryPath` (located, loaded, its engine created), with one log
    // line naming its path and version ("unknown" when it reports none). Blocks.
    static std::shared_ptr<MetadataEngineBridge> loadMetadataBridge(const QString& libraryPath);
    // `path` itself when it is absolute and names a regular file; otherwise an error of domain
    // "TavrinApp", code 5. Nothing is searched for: the engine is only ever taken from its one
    // fixed place, so no library planted elsewhere can be loaded.
    static QString locateBridgeLibrary(const QString& path);
    // The engine's version text, "unknown" when it reports none.
    static QString bridgeVersionText(const MetadataEngineBridge& bridge);

    // Ends every network request in flight and refuses new ones: quitting never waits for the
    // access service.
    void abortNetworkRequests() const;
};

inline constexpr int kBridgeLibraryNotLocatedCode = 5;
inline constexpr int kAIAnalysisBatchSize = 8;

// The settings as loaded, with legacy values replaced; written back only when that changed
// something. A failed write does not fail the load.
AppSettings loadNormalizedSettings(AppSettingsStore& settingsStore);

// Makes `relay` the settings store's failure reporter.
void installSettingsFailureRelay(AppSettingsStore& settingsStore, const std::shared_ptr<SettingsFailureRelay>& relay);

} // namespace tavrin
