// Case "grid": the Review grid over a generated window of cached thumbnails (--assets 200;
// --view 1600x1000; --grab FOLDER writes PNGs of the grid, the preview-mode toolbar and an empty
// library for a look).
//
// First paint of the grid with every visible thumbnail, cold (decoded on the worker) and warm
// (from the memory cache); the thumbnail-size slider from 140 to 260 in 60 steps (layout and
// paint per step); 200 Right-arrow steps, key press to repainted grid.
#include "BenchMetrics.h"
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
#include "review/ReviewView.h"
#include "viewer/CachedImageLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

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

const UiBenchCase registered("grid", "Review grid: first paint, thumbnail size drag, arrow steps", runGrid);

} // namespace
} // namespace tavrin::bench
