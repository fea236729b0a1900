// Imports generated folders into a fresh catalog, with a handler that writes every report to
// the catalog as the import store does, once per batch size.
//   import_bench [--jpegs N] [--dngs N] [--megapixels M] [--batch-sizes 1,10,1+10] [--rotated P] [--photo-like 1]
// Defaults: 200 JPEGs and 50 DNGs of 24 MP, batch sizes 1, 10, and 1 then 10 (the import
// store's sizes: a first batch of one file, later batches of ten); P percent of the JPEGs (50 by
// default) are stored turned, with an EXIF orientation of 6, as a camera held upright writes them.
// The Canon CR2 of rawtran-doc joins the JPEG folder when installed. Each run reports files/s,
// the time to the first thumbnail, to the last thumbnail and to the end of the import (every
// full-definition file written), the CPU time per file and the peak resident memory during that
// run, and for the JPEGs the full-size phase after the last thumbnail (the turned files'
// full-definition files): its duration and its CPU time per turned file. --photo-like 1 writes
// noisy pictures that compress as a camera's do (a 24 MP file of some 8 MB) instead of the plain
// test pattern.
#include "BenchMetrics.h"
#include "ProcessMemory.h"
#include "fixtures/ImageFixtures.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "import/ImportService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/resource.h>

using namespace tavrin;

