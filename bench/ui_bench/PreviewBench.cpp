// Cases of the Review preview mode over a generated window of cached previews and full-definition
// files (--view 1600x1000):
//
// "preview_selection": selecting an asset until its preview is painted, warm (the preview in the
//   memory cache) and cold (decoded from its cache file; the 30 ms load debounce included).
//   --steps 20.
// "preview_hold_right": the Right key held for --seconds 3 at --rate 30 steps per second over
//   assets with --full-megapixels 24 full-definition files: decodes started and finished, peak
//   memory, frames without an image right after a key, steps showing their own photo before the
//   next key, and whether any frame showed an image of another asset than the one selected. The
//   review store warms the preview cache around each selection as in the application, unless
//   --no-warm-up.
// "preview_steps" and "grid_steps": --steps 50 Right keys, --interval 12 ms apart (a burst) or 100
//   (paced), in the preview or in the grid, over assets with --full-megapixels 24 files, the warm-up
//   on as in the application: the lag from each key until the step shows the new asset's own image,
//   the settle time after the last key (its preview, its full-definition image, the worker idle),
//   and the CPU seconds the whole process spent from the first key until the worker went idle.
//   In the preview, 1:1 is then chosen: the time until the full-size pixels show centred.
//   With --import N the steps start while an import of N turned camera-like JPEGs of the same
//   size turns its full-definition files (its full-size phase), the figures then named
//   "..._during_import_...". Pin it to two cores (taskset) for the two-core figures.
#include "BenchMetrics.h"
#include "ImportLoad.h"
#include "UiBench.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "rendering/BackgroundWorker.h"
#include "review/AssetGridView.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridModeView.h"
#include "review/PreviewModeView.h"
#include "review/ReviewView.h"
#include "viewer/ReviewPreviewLoader.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/PreviewImageSource.h"
#include "widgets/KeyCommandCatcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace tavrin::bench {
namespace {

QSize parseSize(const QString& text, QSize fallback) {
    const QStringList parts = text.split('x');
    const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
    return size.isValid() && !size.isEmpty() ? size : fallback;
}

// The shared preview cache, counting decodes and remembering which asset each image it hands
// out belongs to, so that a frame showing another asset's image can be told.
class CountingSource final : public PreviewImageSource {
public:
    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) override {
        std::optional<DecodedImage> hit = inner().cachedImage(asset, kind);
        if (hit) {
            owners.insert(hit->image.cacheKey(), asset.id);
        }
        return hit;
    }
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset& asset, ImageKind kind,
                                                    Completion completion) override {
        return requestDecodedImageIfWanted(asset, kind, std::move(completion), {});
    }
    std::optional<DecodedImage> requestDecodedImageIfWanted(const LibraryAsset& asset, ImageKind kind,
                                                            Completion completion, StillWanted stillWanted) override {
        const bool full = kind == ImageKind::fullDefinition;
        const bool thumbnail = kind == ImageKind::thumbnail;
        if (!thumbnail) {
            (full ? fullStarted : previewStarted) += 1;
        }
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        std::optional<DecodedImage> hit = inner().requestDecodedImageIfWanted(
            asset, kind,
            [this, full, thumbnail, timer, id = asset.id, completion = std::move(completion)](WorkResult<DecodedImage> result) {
                if (!thumbnail) {
                    (full ? fullFinished : previewFinished) += 1;
                    if (!full && result.isSuccess()) {
                        previewDecodeMs.push_back(msSince(*timer));
                    }
                    if (!result.isSuccess()) {
                        ++dropped;
                    }
                }
                if (result.isSuccess()) {
                    owners.insert(result.value().image.cacheKey(), id);
                }
                if (completion) {
                    completion(std::move(result));
                }
            },
            std::move(stillWanted));
        return hit;
    }
    std::optional<DecodedImage> decodeImageNow(const LibraryAsset& asset, ImageKind kind) override {
        std::optional<DecodedImage> image = inner().decodeImageNow(asset, kind);
        if (image) {
            owners.insert(image->image.cacheKey(), asset.id);
            ++decodedNow;
        }
        return image;
    }
    std::optional<QSize> imageFilePixelSize(const LibraryAsset& asset, ImageKind kind) override {
        return inner().imageFilePixelSize(asset, kind);
    }

    static PreviewCacheImageSource& inner() { return PreviewCacheImageSource::shared(); }

    QHash<qint64, QUuid> owners;
    // Request to completion of each preview decode.
    std::vector<double> previewDecodeMs;
    int previewStarted = 0;
    int previewFinished = 0;
    int fullStarted = 0;
    int fullFinished = 0;
    // Requests that ended without an image (dropped unstarted, or failed).
    int dropped = 0;
    // Thumbnails the screen read from their files at once (not in memory).
    int decodedNow = 0;
};

