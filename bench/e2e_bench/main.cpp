// The import road through the whole program: the composition root over a fresh data folder on the
// offscreen platform, "Import Photos…" with a chooser that answers a generated folder, until
// "Imported <n> assets" is posted.
//   e2e_bench [--jpegs N] [--dngs N] [--megapixels M] [--rotated P] [--photo-like 1] [--service 0]
// Defaults: 200 JPEGs and 5 DNGs of 24 MP, plus the Canon CR2 of rawtran-doc when installed.
// --rotated P stores P percent of the JPEGs turned (EXIF orientation 6), as a camera held upright
// writes them; --photo-like 1 writes noisy pictures that compress as a camera's do; --service 0
// leaves out the second import through the service alone.
// TAVRIN_E2E_BENCH_JPEGS sets the JPEG count for a quick run (an argument wins over it).
// Prints the program's files/s, the time from the command to the first thumbnail drawn in the
// grid, the peak resident memory of the whole process during the road and its CPU time per file,
// then the import service alone over the same folder (as import_bench runs it, batches of 1 then
// 10) with its rate and CPU time per file, and the ratio of the two rates.
#include "BenchMetrics.h"
#include "fixtures/ImageFixtures.h"
#include "LoopbackTestService.h"
#include "ProcessMemory.h"

#include "access/AccessAPIClient.h"
#include "app/AppComposition.h"
#include "app/AppEnvironment.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StartupContentHost.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/CredentialStore.h"
#include "catalog/StorageLayout.h"
#include "import/ImportService.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "viewer/CachedImageLoader.h"
#include "widgets/SharedColors.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/resource.h>

using namespace tavrin;

namespace {

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

// The CPU time of the whole process so far (every thread), in seconds: on a machine shared with
// other work it compares the two roads better than the wall clock.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until `done`, false when the time ran out first.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The program's environment over the data home in XDG_DATA_HOME: credentials in memory, a
// service address where nothing listens, the user defaults in a file of its own.
AppEnvironmentFactories benchFactories(const QString& dataHome) {
    AppEnvironmentFactories factories;
    const QString settingsPath = QDir(dataHome).filePath(QStringLiteral("Tavrin/settings.json"));
    const auto credentials = std::make_shared<InMemoryCredentialStore>();
    factories.settingsStore = [settingsPath, credentials] {
        return std::make_shared<AppSettingsStore>(settingsPath, credentials);
    };
    const QString serviceURL = QStringLiteral("http://127.0.0.1:%1/v1/").arg(test::closedLoopbackPort());
    factories.accessClient = [serviceURL](const QString&) {
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(2));
    };
    const QString defaultsPath = QDir(dataHome).filePath(QStringLiteral("defaults.ini"));
    factories.registrationSettings = [defaultsPath] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); };
    return factories;
}

struct RoadFigures {
    int files = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double firstThumbnailSeconds = NAN;
    double peakMegabytes = 0;
};