namespace {

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

struct Run {
    double filesPerSecond = 0;
    double firstThumbnailSeconds = 0;
    double allThumbnailsSeconds = 0;
    double allFullDefinitionsSeconds = 0;
    double cpuSecondsPerFile = 0;
    double peakResidentMegabytes = 0;
    // From the last thumbnail to the end of the import.
    double fullSizePhaseSeconds = 0;
    double fullSizePhaseCpuSeconds = 0;
};

// The CPU time of the whole process so far (every thread), in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Batch sizes of one run: the first batch, then every later one.
struct BatchSizes {
    int first = 10;
    int later = 10;
    std::string name() const {
        return first == later ? std::to_string(first) : std::to_string(first) + "then" + std::to_string(later);
    }
};

Run importOnce(const ImportService& service, const QString& folder, BatchSizes sizes) {
    // A fresh application folder and catalog for every run.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    bench::resetPeakResidentMemory();
    QElapsedTimer timer;
    std::optional<double> firstThumbnail;
    double lastThumbnail = NAN;
    double cpuAtLastThumbnail = NAN;
    const double cpuBefore = processCpuSeconds();
    timer.start();
    const int total = service.importFolder(
        folder, sizes.first, sizes.later, [&](const QList<LibraryAsset>& assets, ImportBatchPhase phase) {
            // As the import store does: the placeholders are resolved and written in one step,
            // hashing each file once; the later reports carry the stored checksum.
            if (phase == ImportBatchPhase::placeholder) {
                return std::optional<QList<LibraryAsset>>(catalog.upsertAssetsReturningStored(assets));
            }
            catalog.upsertAssets(assets);
            if (phase == ImportBatchPhase::previews) {
                lastThumbnail = timer.nsecsElapsed() / 1e9;
                cpuAtLastThumbnail = processCpuSeconds();
                if (!firstThumbnail) {
                    firstThumbnail = lastThumbnail;
                }
            }
            return std::optional<QList<LibraryAsset>>(assets);
        }).fileCount;
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpuAfter = processCpuSeconds();
    const double cpuSeconds = cpuAfter - cpuBefore;
    return {total / seconds,
            firstThumbnail.value_or(NAN),
            lastThumbnail,
            seconds,
            cpuSeconds / std::max(total, 1),
            bench::peakResidentMegabytes(),
            seconds - lastThumbnail,
            cpuAfter - cpuAtLastThumbnail};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int jpegs = 200;
    int dngs = 50;
    int rotatedPercent = 50;
    double megapixels = 24;
    bool photoLike = false;
    QList<BatchSizes> batchSizes{{1, 1}, {10, 10}, {1, 10}};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--jpegs")) {
            jpegs = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--dngs")) {
            dngs = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--rotated")) {
            rotatedPercent = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--megapixels")) {
            megapixels = args[i + 1].toDouble();
        } else if (args[i] == QLatin1String("--photo-like")) {
            photoLike = args[i + 1] != QLatin1String("0");
        } else if (args[i] == QLatin1String("--batch-sizes")) {
            batchSizes.clear();
            for (const QString& size : args[i + 1].split(QLatin1Char(','))) {
                const QStringList parts = size.split(QLatin1Char('+'));
                batchSizes << BatchSizes{parts.first().toInt(), parts.last().toInt()};
            }
        }
    }
    // 3:2 frames of the given size (24 MP: 6000 × 4000).
    const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / 1.5) / 2) * 2);
    const int width = height * 3 / 2;

    QTemporaryDir sources;
    const QString jpegFolder = sources.filePath(QStringLiteral("jpeg"));
    const QString dngFolder = sources.filePath(QStringLiteral("dng"));
    QDir().mkpath(jpegFolder);
    QDir().mkpath(dngFolder);
    std::printf("generating %d JPEGs and %d DNGs of %d x %d...\n", jpegs, dngs, width, height);
    std::fflush(stdout);
    // Every file differs in content, as a camera's do: the catalog recognises files by content.
    const auto makeDistinct = [](const QString& path, int index) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(QByteArray::number(index)) > 0;
    };
    QImage pattern = photoLike ? fixtures::makePhotoLikePattern(width, height) : fixtures::makeTestPattern(width, height);
    int rotatedSoFar = 0;
    for (int i = 0; i < jpegs; ++i) {
        const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(jpegFolder).arg(i, 4, 10, QLatin1Char('0'));
        // Spread evenly: file i is turned when the share of turned files so far falls behind.
        const bool rotated = (i + 1) * rotatedPercent / 100 > rotatedSoFar;
        rotatedSoFar += rotated ? 1 : 0;
        if (!fixtures::writeJPEG(path, pattern, rotated ? 6 : 1) || !makeDistinct(path, i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    int jpegFolderCount = jpegs;
    if (jpegs > 0 && QFile::exists(kCanonSample) &&
        QFile::copy(kCanonSample, QStringLiteral("%1/IMG_5952.CR2").arg(jpegFolder))) {
        ++jpegFolderCount;
        std::printf("with the Canon CR2 of rawtran-doc\n");
    }
    for (int i = 0; i < dngs; ++i) {
        const QString path = QStringLiteral("%1/RAW_%2.dng").arg(dngFolder).arg(i, 4, 10, QLatin1Char('0'));
        if (!fixtures::writeDNG(path, width, height, fixtures::DNGKind::bayerRGGB) || !makeDistinct(path, i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    pattern = QImage(); // not counted in the imports' peak memory

    ImportService service(QStringLiteral("engine metadata, native JPEG"), std::make_shared<MetadataEngineBridge>(),
                          std::make_shared<NativeExportService>());
    const struct {
        const char* name;
        QString folder;
        int count;
        int turned;
    } sets[] = {{"jpeg", jpegFolder, jpegFolderCount, rotatedSoFar}, {"dng", dngFolder, dngs, 0}};
    for (const auto& set : sets) {
        if (set.count == 0) {
            continue;
        }
        for (const BatchSizes& sizes : batchSizes) {
            const Run run = importOnce(service, set.folder, sizes);
            const std::string prefix = "import_" + std::string(set.name) + "_batch" + sizes.name();
            bench::metric(prefix + "_files_per_second", run.filesPerSecond, "files/s", 2);
            bench::metric(prefix + "_first_thumbnail", run.firstThumbnailSeconds, "s");
            bench::metric(prefix + "_all_thumbnails", run.allThumbnailsSeconds, "s");
            bench::metric(prefix + "_all_full_definitions", run.allFullDefinitionsSeconds, "s");
            bench::metric(prefix + "_cpu_per_file", run.cpuSecondsPerFile, "s");
            bench::metric(prefix + "_peak_resident_memory", run.peakResidentMegabytes, "MB", 0);
            if (set.turned > 0) {
                bench::metric(prefix + "_full_size_phase", run.fullSizePhaseSeconds, "s");
                bench::metric(prefix + "_full_size_phase_cpu_per_turned_file",
                              run.fullSizePhaseCpuSeconds / set.turned, "s");
            }
        }
    }
    return 0;
}
