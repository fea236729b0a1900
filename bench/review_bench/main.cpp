// review_bench [--assets N] [--skip-check] [--data FOLDER] [--moves N] [--move-interval-us U] [--skip-moves]
//
// The start-up cache check over a catalog of N assets (default 100,000) whose preview, thumbnail
// and full-definition files are all present: its time and its peak memory above the memory of the
// open catalog with its page cache filled, beside the time the catalog alone takes to read every
// asset and the time of a check on a fresh catalog connection. Works in a temporary data home, or
// in FOLDER, where a catalog built by an earlier run is used again.
//
// Then N (default 10,000) arrow-key moves through a 200-asset window whose preview and
// full-definition files are real JPEGs, with the real preview cache warming up around each new
// selection: how many warm-ups started and finished, how many a newer one replaced before they
// started or stopped while they ran, and how long the last one took to finish after the last key
// (a backlog would show there). U microseconds pass between two keys (default 0: as fast as the
// store takes them).
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "library/StartupCacheIntegrityCheck.h"
#include "ProcessMemory.h"
#include "rendering/BackgroundWorker.h"
#include "SyntheticCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>

using namespace tavrin;

namespace {

void metric(const char* name, double value, const char* unit) { std::printf("metric %s %.3f %s\n", name, value, unit); }

// User and system time of the whole process so far, in milliseconds.
double processCpuMilliseconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void touch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Runs the event loop until the future has finished.
void waitFor(const QFuture<void>& future) {
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        loop.exec();
    }
}

void benchCacheCheck(const QString& databasePath, int assetCount) {
    QElapsedTimer clock;
    clock.start();
    if (!QFile::exists(databasePath)) {
        CatalogStore catalog(databasePath);
        const QString previews = previewsDirectory();
        const QString fullDefinitions = fullDefinitionDirectory();
        QSet<QString> folders;
        for (int first = 0; first < assetCount; first += 1000) {
            QList<LibraryAsset> batch = bench::syntheticAssets(first, std::min(1000, assetCount - first), 400);
            for (LibraryAsset& asset : batch) {
                const QString previewFolder = datedCacheFolder(asset, previews, false);
                const QString fullDefinitionFolder = datedCacheFolder(asset, fullDefinitions, false);
                for (const QString& folder : {previewFolder, fullDefinitionFolder}) {
                    if (!folders.contains(folder)) {
                        QDir().mkpath(folder);
                        folders.insert(folder);
                    }
                }
                asset.previewPath = previewFilePath(asset, previews, false);
                asset.thumbnailPath = thumbnailFilePath(asset, previews, false);
                touch(*asset.previewPath);
                touch(*asset.thumbnailPath);
                touch(StartupCacheIntegrityCheck::fullDefinitionFilePath(asset, fullDefinitions));
            }
            catalog.upsertAssets(batch);
        }
        std::printf("catalog of %d assets with %d cache files built in %.1f s\n", assetCount, assetCount * 3,
                    clock.nsecsElapsed() / 1e9);
    }

    auto catalog = std::make_shared<CatalogStore>(databasePath);
    const auto runCheck = [&catalog](double* cpuMs) {
        StartupCacheIntegrityCheck check({catalog, nullptr, nullptr, nullptr, nullptr}, {});
        const double cpuBefore = processCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        waitFor(check.runStartupIntegrityCheckIfNeeded());
        const double ms = timer.nsecsElapsed() / 1e6;
        if (cpuMs != nullptr) {
            *cpuMs = processCpuMilliseconds() - cpuBefore;
        }
        if (check.startupIntegrityReport()) {
            std::fprintf(stderr, "the check reported missing files\n");
            std::exit(1);
        }
        return ms;
    };

    // First on a fresh connection, which fills the catalog's page cache as it reads.
    const double freshConnectionMs = runCheck(nullptr);

    // What the catalog alone takes to hand over every asset, page by page as the check reads them.
    clock.restart();
    for (qint64 offset = 0;; offset += StartupCacheIntegrityCheck::scanPageSize) {
        if (catalog->assetCacheLocations(StartupCacheIntegrityCheck::scanPageSize, offset).size() <
            StartupCacheIntegrityCheck::scanPageSize) {
            break;
        }
    }
    const double catalogReadMs = clock.nsecsElapsed() / 1e6;

    // The catalog's own memory: open, with its page cache filled.
    malloc_trim(0);
    const qint64 baseline = bench::statusKilobytes("VmRSS");
    bench::resetPeakResidentMemory();
    double cpuMs = 0;
    const double ms = runCheck(&cpuMs);
    const qint64 peak = bench::statusKilobytes("VmHWM");

    metric("cache_check_assets", assetCount, "assets");
    metric("cache_check_time", ms, "ms");
    metric("cache_check_cpu_time", cpuMs, "ms");
    metric("cache_check_peak_memory_above_catalog", (peak - baseline) / 1024.0, "MB");
    metric("cache_check_catalog_read_time", catalogReadMs, "ms");
    metric("cache_check_time_fresh_catalog_connection", freshConnectionMs, "ms");
}

