#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

class BackgroundWorker;
class CatalogStore;
class DerivedImageRegenerator;
class PreviewCacheService;

// The shared services the develop store works with; the composition root hands in the
// environment's. Background work captures what it needs, so it may outlive the store.
struct DevelopServices {
    std::shared_ptr<CatalogStore> catalogStore;
    // Regenerates an edited asset's full-definition, preview and thumbnail files.
    std::shared_ptr<DerivedImageRegenerator> derivedImageRegenerator;
    // Process-wide, never destroyed while the store exists; null: no memory cache to evict.
    PreviewCacheService* previewCache = nullptr;
    // Runs the regenerations; null: the shared worker.
    BackgroundWorker* backgroundTaskPool = nullptr;
};

} // namespace tavrin