// A window of assets whose cache files are links to a few generated files, so that every asset
// decodes a file of its own name without writing hundreds of large files.
QList<LibraryAsset> makeWindow(const QString& folder, int count, int fullMegapixels) {
    QStringList previews;
    QStringList thumbnails;
    for (int i = 0; i < 4; ++i) {
        const QImage picture = fixtures::makePhotoLikePattern(2048, i % 2 ? 1365 : 1536);
        const QString path = folder + QStringLiteral("/preview_%1.jpg").arg(i);
        fixtures::writeJPEG(path, picture, 0, 85);
        previews.append(path);
        const QString thumbnail = folder + QStringLiteral("/thumbnail_%1.jpg").arg(i);
        fixtures::writeJPEG(thumbnail, picture.scaledToWidth(256, Qt::SmoothTransformation), 0, 85);
        thumbnails.append(thumbnail);
    }
    QString fullFile;
    if (fullMegapixels > 0) {
        const int width = int(std::sqrt(fullMegapixels * 1e6 * 1.5));
        const int height = width * 2 / 3;
        std::printf("writing a %d × %d full-definition file…\n", width, height);
        std::fflush(stdout);
        fullFile = folder + QStringLiteral("/full.jpg");
        fixtures::writeJPEG(fullFile, fixtures::makePhotoLikePattern(width, height), 0, 90);
    }
    QList<LibraryAsset> assets;
    for (int i = 0; i < count; ++i) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.fileName = QStringLiteral("IMG_%1.CR3").arg(i + 1, 4, 10, QLatin1Char('0'));
        asset.filePath = QStringLiteral("/photos/") + asset.fileName;
        const QString previewPath = folder + QStringLiteral("/p_%1.jpg").arg(i);
        QFile::link(previews.at(i % previews.size()), previewPath);
        asset.previewPath = previewPath;
        const QString thumbnailPath = folder + QStringLiteral("/t_%1.jpg").arg(i);
        QFile::link(thumbnails.at(i % thumbnails.size()), thumbnailPath);
        asset.thumbnailPath = thumbnailPath;
        if (!fullFile.isEmpty()) {
            const QString path = fullDefinitionFilePath(asset);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::link(fullFile, path);
        }
        assets.append(asset);
    }
    return assets;
}

// With `warmUp` the review store warms the preview cache around each selection, as in the
// application; without it every image the screen needs is decoded on request.
LibraryServices servicesFor(bool warmUp) {
    LibraryServices services;
    services.previewCache = warmUp ? &PreviewCacheService::shared() : nullptr;
    return services;
}

struct Screen {
    AssetsStore assetsStore{LibraryServices{}};
    AIAnalysisStore aiStore{nullptr, nullptr, {}};
    ReviewPreviewStore previewStore;
    ReviewStore reviewStore;
    ReviewActions actions{LibraryServices{}, &reviewStore, &assetsStore, &aiStore, &previewStore, nullptr, {}};
    CountingSource source;
    std::unique_ptr<PreviewModeView> view;

    Screen(const QList<LibraryAsset>& window, const QSize& size, bool warmUp)
        : reviewStore(servicesFor(warmUp), &assetsStore, &aiStore, &previewStore) {
        assetsStore.setVisibleAssets(window);
        reviewStore.selectAsset(window.first().id, PreviewSelectionIntent::jump, window);
        view = std::make_unique<PreviewModeView>(assetsStore, aiStore, previewStore, reviewStore, actions, source);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
    }
    ReviewPreviewViewContent& content() const { return view->previewView()->content(); }
    // The shown image belongs to the shown asset (or nothing shows).
    // Nothing scheduled or on its way for the screen (the filmstrip's thumbnails included).
    bool isIdle() const {
        return !content().loader().isLoadScheduled() && !content().loader().isLoading(ImageKind::preview) &&
               !content().loader().isLoading(ImageKind::fullDefinition) && source.previewStarted == source.previewFinished &&
               source.fullStarted == source.fullFinished;
    }
    bool showsItsOwnImage() const { return !content().displayedImage().isNull() && showsOnlyItsOwnImage(); }
    bool showsOnlyItsOwnImage() const {
        const QImage shown = content().displayedImage();
        if (shown.isNull()) {
            return true;
        }
        const auto owner = source.owners.constFind(shown.cacheKey());
        return owner != source.owners.constEnd() && *owner == content().asset().id;
    }
};

