// The browsing stores on a large catalog: asset-window reloads, an import through the import store
// with the main thread's longest stall, and folder insertion into the sidebar tree.
//
//   library_bench [--full] [--assets N] [--files N] [--folders N] [--tree-paths N] [--repeats N]
//
// The default run is short (20,000 assets, 400 files in 40 folders); --full runs 100,000 assets
// and 2,000 files in 200 folders. Everything lives in a temporary data home.
#include "BenchMetrics.h"
#include "fixtures/ImageFixtures.h"
#include "SyntheticCatalog.h"

#include "catalog/CatalogStore.h"
#include "catalog/LibraryFolderTree.h"
#include "catalog/StorageLayout.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <utility>

using namespace tavrin;
using bench::metric;

namespace {

// Times every event the main thread handles, so that the longest one can be told apart from a
// gap the system's scheduler makes on a loaded machine.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    // Times only the outermost delivery: an event delivered while another is being handled passes
    // straight through, and its time counts toward the outer event. Durations are kept in
    // milliseconds, and only the longest since the last take is kept.
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        --depth_;
        longestEventMs_ = std::max(longestEventMs_, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        return handled;
    }
    // Returns the longest event and resets it to zero. main calls it just before the import, so
    // events from the earlier reloads do not count in the import's figure.
    double takeLongestEventMs() { return std::exchange(longestEventMs_, 0.0); }

private:
    int depth_ = 0;
    double longestEventMs_ = 0;
};

// Runs the event loop until the future has finished; returns the milliseconds it took.
double awaitMs(const QFuture<void>& future, const QElapsedTimer& since) {
    // The time is read from `since`, which the caller started before making the future. Any
    // synchronous work in the call that returned the future is therefore counted too.
    if (!future.isFinished()) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // Checked again once the watcher holds the future, so the loop is not entered for a future
        // that finished in between; a finished one returns at once.
        if (!future.isFinished()) {
            loop.exec();
        }
    }
    return static_cast<double>(since.nsecsElapsed()) / 1e6;
}

// The longest gap between the ticks of a 16 ms timer on the main thread, beyond the 16 ms.
class Heartbeat {
public:
    // Ticks arrive only while an event loop runs, here inside awaitMs. Each tick records the gap
    // since the previous one, and the first gap is measured from construction. For example, ticks
    // at 16 and 32 ms followed by a block until 130 ms give a gap of 98 ms.
    Heartbeat() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            longestGap_ = std::max(longestGap_, now - last_);
            last_ = now;
        });
        timer_.setTimerType(Qt::PreciseTimer);
        clock_.start();
        timer_.start(16);
    }
    // Subtracts the 16 ms period, so the 98 ms gap above reports an 82 ms stall. Before any tick
    // the gap is 0 and the result is clamped to 0.
    double longestStallMs() const { return std::max(0.0, longestGap_ - 16); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double longestGap_ = 0;
};

// A first full reload applies the query and yields the matching count. Windows are then timed at
// three starts: the first, the middle and the last full window. With 20,000 matches these are 0,
// 10,000 and 20,000 − window.
void measureReloads(AssetsStore& assets, const QString& query, const QString& label, int repeats) {
    assets.setSearchQuery(query);
    QElapsedTimer clock;
    clock.start();
    awaitMs(assets.reloadAssets(true), clock);
    const qint64 count = assets.totalLibraryAssetCount();
    std::printf("%s: %lld matching assets\n", qPrintable(label), static_cast<long long>(count));
    const qint64 window = AssetsStore::visibleAssetWindowSize;
    // With fewer matches than a window the last start is clamped to 0, repeating the first start
    // under the same metric name.
    for (const qint64 start : {qint64(0), count / 2, std::max<qint64>(count - window, 0)}) {
        QList<double> times;
        for (int i = 0; i < repeats; ++i) {
            clock.restart();
            // Anchored at position 100 of the window, so the window starts at `start`.
            times.append(awaitMs(assets.reloadAssets(false, start + window / 2), clock));
        }
        // For example, reload_text_start_10000, followed by _p50 and _p95 over the `repeats`
        // timings.
        const QString name = QStringLiteral("reload_%1_start_%2").arg(label).arg(start);
        metric(name + QStringLiteral("_p50"), bench::percentile(times, 0.5), "ms");
        metric(name + QStringLiteral("_p95"), bench::percentile(times, 0.95), "ms");
    }
}

