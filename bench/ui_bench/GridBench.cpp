// Case "grid": the Review grid over a generated window of cached thumbnails (--assets 200;
// --view 1600x1000; --grab FOLDER writes PNGs of the grid, the preview-mode toolbar and an empty
// library for a look).
//
// First paint of the grid with every visible thumbnail, cold (decoded on the worker) and warm
// (from the memory cache); the thumbnail-size slider from 140 to 260 in 60 steps (layout and
// paint per step); 200 Right-arrow steps, key press to repainted grid.
//
// Case "grid_import": the Review grid while a folder is imported into it, with the program's
// stores, import and caches over a fresh catalog (--photos 200 camera-like JPEGs of --megapixels
// 24, --turned 80 percent turned; --view 818x840, the review pane of the smallest main window).
// From the import's start: the first thumbnail on screen, every photo in the grid (the window
// holds them all, with or without pictures), the grid on screen settled (its last change: which
// photos the cards in view hold, or whether they show their thumbnails), every thumbnail and
// preview written, and the end of the import (every full-definition file); and the process's CPU
// time up to the two middle ones, which a busy machine disturbs less; and the peak memory from the
// import's start to its end, and again after the burst below.
// Then, once the import has ended, the burst a photographer's culling starts with: the preview
// of the first photo, --burst-keys 50 Right keys --burst-interval 12 ms apart, delivered from
// another thread into the event queue as the window system delivers them (however busy the main
// thread is), and from the last key: the last photo's own preview on screen (no thumbnail in
// its place) and its full-definition image.
#include "BenchMetrics.h"
#include "ImportLoad.h"
#include "ImportingReview.h"
#include "UiBench.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridModeView.h"
#include "review/PreviewModeView.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "review/ReviewView.h"
#include "viewer/ReviewPreviewLoader.h"
#include "widgets/KeyCommandCatcher.h"
#include "viewer/CachedImageLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace tavrin::bench {
namespace {

QList<LibraryAsset> makeWindow(const QString& folder, int count) {
    // A few distinct pictures, written once each per asset so every card decodes its own file.
    QList<QImage> pictures;
    for (int i = 0; i < 6; ++i) {
        QImage picture = fixtures::makePhotoLikePattern(256, i % 2 ? 170 : 192);
        picture = picture.transformed(QTransform().rotate(i * 180.0 / 6 > 90 ? 180 : 0));
        pictures.append(picture);
    }
    QList<LibraryAsset> assets;
    for (int i = 0; i < count; ++i) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.fileName = QStringLiteral("IMG_%1.CR3").arg(i + 1, 4, 10, QLatin1Char('0'));
        asset.filePath = QStringLiteral("/photos/") + asset.fileName;
        asset.fileSize = 18'000'000 + i * 37'123;
        asset.rating = i % 6;
        asset.isPicked = i % 7 == 0;
        asset.isRejected = i % 11 == 0;
        if (i % 5 == 0) {
            asset.aiAnalysisTags = {AIAnalysisTag{QStringLiteral("landscape"), 0.8}};
            asset.aiAnalysisState = AIAnalysisState::analyzed;
        }
        const QString path = folder + QStringLiteral("/thumb_%1.jpg").arg(i);
        fixtures::writeJPEG(path, pictures.at(i % pictures.size()), 0, 85);
        asset.thumbnailPath = path;
        assets.append(asset);
    }
    return assets;
}

struct Window {
    AssetsStore assetsStore{LibraryServices{}};
    AIAnalysisStore aiStore{nullptr, nullptr, {}};
    ReviewPreviewStore previewStore;
    ReviewStore reviewStore{LibraryServices{}, &assetsStore, &aiStore, &previewStore};
    ReviewActions actions{LibraryServices{}, &reviewStore, &assetsStore, &aiStore, &previewStore, nullptr, {}};
};

// Whether every card in view shows its thumbnail.
bool allVisibleLoaded(GridModeView& grid) {
    AssetGridView& view = *grid.gridView();
    const auto [first, last] = view.gridLayout().itemsIntersecting(view.visibleContentRect());
    for (int row = first; row <= last; ++row) {
        const LibraryAsset& asset = view.gridModel().assetAt(row);
        if (!view.thumbnails().thumbnail(asset)) {
            if (!view.thumbnails().isLoading(asset.id, ImageKind::thumbnail)) {
                return true; // a failed decode: the placeholder is final
            }
            return false;
        }
    }
    return true;
}