void benchMoveSelection(const QString& home, int moves, int intervalMicroseconds) {
    const QString previews = home + QStringLiteral("/moves/Previews");
    const QString fullDefinitions = home + QStringLiteral("/moves/FullDefinition");
    BackgroundWorker worker(10);
    PreviewCacheService cache(worker, [previews] { return previews; }, [fullDefinitions] { return fullDefinitions; });

    // One 1024-pixel preview and one 3000-pixel full definition, copied for every asset.
    const QString previewSource = home + QStringLiteral("/moves/preview.jpg");
    const QString fullDefinitionSource = home + QStringLiteral("/moves/full.jpg");
    QDir().mkpath(home + QStringLiteral("/moves"));
    if (!fixtures::writeJPEG(previewSource, fixtures::makeTestPattern(1024, 683)) ||
        !fixtures::writeJPEG(fullDefinitionSource, fixtures::makeTestPattern(3000, 2000))) {
        std::fprintf(stderr, "cannot write the sample images\n");
        std::exit(1);
    }
    QList<LibraryAsset> window = bench::syntheticAssets(0, AssetsStore::visibleAssetWindowSize, 4);
    for (LibraryAsset& asset : window) {
        asset.thumbnailPath.reset();
        asset.previewPath = previewFilePath(asset, previews, false);
        const QString fullDefinition = *cache.imageFilePath(asset, ImageKind::fullDefinition);
        for (const auto& [source, target] : {std::pair(previewSource, *asset.previewPath),
                                             std::pair(fullDefinitionSource, fullDefinition)}) {
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::exists(target) && !QFile::copy(source, target)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                std::exit(1);
            }
        }
    }

    LibraryServices services;
    services.previewCache = &cache;
    services.backgroundTaskPool = &worker;
    AssetsStore assets(services);
    ReviewStore review(services, &assets, nullptr, nullptr);
    review.selectAsset(window.first().id, PreviewSelectionIntent::jump, window);

    // Right to the end of the window, then left back to its start, and so on.
    GridMoveDirection direction = GridMoveDirection::right;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < moves; ++i) {
        if (review.selectedAssetID() == window.last().id) {
            direction = GridMoveDirection::left;
        } else if (review.selectedAssetID() == window.first().id) {
            direction = GridMoveDirection::right;
        }
        review.moveSelection(direction, 5, window);
        if (intervalMicroseconds > 0) {
            QThread::usleep(intervalMicroseconds);
        }
    }
    const double movesMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const auto settled = [&] {
        const ReviewStore::WarmupCounts counts = review.warmupCounts();
        return counts.requested == counts.skipped + counts.finished + counts.stopped;
    };
    while (!settled()) {
        QThread::usleep(200);
    }
    const double drainMs = clock.nsecsElapsed() / 1e6;
    const ReviewStore::WarmupCounts counts = review.warmupCounts();

    metric("move_selection_steps", moves, "steps");
    metric("move_selection_time_per_step", movesMs * 1e3 / std::max(moves, 1), "us");
    metric("move_selection_warmups_requested", double(counts.requested), "warmups");
    metric("move_selection_warmups_replaced_before_start", double(counts.skipped), "warmups");
    metric("move_selection_warmups_started", double(counts.started), "warmups");
    metric("move_selection_warmups_finished", double(counts.finished), "warmups");
    metric("move_selection_warmups_stopped_by_newer", double(counts.stopped), "warmups");
    metric("move_selection_last_warmup_done_after_last_key", drainMs, "ms");
    metric("move_selection_cached_previews", cache.cachedImageCount(ImageKind::preview), "images");
    metric("move_selection_cached_full_definitions", cache.cachedImageCount(ImageKind::fullDefinition), "images");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    QString home = temporary.path();
    int assetCount = 100'000;
    bool runCheck = true;
    bool runMoves = true;
    int moves = 10'000;
    int moveIntervalMicroseconds = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--assets" && i + 1 < argc) {
            assetCount = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--skip-check") {
            runCheck = false;
        } else if (arg == "--skip-moves") {
            runMoves = false;
        } else if (arg == "--moves" && i + 1 < argc) {
            moves = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--move-interval-us" && i + 1 < argc) {
            moveIntervalMicroseconds = std::max(0, QByteArray(argv[++i]).toInt());
        } else if (arg == "--data" && i + 1 < argc) {
            home = QString::fromLocal8Bit(argv[++i]);
            QDir().mkpath(home);
        }
    }
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    QCoreApplication app(argc, argv);
    if (runCheck) {
        benchCacheCheck(home + QStringLiteral("/check-%1.sqlite3").arg(assetCount), assetCount);
    }
    if (runMoves) {
        benchMoveSelection(home, moves, moveIntervalMicroseconds);
    }
    return 0;
}