void runSelection(const QStringList& arguments) {
    const QSize viewSize = parseSize(optionValue(arguments, QStringLiteral("--view")), QSize(1600, 1000));
    const int steps = std::max(2, optionValue(arguments, QStringLiteral("--steps"), QStringLiteral("20")).toInt());
    QTemporaryDir folder;
    const QList<LibraryAsset> window = makeWindow(folder.path(), steps * 2 + 1, 0);
    Screen screen(window, viewSize, false);
    PreviewCacheService& cache = PreviewCacheService::shared();

    std::vector<double> warm;
    std::vector<double> warmCpu;
    std::vector<double> cold;
    std::vector<double> coldDecode;
    for (int i = 1; i <= steps * 2; ++i) {
        const LibraryAsset& asset = window.at(i);
        const bool isWarm = i % 2 == 0;
        if (isWarm) {
            bool loaded = false;
            screen.source.requestDecodedImage(asset, ImageKind::preview, [&](WorkResult<DecodedImage>) { loaded = true; });
            spinUntil([&] { return loaded; });
        } else {
            cache.evictCachedImages(asset);
        }
        spinUntil([&] { return screen.isIdle(); }, 5000);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMilliseconds();
        screen.reviewStore.selectAsset(asset.id, PreviewSelectionIntent::jump, window);
        spinUntil([&] { return !screen.content().displayedImage().isNull(); });
        paint(screen.view.get());
        (isWarm ? warm : cold).push_back(msSince(timer));
        if (isWarm) {
            warmCpu.push_back(threadCpuMilliseconds() - cpu);
        } else if (!screen.source.previewDecodeMs.empty()) {
            coldDecode.push_back(screen.source.previewDecodeMs.back());
        }
    }
    metric("preview_selection_warm_p50", percentile(warm, 50), "ms", 2);
    metric("preview_selection_warm_max", percentile(warm, 100), "ms", 2);
    metric("preview_selection_warm_cpu_p50", percentile(warmCpu, 50), "ms", 2);
    metric("preview_selection_cold_p50", percentile(cold, 50), "ms", 1);
    metric("preview_selection_cold_max", percentile(cold, 100), "ms", 1);
    metric("preview_selection_cold_decode_p50", percentile(coldDecode, 50), "ms", 1);
    metric("preview_selection_cold_debounce", double(ReviewPreviewLoader::debounceDelay.count()), "ms", 0);
}