double firstPaint(Window& window, const QSize& size, std::unique_ptr<ReviewView>& view, double* cpuMs = nullptr) {
    view.reset();
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMilliseconds();
    view = std::make_unique<ReviewView>(window.assetsStore, window.aiStore, window.previewStore, window.reviewStore,
                                        window.actions, PreviewCacheImageSource::shared());
    view->resize(size);
    view->show();
    GridModeView& grid = *view->grid();
    QCoreApplication::processEvents(); // laid out and on screen
    paint(grid.gridView()->viewport());
    spinUntil([&] { return allVisibleLoaded(grid); });
    paint(grid.gridView()->viewport());
    if (cpuMs) {
        *cpuMs = threadCpuMilliseconds() - cpu;
    }
    return msSince(timer);
}

void sendKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void runGrid(const QStringList& arguments) {
    const int count = std::max(1, optionValue(arguments, QStringLiteral("--assets"), QStringLiteral("200")).toInt());
    const QStringList viewText = optionValue(arguments, QStringLiteral("--view"), QStringLiteral("1600x1000")).split('x');
    const QSize viewSize(viewText.value(0).toInt(), viewText.value(1).toInt());
    const QString grabFolder = optionValue(arguments, QStringLiteral("--grab"));

    QTemporaryDir folder;
    const QList<LibraryAsset> assets = makeWindow(folder.path(), count);
    PreviewCacheService& cache = PreviewCacheService::shared();
    for (const LibraryAsset& asset : assets) {
        cache.evictCachedImages(asset);
    }
    Window window;
    window.assetsStore.setVisibleAssets(assets);
    std::unique_ptr<ReviewView> view;

    const double cold = firstPaint(window, viewSize, view);
    const double warm = firstPaint(window, viewSize, view);
    std::vector<double> warmRuns{warm};
    std::vector<double> warmCpu;
    for (int i = 0; i < 4; ++i) {
        double cpu = 0;
        warmRuns.push_back(firstPaint(window, viewSize, view, &cpu));
        warmCpu.push_back(cpu);
    }
    GridModeView& grid = *view->grid();
    QWidget* viewport = grid.gridView()->viewport();

    // The slider's drag: one store write per step, then the layout and paint it causes.
    std::vector<double> sliderSteps;
    std::vector<double> sliderCpu;
    for (int step = 1; step <= 60; ++step) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMilliseconds();
        window.previewStore.setThumbnailSize(140 + 2 * step);
        paint(viewport);
        sliderSteps.push_back(msSince(timer));
        sliderCpu.push_back(threadCpuMilliseconds() - cpu);
    }
    window.previewStore.setThumbnailSize(180);
    paint(viewport);

    // Right arrow, 200 times: the key, the store's selection, the scroll run and the repaint.
    window.reviewStore.selectAsset(assets.first().id, PreviewSelectionIntent::jump, assets);
    QCoreApplication::processEvents();
    std::vector<double> keySteps;
    std::vector<double> keyCpu;
    for (int step = 0; step < 200; ++step) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMilliseconds();
        sendKey(grid.keyCatcher(), Qt::Key_Right);
        spinUntil([&] { return !grid.isScrollPending(); });
        paint(viewport);
        keySteps.push_back(msSince(timer));
        keyCpu.push_back(threadCpuMilliseconds() - cpu);
        spinUntil([&] { return allVisibleLoaded(grid); }); // cold rows scrolled in, outside the timing
    }

    std::printf("%d assets, %d × %d, %d columns\n", count, viewSize.width(), viewSize.height(), grid.columnCount());
    metric("grid_first_paint_cold", cold, "ms");
    metric("grid_first_paint_warm", percentile(warmRuns, 50), "ms");
    metric("grid_first_paint_warm_max", percentile(warmRuns, 100), "ms");
    metric("grid_first_paint_warm_cpu", percentile(warmCpu, 50), "ms");
    metric("grid_thumbnail_size_step_p95", percentile(sliderSteps, 95), "ms");
    metric("grid_thumbnail_size_step_max", percentile(sliderSteps, 100), "ms");
    metric("grid_thumbnail_size_step_cpu_p95", percentile(sliderCpu, 95), "ms");
    metric("grid_arrow_step_p95", percentile(keySteps, 95), "ms");
    metric("grid_arrow_step_max", percentile(keySteps, 100), "ms");
    metric("grid_arrow_step_cpu_p95", percentile(keyCpu, 95), "ms");

    // For a look (the mode switch replaces the grid: `grid` is gone after it).
    if (!grabFolder.isEmpty()) {
        QDir().mkpath(grabFolder);
        window.reviewStore.selectAsset(assets.at(3).id, PreviewSelectionIntent::jump, assets);
        window.reviewStore.toggleSelection(assets.at(5).id, assets, PreviewSelectionIntent::jump);
        grid.gridView()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        view->grab().save(grabFolder + QStringLiteral("/review-grid.png"));
        window.reviewStore.setReviewMode(ReviewMode::preview, assets);
        QCoreApplication::processEvents();
        view->grab().save(grabFolder + QStringLiteral("/review-preview-toolbar.png"));
        window.reviewStore.setReviewMode(ReviewMode::grid, assets);
        window.assetsStore.setVisibleAssets({});
        QCoreApplication::processEvents();
        view->grab().save(grabFolder + QStringLiteral("/review-empty.png"));
    }

}

