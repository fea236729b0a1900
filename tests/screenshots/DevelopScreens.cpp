/*
 * Registers the develop-mode screens of the screenshot tour. Each screen function puts the app
 * into a state, waits with waitFor until rendering and animation have come to rest, grabs the main
 * window, then undoes what it changed for the screens after it. Waiting fails by throwing Error
 * after 60 seconds, which ends the screen. developRaw is the common start: it selects the first
 * .dng among the visible assets, switches to develop, leaves crop editing and sets the zoom to
 * fit. The 1:1 screen temporarily replaces the raw file on disk and puts it back on both success
 * and failure.
 */
#include "DevelopScreens.h"

#include "ScreenTour.h"
#include "TourContext.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "core/Error.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentSectionView.h"
#include "develop/ui/DevelopAdjustmentsPanelView.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopGeometrySectionView.h"
#include "develop/ui/DevelopModeView.h"
#include "develop/ui/DevelopSidebarView.h"
#include "fixtures/ImageFixtures.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "rendering/DefaultLook.h"
#include "viewer/FilmstripView.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/ZoomNavigationView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <functional>

namespace tavrin::tour {

namespace {

// The number of screens the adjustments column is split into. The names and the scroll steps both
// derive from it.
constexpr int kAdjustmentScreens = 3;

// Throws an Error with code 1 under the screenshots domain. Being noreturn, callers need no return
// after it.
[[noreturn]] void fail(const QString& text) { throw Error(QStringLiteral("Tavrin.Screenshots"), 1, text); }

// Polls the condition, running events for up to 20 ms and sleeping 5 ms between checks, until it
// holds or 60000 ms pass.
void waitFor(const std::function<bool()>& done, const QString& what) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) {
            fail(QStringLiteral("Timed out waiting for %1.").arg(what));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // A last settle once the condition holds, so the grab sees the final paint.
    TourContext::settle();
}

template <typename View>
View& shown(TourContext& t) {
    // Takes the first child of that type under the main window. A hidden one counts as missing, so
    // a screen never grabs a view that is not on screen.
    auto* view = t.mainWindow().findChild<View*>();
    if (view == nullptr || !view->isVisible()) {
        fail(QStringLiteral("%1 is not shown.").arg(QString::fromLatin1(View::staticMetaObject.className())));
    }
    return *view;
}

// The canvas shows the render of the store's current values, its histogram is drawn, the zoom
// map has its thumbnail and the filmstrip has come to rest at the photo.
void waitForCanvas(TourContext& t) {
    DevelopStore& store = *t.composition().developStore();
    DevelopModeView& view = shown<DevelopModeView>(t);
    DevelopRenderSession& session = view.canvas().renderSession();
    FilmstripView& filmstrip = view.filmstrip();
    DevelopSidebarView& sidebar = shown<DevelopSidebarView>(t);
    waitFor(
        [&] {
            // The shown request must carry the store's current adjustments and crop state. That
            // way, a finished render of older values does not count.
            const auto& request = session.shownRequest();
            return !store.isLoadingDevelopAdjustments() && session.renderedImage().has_value() &&
                   !session.isPreviewRendering() && !view.canvas().isEasingImageChange() && request.has_value() &&
                   request->adjustments == store.developAdjustments() &&
                   request->isEditingCrop == store.isEditingDevelopCrop() && !store.isRenderingDevelopHistogram() &&
                   sidebar.zoomMap().thumbnailImage().has_value() && !filmstrip.isScrollRunPending() &&
                   !filmstrip.isScrollAnimating();
        },
        QStringLiteral("the develop canvas to show its render"));
}

// Develop over the sample raw photo, at fit and without a crop being edited.
DevelopModeView& developRaw(TourContext& t) {
    AppComposition& composition = t.composition();
    const QList<LibraryAsset> visible = composition.assetsStore()->visibleAssets();
    // The first visible asset whose name ends in .dng, in any case.
    const auto raw = std::find_if(visible.cbegin(), visible.cend(), [](const LibraryAsset& asset) {
        return asset.fileName.endsWith(QStringLiteral(".dng"), Qt::CaseInsensitive);
    });
    if (raw == visible.cend()) {
        fail(QStringLiteral("The sample library has no raw photo."));
    }
    composition.reviewStore()->selectAsset(raw->id, PreviewSelectionIntent::jump, visible);
    composition.appStore()->setAppMode(AppMode::develop);
    DevelopStore& store = *composition.developStore();
    store.cancelCropEditing();
    // A zoom ratio of 0 stands for fit.
    store.setDevelopZoomRatio(0);
    waitForCanvas(t);
    return shown<DevelopModeView>(t);
}

} // namespace

