// The Review preview's screens: the asset fitted, then at 1:1 around its centre, each with the
// zoom map in the inspector and the filmstrip below.
#include "ReviewPreviewScreens.h"

#include "ScreenTour.h"
#include "TourContext.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/PreviewModeView.h"
#include "review/ReviewInspectorView.h"
#include "viewer/ReviewPreviewLoader.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/FilmstripModel.h"
#include "viewer/FilmstripView.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/ZoomNavigationView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace tavrin::tour {

namespace {

void waitUntil(const std::function<bool()>& done, const QString& what) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("Timed out waiting for %1.").arg(what));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Every card the filmstrip shows has its thumbnail.
bool filmstripLoaded(FilmstripView& strip) {
    const FilmstripModel& model = strip.filmstripModel();
    const QRect visible = strip.visibleContentRect();
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::optional<QRect> frame = strip.itemFrame(model.assetAt(row).id);
        if (frame && frame->intersects(visible) && !model.thumbnail(row)) {
            return false;
        }
    }
    return true;
}

// The asset the screens show.
LibraryAsset shownAsset(TourContext& t) {
    const QList<LibraryAsset> assets = t.composition().assetsStore()->visibleAssets();
    if (assets.size() < 3) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The sample library has too few assets."));
    }
    return assets.at(2);
}

// The sample photos are smaller than the preview area, so 1:1 would look like fit. For these
// screens the shown asset's full-definition file becomes a four times larger rendering of itself
// (as a camera file's would be); restoreFullDefinition puts the original back.
QString fullDefinitionBackup(const LibraryAsset& asset) { return fullDefinitionFilePath(asset, false) + ".tour"; }

void enlargeFullDefinition(const LibraryAsset& asset) {
    const QString path = fullDefinitionFilePath(asset, false);
    const QImage original(path);
    if (original.isNull() || !QFile::copy(path, fullDefinitionBackup(asset))) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The full-definition file %1 cannot be read.").arg(path));
    }
    const QImage larger = original.scaled(original.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!fixtures::writeJPEG(path, larger, 0, 90)) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The full-definition file %1 cannot be written.").arg(path));
    }
    PreviewCacheService::shared().evictCachedImages(asset);
}

void restoreFullDefinition(const LibraryAsset& asset) {
    const QString path = fullDefinitionFilePath(asset, false);
    QFile::remove(path);
    QFile::rename(fullDefinitionBackup(asset), path);
    PreviewCacheService::shared().evictCachedImages(asset);
}

// The preview of the window's third asset, with both images, the zoom map and the filmstrip
// loaded, at `ratio`.
QImage previewAt(TourContext& t, double ratio) {
    AppComposition& composition = t.composition();
    const QList<LibraryAsset> assets = composition.assetsStore()->visibleAssets();
    const LibraryAsset asset = shownAsset(t);
    ReviewStore& review = *composition.reviewStore();
    ReviewPreviewStore& previewStore = *composition.reviewPreviewStore();
    review.selectAsset(asset.id, PreviewSelectionIntent::jump, assets);
    review.setReviewMode(ReviewMode::preview, assets);
    previewStore.setChannelZoomRatio(ratio);
    MainWindow& window = t.mainWindow();
    auto* preview = window.findChild<PreviewModeView*>();
    waitUntil([&] { return preview != nullptr || (preview = window.findChild<PreviewModeView*>()) != nullptr; },
              QStringLiteral("the preview mode"));
    waitUntil(
        [&] {
            ReviewPreviewView* shown = preview->previewView();
            FullDefinitionZoomView* zoom = shown ? shown->content().zoomView() : nullptr;
            return zoom != nullptr && zoom->isVisible() && zoom->isPyramidReady() &&
                   shown->content().asset().id == asset.id && !shown->content().isZoomEasing();
        },
        QStringLiteral("the full-definition image"));
    waitUntil([&] { return filmstripLoaded(preview->filmstrip()); }, QStringLiteral("the filmstrip's thumbnails"));
    auto* inspector = window.findChild<ReviewInspectorView*>();
    waitUntil([&] { return inspector == nullptr || (inspector->zoomMap() && inspector->zoomMap()->thumbnailImage()); },
              QStringLiteral("the zoom map"));
    // The zoom view's report after the change of scale.
    QThread::msleep(40);
    TourContext::settle();
    return TourContext::grab(window);
}

// Back to the fitted grid, as the other screens expect the Review mode.
void leavePreview(TourContext& t) {
    AppComposition& composition = t.composition();
    composition.reviewPreviewStore()->setChannelZoomRatio(0);
    composition.reviewStore()->setReviewMode(ReviewMode::grid, composition.assetsStore()->visibleAssets());
    TourContext::settle();
}

} // namespace

void registerReviewPreviewScreens(ScreenTour& tour) {
    tour.add("review-preview-fit", [](TourContext& t) {
        t.mainWindowIn(AppMode::review);
        enlargeFullDefinition(shownAsset(t));
        return previewAt(t, 0);
    });
    tour.add("review-preview-1to1", [](TourContext& t) {
        QImage picture = previewAt(t, 1);
        leavePreview(t);
        restoreFullDefinition(shownAsset(t));
        return picture;
    });
}

} // namespace tavrin::tour