// What the grid shows in view: each card's photo, and whether its thumbnail is drawn.
QList<std::pair<QUuid, bool>> cardsInView(GridModeView& grid) {
    QList<std::pair<QUuid, bool>> cards;
    AssetGridView& view = *grid.gridView();
    const auto [first, last] = view.gridLayout().itemsIntersecting(view.visibleContentRect());
    for (int row = std::max(first, 0); row <= last && row < view.gridModel().rowCount(); ++row) {
        const LibraryAsset& asset = view.gridModel().assetAt(row);
        cards.append({asset.id, view.thumbnails().thumbnail(asset).has_value()});
    }
    return cards;
}

void runGridImport(const QStringList& arguments) {
    const QStringList viewText = optionValue(arguments, QStringLiteral("--view"), QStringLiteral("818x840")).split('x');
    const QSize viewSize(viewText.value(0).toInt(), viewText.value(1).toInt());
    const ImportedPhotos photos(arguments, 200);
    const int count = photos.count;
    ImportingReview program(viewSize);
    AssetsStore& assets = program.assets;
    ReviewView& view = program.view;

    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = processCpuMilliseconds() / 1000;
    double cpuAtSettled = 0;
    double cpuAtAllPreviews = NAN;
    // The peak from here on: writing the photos above took memory the program never would.
    resetPeakResidentMemory();
    const QFuture<void> imported = program.imports.importFolder(photos.folder.path());
    double firstThumbnail = NAN;
    double everyPhoto = NAN;
    double settled = 0;
    double allPreviews = NAN;
    double ended = NAN;
    int changes = 0;
    QList<std::pair<QUuid, bool>> shown;
    const auto look = [&] {
        const double now = msSince(timer) / 1000;
        GridModeView* grid = view.grid();
        const QList<std::pair<QUuid, bool>> cards = grid != nullptr ? cardsInView(*grid) : shown;
        if (cards != shown) {
            shown = cards;
            settled = now;
            cpuAtSettled = processCpuMilliseconds() / 1000 - cpuAtStart;
            ++changes;
        }
        if (std::isnan(firstThumbnail) && std::any_of(cards.cbegin(), cards.cend(), [](const auto& card) { return card.second; })) {
            firstThumbnail = now;
        }
        const QList<LibraryAsset>& window = assets.visibleAssets();
        if (std::isnan(everyPhoto) && window.size() == std::min(count, AssetsStore::visibleAssetWindowSize)) {
            everyPhoto = now;
        }
        if (std::isnan(allPreviews) && window.size() == std::min(count, AssetsStore::visibleAssetWindowSize) &&
            std::all_of(window.cbegin(), window.cend(), [](const LibraryAsset& asset) {
                return asset.thumbnailPath && asset.previewPath;
            })) {
            allPreviews = now;
            cpuAtAllPreviews = processCpuMilliseconds() / 1000 - cpuAtStart;
        }
        if (std::isnan(ended) && imported.isFinished()) {
            ended = now;
        }
        return !std::isnan(ended) && !std::isnan(allPreviews) && grid != nullptr &&
               std::all_of(cards.cbegin(), cards.cend(), [](const auto& card) { return card.second; });
    };
    // Looked at every 20 ms.
    const auto watch = [](int limitMs, const std::function<bool()>& done) { watchUntil(done, limitMs, 20); };
    watch(20 * 60 * 1000, look);
    // Whatever still changes after the import's end counts too.
    watch(1000, [&] { look(); return false; });
    GridModeView* grid = view.grid();
    std::printf("%d photos, %d cards in view (%d columns), %d changes of the cards in view\n", count,
                grid != nullptr ? int(cardsInView(*grid).size()) : 0, grid != nullptr ? grid->columnCount() : 0, changes);
    metric("grid_import_first_thumbnail_on_screen", firstThumbnail, "s");
    metric("grid_import_every_photo_in_the_grid", everyPhoto, "s");
    metric("grid_import_grid_on_screen_settled", settled, "s");
    metric("grid_import_grid_on_screen_settled_cpu", cpuAtSettled, "s");
    metric("grid_import_all_thumbnails_and_previews", allPreviews, "s");
    metric("grid_import_all_thumbnails_and_previews_cpu", cpuAtAllPreviews, "s");
    metric("grid_import_end", ended, "s");
    metric("grid_import_peak_memory", peakResidentMegabytes(), "MB", 0);

    const int burstKeys = std::max(0, optionValue(arguments, QStringLiteral("--burst-keys"), QStringLiteral("50")).toInt());
    const int burstInterval =
        std::max(1, optionValue(arguments, QStringLiteral("--burst-interval"), QStringLiteral("12")).toInt());
    const QList<LibraryAsset> window = assets.visibleAssets();
    if (burstKeys == 0 || window.size() <= burstKeys) {
        return;
    }
    PreviewModeView* preview = program.openPreview(window.first().id);
    if (preview == nullptr) {
        std::printf("no preview to step through\n");
        return;
    }
    ReviewPreviewLoader& loader = preview->previewView()->content().loader();
    const auto showsOwnPreview = [&](const QUuid& id) { return program.showsPhoto(id, true); };
    // Settled on the first photo: its images, the warm-up around it.
    watch(30000, [&] { return showsOwnPreview(window.first().id) && loader.fullDefinitionImage().has_value(); });
    watch(2000, [] { return false; });
    const QUuid last = window.at(burstKeys).id;
    std::atomic<qint64> lastKeyAt{0};
    std::atomic<bool> typed{false};
    QElapsedTimer burstClock;
    burstClock.start();
    QWidget* keys = &preview->keyCatcher();
    std::thread typist([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < burstKeys; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i * burstInterval));
            QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
            lastKeyAt = burstClock.nsecsElapsed();
        }
        typed = true;
    });
    double ownPreview = NAN;
    double fullDefinition = NAN;
    const auto sinceLastKey = [&] { return double(burstClock.nsecsElapsed() - lastKeyAt.load()) / 1e6; };
    // Looked at every millisecond once the last key is in the queue, and painted then, as the
    // screen would be.
    const auto burstDone = [&] {
        if (!typed.load()) {
            return false;
        }
        if (std::isnan(ownPreview) && showsOwnPreview(last)) {
            paint(preview);
            ownPreview = sinceLastKey();
        }
        if (std::isnan(fullDefinition) && showsOwnPreview(last) && loader.fullDefinitionImage().has_value()) {
            paint(preview);
            fullDefinition = sinceLastKey();
        }
        return (!std::isnan(ownPreview) && !std::isnan(fullDefinition)) || sinceLastKey() > 30000;
    };
    watchUntil(burstDone, 60000, 1);
    typist.join();
    std::printf("burst: %d Right keys %d ms apart from the first photo\n", burstKeys, burstInterval);
    metric("grid_import_burst_last_own_preview", ownPreview, "ms", 0);
    metric("grid_import_burst_last_full_definition", fullDefinition, "ms", 0);
    metric("grid_import_peak_memory_after_burst", peakResidentMegabytes(), "MB", 0);
}

// Writes the photos the import cases use, each marked (photoMarkColour), to --out FOLDER, for
// timing the installed program on the same photos from outside.
void runPhotoSet(const QStringList& arguments) {
    const QString folder = optionValue(arguments, QStringLiteral("--out"));
    if (folder.isEmpty()) {
        std::printf("photo_set needs --out FOLDER\n");
        return;
    }
    QDir().mkpath(folder);
    writeCameraLikeJPEGs(folder, std::max(1, optionValue(arguments, QStringLiteral("--photos"), QStringLiteral("200")).toInt()),
                         std::max(1, optionValue(arguments, QStringLiteral("--megapixels"), QStringLiteral("24")).toInt()),
                         optionValue(arguments, QStringLiteral("--turned"), QStringLiteral("80")).toInt(), true);
}

const UiBenchCase registered("grid", "Review grid: first paint, thumbnail size drag, arrow steps", runGrid);
const UiBenchCase registeredImport("grid_import", "Review grid during an import: when the cards in view settle",
                                   runGridImport);
const UiBenchCase registeredPhotos("photo_set", "Writes the marked camera-like photos of the import cases (--out FOLDER)",
                                   runPhotoSet);

} // namespace
} // namespace tavrin::bench