// `files` small photo-like JPEGs spread over `folders` sub-folders of `root`.
void writeImportFolder(const QString& root, int files, int folders) {
    // Files go round-robin to folders by i % folders. With 400 files in 40 folders, folder 007
    // holds IMG_00007, IMG_00047 and so on, 10 files each.
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/%1").arg(i % folders, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QImage image = fixtures::makePhotoLikePattern(160, 120);
        // One pixel, with its position and colour taken from i, makes each file's pixels differ
        // from the others'.
        image.setPixel(i % 160, (i / 160) % 120, qRgb(i % 256, 255 - i % 256, 0));
        fixtures::writeJPEG(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')), image);
    }
}

// Each i adds one of 25 year folders and a shoot folder unique to its year and day. For example, i
// = 26 gives 2001 and "2001/2001-02 Shoot 1". One pass adds up to two paths, so the set can end at
// count + 1. This is why the metric name uses paths.size().
QSet<QString> treePaths(int count) {
    QSet<QString> paths;
    for (int i = 0; paths.size() < count; ++i) {
        const int year = 2000 + i % 25;
        const int day = i / 25;
        paths.insert(QStringLiteral("/home/photographer/Pictures/%1").arg(year));
        paths.insert(QStringLiteral("/home/photographer/Pictures/%1/%1-%2 Shoot %3")
                         .arg(year)
                         .arg(1 + day % 12, 2, 10, QLatin1Char('0'))
                         .arg(day));
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool full = args.contains(QStringLiteral("--full"));
    // Reads the argument after the option's name, or the fallback if the option is absent or last.
    // A non-numeric value reads as 0.
    const auto option = [&](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int assetCount = option("--assets", full ? 100'000 : 20'000);
    const int fileCount = option("--files", full ? 2'000 : 400);
    const int folderCount = option("--folders", full ? 200 : 40);
    const int treePathCount = option("--tree-paths", 5'000);
    const int repeats = option("--repeats", 40);

    QTemporaryDir home;
    // Set before any store is created, so the catalog path computed next already sees it.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());

    LibraryServices services;
    services.catalogStore =
        std::make_shared<CatalogStore>(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    {
        QElapsedTimer clock;
        clock.start();
        // Upserted in batches of 1000; the last batch is whatever remains, for example 500 for
        // 20,500 assets.
        for (qint64 first = 0; first < assetCount; first += 1000) {
            services.catalogStore->upsertAssets(bench::syntheticAssets(first, std::min<qint64>(1000, assetCount - first), 400));
        }
        std::printf("catalog of %d assets built in %.1f s\n", assetCount, clock.nsecsElapsed() / 1e9);
    }
    std::shared_ptr<MetadataEngineBridge> bridge;
    // If the bridge cannot be built it stays null, and the import service is given the null
    // bridge.
    try {
        bridge = std::make_shared<MetadataEngineBridge>();
    } catch (const std::exception& error) {
        std::printf("no metadata engine (%s): file facts only\n", error.what());
    }
    services.importService = std::make_shared<ImportService>(ImportService::defaultVersionDescription(), bridge,
                                                             std::make_shared<NativeExportService>());
    services.previewCache = &PreviewCacheService::shared();
    services.backgroundTaskPool = &BackgroundWorker::shared();

    AssetsStore assets(services);
    LibraryStore library(services, assets);
    // The settings provider always returns analysis switched off.
    AIAnalysisStore aiAnalysis(nullptr, nullptr, [] {
        AIAnalysisSettings off;
        off.enabled = false;
        return off;
    });
    ImportStore imports(services, &assets, &aiAnalysis, &library);
    std::optional<QUuid> selection;
    // The selection lives in main's local variable, read and written through these two closures.
    assets.setCurrentSelectedAssetIDProvider([&] { return selection; });
    assets.setUpdateSelectedAssetID([&](const std::optional<QUuid>& id) { selection = id; });
    QStringList statuses;
    // Every status message is kept; the last one is printed after the import, or an empty line if
    // there was none.
    imports.setStatusMessageSink([&](const QString& text) { statuses.append(text); });

    // Window reloads.
    measureReloads(assets, QString(), QStringLiteral("all"), repeats);
    measureReloads(assets, QString::fromLatin1(bench::kCommonWord), QStringLiteral("text"), repeats);
    // The query is cleared so that the folder and import measurements see the whole catalog.
    assets.setSearchQuery(QString());

    // Folder insertion into the sidebar tree, on a tree of the whole catalog.
    {
        QElapsedTimer clock;
        clock.start();
        awaitMs(imports.reloadImportedFolders(), clock);
        metric(QStringLiteral("folder_reload_whole_catalog"), clock.nsecsElapsed() / 1e6, "ms");
        const QSet<QString> paths = treePaths(treePathCount);
        // The folders an import found under its root, as the import store hands them over.
        library.insertImportRootPath(QStringLiteral("/home/photographer/Pictures"));
        clock.restart();
        library.insertFoldersIntoTree(paths);
        metric(QStringLiteral("tree_insert_%1_folders").arg(paths.size()), clock.nsecsElapsed() / 1e6, "ms");
        QList<LibraryAsset> batch;
        // The first ten paths in the set's iteration order, each given one file, all already in
        // the tree.
        for (const QString& path : QStringList(paths.cbegin(), paths.cend()).mid(0, 10)) {
            LibraryAsset asset;
            asset.filePath = path + QStringLiteral("/IMG.JPG");
            batch.append(asset);
        }
        clock.restart();
        library.mergeBatchIntoFolderTree(batch);
        metric(QStringLiteral("tree_merge_batch_of_10"), clock.nsecsElapsed() / 1e6, "ms");
        // The root is removed again so the import below starts without it.
        library.removeImportRootPath(QStringLiteral("/home/photographer/Pictures"));
    }

    // An import through the import store, with a heartbeat on the main thread.
    {
        const QString root = home.path() + QStringLiteral("/import");
        writeImportFolder(root, fileCount, folderCount);
        // The reloads run and the windows published are counted as differences over the import
        // only.
        const int reloadsBefore = assets.reloadsRun();
        int windowsPublished = 0;
        QObject::connect(&assets, &AssetsStore::visibleAssetsChanged, [&] { ++windowsPublished; });
        Heartbeat heartbeat;
        // Discards the longest event so far, so the figure below covers the import alone.
        app.takeLongestEventMs();
        QElapsedTimer clock;
        clock.start();
        const double ms = awaitMs(imports.importFolder(root), clock);
        std::printf("%s\n", qPrintable(statuses.value(statuses.size() - 1)));
        // Files per second, from the import's milliseconds: 400 files in 2,000 ms give 200.
        metric(QStringLiteral("import_files_per_second"), fileCount / (ms / 1000), "files/s");
        metric(QStringLiteral("import_window_reloads_run"), assets.reloadsRun() - reloadsBefore, "reloads");
        metric(QStringLiteral("import_windows_published"), windowsPublished, "reloads");
        metric(QStringLiteral("import_longest_main_thread_stall"), heartbeat.longestStallMs(), "ms");
        metric(QStringLiteral("import_longest_main_thread_event"), app.takeLongestEventMs(), "ms");
    }
    return 0;
}
