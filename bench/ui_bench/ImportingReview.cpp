/*
 * Builds the import cases' photo folder and a Review screen wired as the program wires it.
 * ImportedPhotos writes the JPEGs when constructed. ImportingReview builds services over the bench
 * catalog, constructs the stores in member order, links their callbacks and shows the view.
 * openPreview and showsPhoto then drive and inspect the preview.
 */
#include "ImportingReview.h"

#include "ImportLoad.h"
#include "UiBench.h"

#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "review/PreviewModeView.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/CachedImageLoader.h"
#include "viewer/ReviewPreviewLoader.h"

#include <QCoreApplication>
#include <algorithm>

namespace tavrin::bench {

namespace {

// Each call opens a new CatalogStore and ImportService; the preview cache and task pool are shared
// singletons.
LibraryServices programServices() {
    LibraryServices services;
    services.catalogStore =
        std::make_shared<CatalogStore>(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    services.importService = std::make_shared<ImportService>(
        ImportService::defaultVersionDescription(), std::make_shared<MetadataEngineBridge>(),
        std::make_shared<NativeExportService>());
    PreviewCacheService& cache = PreviewCacheService::shared();
    services.importService->setScreenWorkPending([&cache] { return cache.pendingVisibleDecodes() > 0; });
    services.previewCache = &cache;
    services.backgroundTaskPool = &BackgroundWorker::shared();
    return services;
}

AIAnalysisSettings analysisOff() {
    // Automatic analysis off, as a photographer without an account has it.
    AIAnalysisSettings settings;
    settings.enabled = false;
    return settings;
}

} // namespace

ImportedPhotos::ImportedPhotos(const QStringList& arguments, int defaultCount) {
    // Count and megapixels are clamped to at least 1; --turned passes as given.
    count = std::max(1, optionValue(arguments, QStringLiteral("--photos"), QString::number(defaultCount)).toInt());
    const int megapixels = std::max(1, optionValue(arguments, QStringLiteral("--megapixels"), QStringLiteral("24")).toInt());
    const int turned = optionValue(arguments, QStringLiteral("--turned"), QStringLiteral("80")).toInt();
    writeCameraLikeJPEGs(folder.path(), count, megapixels, turned);
}

// Members are built in declaration order, and stores take pointers to earlier ones (review needs
// previews), so reordering the header's fields would hand out unconstructed objects.
ImportingReview::ImportingReview(const QSize& viewSize)
    : services(programServices()), assets(services), ai(nullptr, nullptr, [] { return analysisOff(); }),
      review(services, &assets, &ai, &previews), actions(services, &review, &assets, &ai, &previews, nullptr, {}),
      library(services, assets), imports(services, &assets, &ai, &library),
      view(assets, ai, previews, review, actions, PreviewCacheImageSource::shared()) {
    // A selection set through assets becomes a jump in review over the visible assets.
    assets.setCurrentSelectedAssetIDProvider([this] { return review.selectedAssetID(); });
    assets.setUpdateSelectedAssetID([this](const std::optional<QUuid>& id) {
        review.selectAsset(id, PreviewSelectionIntent::jump, assets.visibleAssets());
    });
    // Import progress reaches the preview store as a refresh token and per-asset in-progress
    // markers, added then removed.
    imports.setPreviewRefreshSink([this] { previews.renewPreviewCacheRefreshToken(); });
    imports.setFullDefinitionGenerationSink([this](const QUuid& id, bool inProgress) {
        if (inProgress) {
            previews.insertFullDefinitionGenerationInProgressAssetID(id);
        } else {
            previews.removeFullDefinitionGenerationInProgressAssetIDs({id});
        }
    });
    previews.setFullDefinitionRequestSink([this](const LibraryAsset& asset) { imports.writeFullDefinitionFirst(asset); });
    // Marks pictures as being written while any import session is active.
    QObject::connect(&imports, &ImportStore::activeImportSessionsChanged, &previews,
                     [this] { previews.setPicturesBeingWritten(imports.activeImportSessions() > 0); });
    view.resize(viewSize);
    view.show();
    QCoreApplication::processEvents();
}

PreviewModeView* ImportingReview::openPreview(const QUuid& id) {
    review.selectAsset(id, PreviewSelectionIntent::jump, assets.visibleAssets());
    // Selecting before switching mode opens the preview on id; the events make view.preview()
    // reflect the mode.
    review.setReviewMode(ReviewMode::preview, assets.visibleAssets());
    QCoreApplication::processEvents();
    PreviewModeView* preview = view.preview();
    return preview != nullptr && preview->previewView() != nullptr ? preview : nullptr;
}

bool ImportingReview::showsPhoto(const QUuid& id, bool ownPreview) {
    PreviewModeView* preview = view.preview();
    if (preview == nullptr || preview->previewView() == nullptr) {
        return false;
    }
    const ReviewPreviewLoader& loader = preview->previewView()->content().loader();
    return loader.asset() && loader.asset()->id == id && review.selectedAssetID() == id &&
           loader.previewImage().has_value() && !(ownPreview && loader.previewIsStandIn());
}

} // namespace tavrin::bench