void runHoldRight(const QStringList& arguments) {
    const QSize viewSize = parseSize(optionValue(arguments, QStringLiteral("--view")), QSize(1600, 1000));
    const double seconds = std::max(0.5, optionValue(arguments, QStringLiteral("--seconds"), QStringLiteral("3")).toDouble());
    const double rate = std::max(1.0, optionValue(arguments, QStringLiteral("--rate"), QStringLiteral("30")).toDouble());
    const int megapixels = std::max(1, optionValue(arguments, QStringLiteral("--full-megapixels"), QStringLiteral("24")).toInt());
    const int steps = int(seconds * rate);
    const bool warmUp = !arguments.contains(QStringLiteral("--no-warm-up"));
    QTemporaryDir folder;
    const QList<LibraryAsset> window = makeWindow(folder.path(), steps + 2, megapixels);
    const double residentBefore = residentMegabytes();
    Screen screen(window, viewSize, warmUp);
    // The first asset settles: its preview and full-definition image on screen.
    spinUntil([&] { return screen.content().zoomView() != nullptr && screen.content().loader().fullDefinitionImage(); });

    KeyCommandCatcher& keys = screen.view->keyCatcher();
    const double interval = 1000.0 / rate;
    int staleFrames = 0;
    int blankFrames = 0;
    int imageBeforeNextKey = 0;
    std::vector<double> stepCosts;
    std::vector<double> stepCpu;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer step;
        step.start();
        const double stepCpuStart = threadCpuMilliseconds();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&keys, &press);
        paint(screen.view.get());
        stepCosts.push_back(msSince(step));
        stepCpu.push_back(threadCpuMilliseconds() - stepCpuStart);
        staleFrames += screen.showsOnlyItsOwnImage() ? 0 : 1;
        blankFrames += screen.content().displayedImage().isNull() ? 1 : 0;
        // Events run until the next key repeat is due.
        while (clock.nsecsElapsed() / 1e6 < (i + 1) * interval) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            staleFrames += screen.showsOnlyItsOwnImage() ? 0 : 1;
        }
        imageBeforeNextKey += screen.showsItsOwnImage() && screen.content().asset().id == screen.reviewStore.selectedAssetID()
                                  ? 1
                                  : 0;
    }
    const double holdMs = msSince(clock);
    const double peakDuring = peakResidentMegabytes();
    // After the key is let go, the last asset's images arrive.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return screen.content().loader().fullDefinitionImage().has_value(); });
    const double settleMs = msSince(settle);
    paint(screen.view.get());

    metric("hold_right_steps", double(steps), "steps", 0);
    metric("hold_right_duration", holdMs, "ms", 0);
    metric("hold_right_step_p95", percentile(stepCosts, 95), "ms", 2);
    metric("hold_right_step_max", percentile(stepCosts, 100), "ms", 2);
    metric("hold_right_step_cpu_p95", percentile(stepCpu, 95), "ms", 2);
    metric("hold_right_preview_decodes_started", double(screen.source.previewStarted), "decodes", 0);
    metric("hold_right_preview_decodes_finished", double(screen.source.previewFinished), "decodes", 0);
    metric("hold_right_full_definition_decodes_started", double(screen.source.fullStarted), "decodes", 0);
    metric("hold_right_full_definition_decodes_finished", double(screen.source.fullFinished), "decodes", 0);
    // Right after a key (and its paint) the new asset shows what memory holds or its thumbnail
    // read at once; just before the next key whatever arrived in the meantime, counted only
    // when it is the selected photo's own.
    metric("hold_right_frames_without_image_after_key", double(blankFrames), "frames", 0);
    metric("hold_right_steps_with_image_before_next_key", double(imageBeforeNextKey), "steps", 0);
    metric("hold_right_stale_frames", double(staleFrames), "frames", 0);
    metric("hold_right_thumbnails_read_at_once", double(screen.source.decodedNow), "decodes", 0);
    metric("hold_right_settle_after_release", settleMs, "ms", 0);
    metric("hold_right_resident_growth", residentMegabytes() - residentBefore, "MB", 1);
    metric("hold_right_peak_resident_memory_while_held", peakDuring, "MB", 1);
    metric("hold_right_peak_resident_memory", peakResidentMegabytes(), "MB", 1);
}

