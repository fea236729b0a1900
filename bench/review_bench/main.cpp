// review_bench [--assets N] [--skip-check] [--data FOLDER]
//
// The start-up cache check over a catalog of N assets (default 100,000) whose preview, thumbnail
// and full-definition files are all present: its time and its peak memory above the memory of the
// open catalog with its page cache filled, beside the time the catalog alone takes to read every
// asset and the time of a check on a fresh catalog connection. Works in a temporary data home, or
// in FOLDER, where a catalog built by an earlier run is used again.
#include "SyntheticCatalog.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "library/StartupCacheIntegrityCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>
#include <unistd.h>

using namespace tavrin;

namespace {

void metric(const char* name, double value, const char* unit) { std::printf("metric %s %.3f %s\n", name, value, unit); }

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
qint64 statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// Makes the peak resident size start again from the current one.
void resetPeakMemory() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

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
        if (catalog->searchAssets(LibrarySearchState(), StartupCacheIntegrityCheck::scanPageSize, offset).size() <
            StartupCacheIntegrityCheck::scanPageSize) {
            break;
        }
    }
    const double catalogReadMs = clock.nsecsElapsed() / 1e6;

    // The catalog's own memory: open, with its page cache filled.
    malloc_trim(0);
    const qint64 baseline = statusKilobytes("VmRSS");
    resetPeakMemory();
    double cpuMs = 0;
    const double ms = runCheck(&cpuMs);
    const qint64 peak = statusKilobytes("VmHWM");

    metric("cache_check_assets", assetCount, "assets");
    metric("cache_check_time", ms, "ms");
    metric("cache_check_cpu_time", cpuMs, "ms");
    metric("cache_check_peak_memory_above_catalog", (peak - baseline) / 1024.0, "MB");
    metric("cache_check_catalog_read_time", catalogReadMs, "ms");
    metric("cache_check_time_fresh_catalog_connection", freshConnectionMs, "ms");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    QString home = temporary.path();
    int assetCount = 100'000;
    bool runCheck = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--assets" && i + 1 < argc) {
            assetCount = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--skip-check") {
            runCheck = false;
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
    return 0;
}