// The import road in the running program; nullopt (after a message) when it did not get through.
std::optional<RoadFigures> importThroughProgram(const QString& folder, int expectedFiles) {
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    bench::resetPeakResidentMemory();

    TavrinAppMain app([factories = benchFactories(dataHome.path())] { return AppEnvironment::live(factories); });
    app.showMainWindow();
    if (!runUntil([&] { return app.composition() != nullptr || app.startupErrorMessage().has_value(); }, 60000) ||
        app.composition() == nullptr) {
        std::fprintf(stderr, "e2e_bench: the program did not start: %s\n",
                     qPrintable(app.startupErrorMessage().value_or(QStringLiteral("timed out"))));
        return std::nullopt;
    }
    auto* root = qobject_cast<RootView*>(app.mainWindow()->contentHost()->content());
    if (root == nullptr || !runUntil([root] { return root->content()->launchWorkFinished(); }, 60000)) {
        std::fprintf(stderr, "e2e_bench: the launch work did not end\n");
        return std::nullopt;
    }
    AppComposition* composition = app.composition();
    composition->importStore()->setFolderChooser([folder] { return std::optional<QString>(folder); });

    QElapsedTimer timer;
    std::optional<double> firstThumbnail;
    // The grid's loader reports each decoded card; the first one with an image is the first
    // thumbnail on screen. The grid may be rebuilt by a window reload, so its loader is looked
    // up again on every turn.
    QPointer<CachedImageLoader> watched;
    QMetaObject::Connection watching;
    // The slot refers to this function's locals: it goes before they do, on every way out.
    const auto unwatch = qScopeGuard([&] { QObject::disconnect(watching); });
    const auto watchGrid = [&] {
        auto* grid = app.mainWindow()->findChild<GridModeView*>();
        CachedImageLoader* loader = grid == nullptr ? nullptr : &grid->gridView()->thumbnails();
        if (loader == nullptr || loader == watched) {
            return;
        }
        QObject::disconnect(watching);
        watched = loader;
        AssetGridView* view = grid->gridView();
        watching = QObject::connect(loader, &CachedImageLoader::imageChanged, loader,
                                    [&, view = QPointer<AssetGridView>(view)](const QUuid& id) {
                                        if (firstThumbnail || view == nullptr) {
                                            return;
                                        }
                                        const int row = view->gridModel().rowOf(id);
                                        if (row >= 0 && view->thumbnails().thumbnail(view->gridModel().assetAt(row))) {
                                            firstThumbnail = timer.nsecsElapsed() / 1e9;
                                        }
                                    });
    };
    watchGrid();

    ImportStore* imports = composition->importStore();
    AppStore* appStore = composition->appStore();
    const double cpuAtStart = processCpuSeconds();
    timer.start();
    app.commands()->action(TavrinCommands::Command::importPhotos)->trigger();
    const bool ended = runUntil(
        [&] {
            watchGrid();
            return imports->activeImportSessions() == 0 && appStore->statusMessage().startsWith(QStringLiteral("Imported "));
        },
        30 * 60 * 1000);
    RoadFigures figures;
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.cpuSeconds = processCpuSeconds() - cpuAtStart;
    if (!ended) {
        std::fprintf(stderr, "e2e_bench: the import did not end (status: %s)\n", qPrintable(appStore->statusMessage()));
        return std::nullopt;
    }
    // The window's last reload may still be on its way.
    runUntil([&] { return composition->assetsStore()->totalLibraryAssetCount() >= expectedFiles; }, 10000);
    // A thumbnail not yet drawn when the import ended is waited for (and counted from the command).
    runUntil([&] { return firstThumbnail.has_value(); }, 10000);
    figures.peakMegabytes = bench::peakResidentMegabytes();
    figures.files = composition->assetsStore()->totalLibraryAssetCount();
    figures.firstThumbnailSeconds = firstThumbnail.value_or(NAN);
    std::printf("status: %s\n", qPrintable(appStore->statusMessage()));
    return figures;
}