QImage developWhenRendered(TourContext& t) {
    // Unlike developRaw, this keeps whatever photo develop mode shows rather than picking the raw.
    t.mainWindowIn(AppMode::develop);
    waitForCanvas(t);
    return TourContext::grab(t.mainWindow());
}

namespace {

QImage atFit(TourContext& t) {
    developRaw(t);
    return TourContext::grab(t.mainWindow());
}

// The sample raw photo is smaller than the canvas, so 1:1 would look like fit. For this screen
// the file becomes a four times larger raw of the picture it renders, and is put back after.
QImage atOneToOne(TourContext& t) {
    DevelopModeView& view = developRaw(t);
    const LibraryAsset raw = *view.canvas().renderSession().asset();
    const QImage rendered = view.canvas().renderSession().renderedImage()->image;
    // Any earlier backup is removed first because QFile::copy does not overwrite an existing file.
    const QString backup = raw.filePath + QStringLiteral(".tour");
    QFile::remove(backup);
    // The rendered picture is enlarged four times, so that at 1:1 it overflows the canvas.
    if (!QFile::copy(raw.filePath, backup) ||
        !fixtures::writeDNG(raw.filePath,
                            rendered.scaled(rendered.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB888),
                            // A baseline that takes back the default lift: the raw renders as the
                            // picture it holds.
                            fixtures::DNGKind::bayerRGGB,
                            fixtures::DNGExposure{0, -DefaultLook::kDefaultBaselineExposure})) {
        fail(QStringLiteral("The raw file %1 cannot be enlarged.").arg(raw.filePath));
    }
    // Deletes the enlarged file and renames the backup back into place.
    const auto restore = [&] {
        QFile::remove(raw.filePath);
        QFile::rename(backup, raw.filePath);
    };
    QImage picture;
    // Any exception, including a failed wait, restores the file before passing on.
    try {
        // Another photo and back: the canvas renders the photo's file anew.
        AppComposition& composition = t.composition();
        const QList<LibraryAsset> visible = composition.assetsStore()->visibleAssets();
        const auto other = std::find_if(visible.cbegin(), visible.cend(),
                                        [&](const LibraryAsset& asset) { return asset.id != raw.id; });
        // With only one visible asset the detour is skipped, and reselecting the raw alone must
        // trigger the new render.
        if (other != visible.cend()) {
            composition.reviewStore()->selectAsset(other->id, PreviewSelectionIntent::jump, visible);
            waitForCanvas(t);
        }
        composition.reviewStore()->selectAsset(raw.id, PreviewSelectionIntent::jump, visible);
        waitForCanvas(t);
        composition.developStore()->setDevelopZoomRatio(1);
        DevelopStore& store = *composition.developStore();
        waitFor(
            [&] {
                // The zoom view's report of the zoomed region, which the zoom map draws.
                const std::optional<FullDefinitionViewport> viewport = store.developViewport(raw.id);
                // A visible-rect width below 0.99 shows the zoom view has reported a region
                // smaller than the whole photo.
                return view.canvas().zoomView().isPyramidReady() && viewport &&
                       viewport->normalizedVisibleRect.width() < 0.99;
            },
            QStringLiteral("the 1:1 image and its region on the zoom map"));
        picture = TourContext::grab(t.mainWindow());
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Back to fit, after the original file is back.
    t.composition().developStore()->setDevelopZoomRatio(0);
    return picture;
}

// Exposure +1 on the sample raw photo: the mid-tones twice as bright, the highlights rolled off
// below white rather than clipped.
QImage atExposurePlusOne(TourContext& t) {
    developRaw(t);
    DevelopStore& store = *t.composition().developStore();
    // The exposure before this screen, restored after the grab so later screens see the old look.
    const double before = store.developAdjustments().exposureEV;
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
    waitForCanvas(t);
    QImage picture = TourContext::grab(t.mainWindow());
    store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, before);
    waitForCanvas(t);
    return picture;
}

QImage inCropMode(TourContext& t) {
    DevelopModeView& view = developRaw(t);
    view.panel().geometry().cropButton().click();
    if (!t.composition().developStore()->isEditingDevelopCrop()) {
        fail(QStringLiteral("The crop button started no crop editing."));
    }
    waitForCanvas(t);
    QImage picture = TourContext::grab(t.mainWindow());
    // Leaves crop editing so that the next screen starts without a crop being edited.
    t.composition().developStore()->cancelCropEditing();
    return picture;
}

QStringList adjustmentScreenNames() {
    QStringList names;
    // Names develop-adjustments-1 to develop-adjustments-3.
    for (int i = 1; i <= kAdjustmentScreens; ++i) {
        names.append(QStringLiteral("develop-adjustments-%1").arg(i));
    }
    return names;
}

// Every card opened, the column scrolled from its top to its bottom in even steps.
QList<ScreenImage> adjustmentsScrolledThrough(TourContext& t) {
    DevelopModeView& view = developRaw(t);
    DevelopAdjustmentsPanelView& panel = view.panel();
    // Sections 1 to 4 are opened by clicking their title only when collapsed. A section without a
    // title button is left as it is.
    for (int index = 1; index <= 4; ++index) {
        DevelopAdjustmentSectionView& section = panel.section(index);
        if (!section.isExpanded() && section.titleButton() != nullptr) {
            section.titleButton()->click();
        }
    }
    QScrollArea* column = nullptr;
    // Walks up the ancestors to the nearest QScrollArea that holds the panel.
    for (QWidget* parent = panel.parentWidget(); parent != nullptr && column == nullptr;
         parent = parent->parentWidget()) {
        column = qobject_cast<QScrollArea*>(parent);
    }
    if (column == nullptr) {
        fail(QStringLiteral("The adjustments panel is not in a scrolling column."));
    }
    TourContext::settle();
    QScrollBar* bar = column->verticalScrollBar();
    QList<ScreenImage> images;
    const QStringList names = adjustmentScreenNames();
    for (int i = 0; i < names.size(); ++i) {
        // With three names the bar goes to 0, to half its maximum, then to its maximum. The max
        // with 1 keeps a single name from dividing by zero.
        bar->setValue(bar->maximum() * i / std::max<int>(names.size() - 1, 1));
        images.append({names[i], TourContext::grab(t.mainWindow())});
    }
    // Scrolls back to the top for the screens that follow.
    bar->setValue(0);
    return images;
}

} // namespace

void registerDevelopScreens(ScreenTour& tour) {
    tour.add(QStringLiteral("develop-fit"), atFit);
    tour.add(QStringLiteral("develop-one-to-one"), atOneToOne);
    tour.add(QStringLiteral("develop-exposure-plus-one"), atExposurePlusOne);
    tour.add(QStringLiteral("develop-crop"), inCropMode);
    // One function produces the whole series, and its names come from the same
    // adjustmentScreenNames that the function labels its images with.
    tour.addSeries(adjustmentScreenNames(), adjustmentsScrolledThrough);
}

} // namespace tavrin::tour