// CPU seconds of the whole process (every thread) so far.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` without spinning, so the process's CPU time counts work only.
void idleFor(double ms) {
    if (ms <= 0) {
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::max(1, int(ms)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, waking on the preview's image changes (and every 50 ms
// for anything else) rather than polling, or until `limitMs` pass.
void waitForImages(ReviewPreviewLoader& loader, const std::function<bool()>& done, double limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.nsecsElapsed() / 1e6 < limitMs) {
        QEventLoop loop;
        QObject::connect(&loader, &ReviewPreviewLoader::imagesChanged, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(std::max(1, int(std::min(50.0, limitMs - timer.nsecsElapsed() / 1e6))), Qt::PreciseTimer,
                           &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The shared worker has run dry, twice in a row 20 ms apart.
bool workerIdle() {
    QThreadPool& pool = BackgroundWorker::shared().queue();
    idleFor(20);
    if (pool.activeThreadCount() != 0) {
        return false;
    }
    idleFor(20);
    return pool.activeThreadCount() == 0;
}

void waitForWorkerIdle() {
    QElapsedTimer timer;
    timer.start();
    while (!workerIdle() && timer.elapsed() < 60000) {
    }
}

void runSteps(const QStringList& arguments, bool inGrid) {
    const QSize viewSize = parseSize(optionValue(arguments, QStringLiteral("--view")), QSize(1600, 1000));
    const int steps = std::max(1, optionValue(arguments, QStringLiteral("--steps"), QStringLiteral("50")).toInt());
    const double interval = std::max(1.0, optionValue(arguments, QStringLiteral("--interval"), QStringLiteral("100")).toDouble());
    const int megapixels = std::max(1, optionValue(arguments, QStringLiteral("--full-megapixels"), QStringLiteral("24")).toInt());
    const int importCount = std::max(0, optionValue(arguments, QStringLiteral("--import"), QStringLiteral("0")).toInt());
    const std::string prefix = std::string(inGrid ? "grid" : "preview") + "_steps_" + std::to_string(int(interval)) +
                               "ms_" + (importCount > 0 ? "during_import_" : "");
    QTemporaryDir folder;
    const QList<LibraryAsset> window = makeWindow(folder.path(), steps + 30, megapixels);
    Screen screen(window, viewSize, true);
    if (!inGrid) {
        screen.reviewStore.setReviewMode(ReviewMode::preview, window);
    }
    std::unique_ptr<ReviewView> review;
    if (inGrid) {
        screen.view.reset();
        review = std::make_unique<ReviewView>(screen.assetsStore, screen.aiStore, screen.previewStore, screen.reviewStore,
                                              screen.actions, screen.source);
        review->resize(viewSize);
        review->show();
    }
    // Settled before the first key: the first asset's images, the warm-up around it, the thumbnails.
    if (!inGrid) {
        spinUntil([&] { return screen.content().loader().fullDefinitionImage().has_value(); });
    }
    waitForWorkerIdle();
    std::unique_ptr<ImportLoad> import;
    if (importCount > 0) {
        import = std::make_unique<ImportLoad>(importCount, megapixels);
        if (!import->waitForFullSizePhase(600000)) {
            std::printf("the import ended before its full-size phase could be joined\n");
        }
        bench::resetPeakResidentMemory();
    }

    QWidget* keys = inGrid ? static_cast<QWidget*>(review->grid()->keyCatcher()) : &screen.view->keyCatcher();
    const auto selectedOwnImage = [&] {
        return !screen.content().displayedImage().isNull() && screen.showsOnlyItsOwnImage() &&
               screen.content().asset().id == screen.reviewStore.selectedAssetID();
    };
    std::vector<double> lags;
    int withinFrame = 0;
    const double cpuStart = processCpuSeconds();
    const double mainCpuStart = threadCpuMilliseconds();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceKey;
    for (int i = 0; i < steps; ++i) {
        idleFor(i * interval - clock.nsecsElapsed() / 1e6);
        sinceKey.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(keys, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(keys, &release);
        if (inGrid) {
            paint(review->grid()->gridView()->viewport());
            lags.push_back(msSince(sinceKey));
            continue;
        }
        paint(screen.view.get());
        if (selectedOwnImage()) {
            ++withinFrame;
            lags.push_back(msSince(sinceKey));
            continue;
        }
        // Until the step shows its own image, or the next key is due (the lag is then at least that).
        const double due = i + 1 == steps ? 30000.0 : (i + 1) * interval - clock.nsecsElapsed() / 1e6;
        waitForImages(screen.content().loader(), selectedOwnImage, due);
        lags.push_back(msSince(sinceKey));
    }
    const double cpuDuringSteps = processCpuSeconds() - cpuStart;
    double settlePreview = 0;
    double settleFull = 0;
    if (!inGrid) {
        waitForImages(screen.content().loader(), [&] {
            return selectedOwnImage() && screen.content().loader().previewImage().has_value() &&
                   !screen.content().loader().previewIsStandIn();
        }, 30000);
        settlePreview = msSince(sinceKey);
        waitForImages(screen.content().loader(),
                      [&] { return screen.content().loader().fullDefinitionImage().has_value(); }, 30000);
        settleFull = msSince(sinceKey);
        paint(screen.view.get());
    }
    const double cpuUntilSettled = processCpuSeconds() - cpuStart;
    // 1:1 on the photo the steps ended on: until its full-size pixels show, centred.
    double oneToOne = 0;
    bool oneToOneCentred = false;
    if (!inGrid) {
        QElapsedTimer zoom;
        zoom.start();
        screen.previewStore.setChannelZoomRatio(1);
        ReviewPreviewViewContent& content = screen.content();
        const auto landed = [&] {
            FullDefinitionZoomView* view = content.zoomView();
            return view != nullptr && view->isVisible() && !content.isZoomEasing() &&
                   view->inputs().displayScale == 1.0 && view->inputs().assetID == content.asset().id;
        };
        spinUntil(landed, 30000, 5);
        oneToOne = msSince(zoom);
        if (landed()) {
            FullDefinitionZoomView& view = *content.zoomView();
            const QRectF shown = view.visibleRect();
            const QSizeF document = view.inputs().imageSize * view.inputs().displayScale;
            oneToOneCentred = std::abs(shown.center().x() - document.width() / 2) <= 1.0 &&
                              std::abs(shown.center().y() - document.height() / 2) <= 1.0;
        }
        screen.previewStore.setChannelZoomRatio(0);
    }
    const bool importRanThrough = import && import->isRunning();
    const double peakDuring = peakResidentMegabytes();
    waitForWorkerIdle();
    const double settleIdle = msSince(sinceKey);
    const double cpu = processCpuSeconds() - cpuStart;
    const double mainCpu = (threadCpuMilliseconds() - mainCpuStart) / 1000.0;

    metric(prefix + "lag_p95", percentile(lags, 95), "ms", 1);
    metric(prefix + "lag_last", lags.empty() ? 0.0 : lags.back(), "ms", 1);
    if (!inGrid) {
        metric(prefix + "steps_with_own_image_within_frame", double(withinFrame), "steps", 0);
        metric(prefix + "settle_preview", settlePreview, "ms", 0);
        metric(prefix + "settle_full_definition", settleFull, "ms", 0);
        metric(prefix + "preview_decodes_started", double(screen.source.previewStarted), "decodes", 0);
        metric(prefix + "full_definition_decodes_started", double(screen.source.fullStarted), "decodes", 0);
        metric(prefix + "decodes_dropped_unstarted", double(screen.source.dropped), "decodes", 0);
    }
    metric(prefix + "settle_worker_idle", settleIdle, "ms", 0);
    metric(prefix + "cpu_during_steps", cpuDuringSteps, "s", 2);
    metric(prefix + "cpu_until_settled", cpuUntilSettled, "s", 2);
    metric(prefix + "cpu", cpu, "s", 2);
    metric(prefix + "cpu_main_thread", mainCpu, "s", 2);
    const ReviewStore::WarmupCounts warmups = screen.reviewStore.warmupCounts();
    metric(prefix + "warmups_started", double(warmups.started), "runs", 0);
    if (!inGrid) {
        metric(prefix + "one_to_one", oneToOne, "ms", 0);
        metric(prefix + "one_to_one_centred", oneToOneCentred ? 1.0 : 0.0, "yes", 0);
    }
    if (import) {
        // 1 when the import's full-size phase still ran after the last step: every step shared
        // the processor with it.
        metric(prefix + "import_running_through_steps", importRanThrough ? 1.0 : 0.0, "yes", 0);
        metric(prefix + "peak_resident_memory", peakDuring, "MB", 0);
        import.reset();
    }
}

const UiBenchCase previewStepsCase("preview_steps",
                                   "preview mode: --steps 50 Right keys --interval 100 ms apart over 24 MP files, then "
                                   "1:1 (--import N: while an import turns N full-definition files)",
                                   [](const QStringList& arguments) { runSteps(arguments, false); });
const UiBenchCase gridStepsCase("grid_steps",
                                "grid: --steps 50 Right keys --interval 100 ms apart over 24 MP files (--import N: while "
                                "an import turns N full-definition files)",
                                [](const QStringList& arguments) { runSteps(arguments, true); });

const UiBenchCase selectionCase("preview_selection",
                                "preview mode: selection to painted preview, warm and cold (--steps 20)", runSelection);
const UiBenchCase holdRightCase("preview_hold_right",
                                "preview mode: Right held 3 s at 30 steps/s (--seconds, --rate, --full-megapixels, --no-warm-up)",
                                runHoldRight);

} // namespace
} // namespace tavrin::bench
