#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

class AccountSessionStore;
class AIAnalysisServicing;
class AiAnalysisQueueService;
class BackgroundWorker;
class CatalogStore;
class DerivedImageRegenerator;
class FullDefinitionFileWriter;
class ImportService;
class PreviewCacheService;

// The shared services the browsing stores work with. The composition root builds them once and
// hands the same bundle to every store; a store keeps what it uses for the life of the process.
// Background work captures the shared services it needs, so it may outlive the store.
struct LibraryServices {
    std::shared_ptr<CatalogStore> catalogStore;
    std::shared_ptr<ImportService> importService;
    // Rebuilds missing cache files (start-up repair, a regenerated preview, an analysis image).
    std::shared_ptr<DerivedImageRegenerator> derivedImageRegenerator;
    // Used by the start-up cache repair.
    std::shared_ptr<FullDefinitionFileWriter> fullDefinitionFileWriter;
    // Used by the review store's manual AI analysis: the one-image analysis, and the stored
    // account session whose token it sends.
    std::shared_ptr<AIAnalysisServicing> aiAnalysisService;
    std::shared_ptr<AccountSessionStore> accountSessionStore;
    // Process-wide services, never destroyed while stores exist; null where a store does not
    // need them (tests).
    PreviewCacheService* previewCache = nullptr;
    BackgroundWorker* backgroundTaskPool = nullptr;
    AiAnalysisQueueService* aiAnalysisQueue = nullptr;
};

// Posts one short user-visible status text (the application state store's status line).
using StatusMessageSink = std::function<void(const QString&)>;

} // namespace tavrin