// The import service alone over the folder, into a fresh catalog, with the batch handler the
// import store uses in outline.
RoadFigures importThroughService(const QString& folder) {
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    ImportService service(QStringLiteral("engine metadata, native JPEG"), std::make_shared<MetadataEngineBridge>(),
                          std::make_shared<NativeExportService>());
    const double cpuAtStart = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    RoadFigures figures;
    figures.files =
        service
            .importFolder(folder, ImportStore::firstImportBatchSize, ImportStore::importBatchSize,
                          [&](const QList<LibraryAsset>& assets, ImportBatchPhase phase) {
                              if (phase == ImportBatchPhase::placeholder) {
                                  return std::optional<QList<LibraryAsset>>(catalog.upsertAssetsReturningStored(assets));
                              }
                              catalog.upsertAssets(assets);
                              return std::optional<QList<LibraryAsset>>(assets);
                          })
            .fileCount;
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.cpuSeconds = processCpuSeconds() - cpuAtStart;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Q_INIT_RESOURCE(tavrin_app);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    SharedColors::applyDarkPalette(app);

    int jpegs = qEnvironmentVariableIsSet("TAVRIN_E2E_BENCH_JPEGS") ? qEnvironmentVariableIntValue("TAVRIN_E2E_BENCH_JPEGS")
                                                                     : 200;
    int dngs = 5;
    double megapixels = 24;
    int rotatedPercent = 0;
    bool photoLike = false;
    bool serviceRun = true;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--jpegs")) {
            jpegs = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--dngs")) {
            dngs = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--megapixels")) {
            megapixels = args[i + 1].toDouble();
        } else if (args[i] == QLatin1String("--rotated")) {
            rotatedPercent = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--photo-like")) {
            photoLike = args[i + 1] != QLatin1String("0");
        } else if (args[i] == QLatin1String("--service")) {
            serviceRun = args[i + 1] != QLatin1String("0");
        }
    }
    // 3:2 frames of the given size (24 MP: 6000 × 4000).
    const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / 1.5) / 2) * 2);
    const int width = height * 3 / 2;

    // The sources live apart from the data homes, so the catalog never holds them twice.
    QTemporaryDir sources;
    const QString folder = sources.filePath(QStringLiteral("Photos"));
    QDir().mkpath(folder);
    std::printf("generating %d JPEGs and %d DNGs of %d x %d...\n", jpegs, dngs, width, height);
    std::fflush(stdout);
    // Every file differs in content, as a camera's do: the catalog recognises files by content.
    const auto makeDistinct = [](const QString& path, int index) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(QByteArray::number(index)) > 0;
    };
    int files = 0;
    {
        const QImage pattern =
            photoLike ? fixtures::makePhotoLikePattern(width, height) : fixtures::makeTestPattern(width, height);
        int rotatedSoFar = 0;
        for (int i = 0; i < jpegs; ++i, ++files) {
            const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
            // Spread evenly: file i is turned when the share of turned files so far falls behind.
            const bool rotated = (i + 1) * rotatedPercent / 100 > rotatedSoFar;
            rotatedSoFar += rotated ? 1 : 0;
            if (!fixtures::writeJPEG(path, pattern, rotated ? 6 : 0) || !makeDistinct(path, i)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    for (int i = 0; i < dngs; ++i, ++files) {
        const QString path = QStringLiteral("%1/RAW_%2.dng").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!fixtures::writeDNG(path, width, height, fixtures::DNGKind::bayerRGGB) || !makeDistinct(path, i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (QFile::exists(kCanonSample) && QFile::copy(kCanonSample, folder + QStringLiteral("/IMG_5952.CR2"))) {
        ++files;
    }
    std::printf("importing %d files through the program...\n", files);
    std::fflush(stdout);

    const std::optional<RoadFigures> road = importThroughProgram(folder, files);
    if (!road) {
        return 1;
    }
    if (road->files != files) {
        std::fprintf(stderr, "e2e_bench: the library holds %d of the %d files\n", road->files, files);
        return 1;
    }
    const double roadRate = road->files / road->seconds;
    bench::metric("e2e_import_files", road->files, "files", 0);
    bench::metric("e2e_import_files_per_second", roadRate, "files/s", 2);
    bench::metric("e2e_import_first_thumbnail_in_grid", road->firstThumbnailSeconds, "s");
    bench::metric("e2e_import_peak_resident_memory", road->peakMegabytes, "MB", 0);
    bench::metric("e2e_import_cpu_seconds_per_file", road->cpuSeconds / road->files, "s");

    if (!serviceRun) {
        return 0;
    }
    std::printf("importing the same folder through the import service alone...\n");
    std::fflush(stdout);
    const RoadFigures service = importThroughService(folder);
    const double serviceRate = service.files / service.seconds;
    bench::metric("e2e_service_import_files_per_second", serviceRate, "files/s", 2);
    bench::metric("e2e_service_import_cpu_seconds_per_file", service.cpuSeconds / service.files, "s");
    bench::metric("e2e_import_rate_of_service_rate", 100 * roadRate / serviceRate, "%", 1);
    return 0;
}
