// Builds a catalog of synthetic assets and measures the catalog store's writes.
//
//   catalog_bench --dir <folder> [--count 100000] [--folders 400] [--keep]
//
// Prints the upsert throughput in batches of 1,000 (building the catalog) and of 1, and the time to
// reconcile a re-import of 10,000 known paths (content hashing excluded: stored checksums are reused),
// then the time to open the written catalog again.
// With --keep the catalog stays in <folder>/tavrin.sqlite3 for search_bench.
#include "BenchMetrics.h"
#include "SyntheticCatalog.h"

#include "catalog/CatalogStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

using namespace tavrin;

namespace {

void removeDatabase(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Folder for the catalog file."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of assets (100000)."), QStringLiteral("n"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Number of folders (400)."), QStringLiteral("n"),
                      QStringLiteral("400")});
    parser.addOption({QStringLiteral("single"), QStringLiteral("Assets written in batches of one (2000)."),
                      QStringLiteral("n"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the catalog file.")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("dir"))) {
        std::fprintf(stderr, "catalog_bench: --dir <folder> is required\n");
        return 2;
    }
    const qint64 count = parser.value(QStringLiteral("count")).toLongLong();
    const qint64 folders = std::max<qint64>(1, parser.value(QStringLiteral("folders")).toLongLong());
    const qint64 singles = parser.value(QStringLiteral("single")).toLongLong();
    QDir().mkpath(parser.value(QStringLiteral("dir")));
    const QString path = QDir(parser.value(QStringLiteral("dir"))).absoluteFilePath(QStringLiteral("tavrin.sqlite3"));
    removeDatabase(path);

    try {
        auto store = std::make_unique<CatalogStore>(path);
        constexpr qint64 kBatch = 1000;

        // Batches of 1,000: the whole catalog.
        qint64 written = 0;
        double batchSeconds = 0;
        for (qint64 first = 0; first < count; first += kBatch) {
            const QList<LibraryAsset> batch = bench::syntheticAssets(first, std::min(kBatch, count - first), folders);
            QElapsedTimer timer;
            timer.start();
            store->upsertAssets(batch);
            batchSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
            written += batch.size();
        }
        std::printf("wrote %lld assets in %lld folders in batches of %lld: %.2f s\n", static_cast<long long>(written),
                    static_cast<long long>(folders), static_cast<long long>(kBatch), batchSeconds);

        // Batches of 1: further new assets, each its own transaction.
        const QList<LibraryAsset> singlesList = bench::syntheticAssets(count, singles, folders);
        QElapsedTimer singleTimer;
        singleTimer.start();
        for (const LibraryAsset& asset : singlesList) {
            store->upsertAssets({asset});
        }
        const double singleSeconds = static_cast<double>(singleTimer.nsecsElapsed()) / 1e9;
        std::printf("wrote %lld assets one per batch: %.2f s\n", static_cast<long long>(singles), singleSeconds);

        // Re-import of 10,000 known paths: fresh identifiers and no checksum, as a rescan produces.
        const qint64 known = std::min<qint64>(10'000, count);
        QList<LibraryAsset> rescan = bench::syntheticAssets(0, known, folders);
        for (LibraryAsset& asset : rescan) {
            asset.contentChecksum.clear();
            asset.rating = 0;
            asset.userTags.clear();
        }
        QElapsedTimer reimportTimer;
        reimportTimer.start();
        for (qint64 first = 0; first < known; first += kBatch) {
            store->upsertAssets(rescan.mid(first, kBatch));
        }
        const double reimportSeconds = static_cast<double>(reimportTimer.nsecsElapsed()) / 1e9;
        std::printf("re-imported %lld known paths in batches of %lld: %.3f s\n", static_cast<long long>(known),
                    static_cast<long long>(kBatch), reimportSeconds);

        bench::metric("upsert_batch1000_throughput", static_cast<double>(written) / batchSeconds, "assets/s");
        bench::metric("upsert_batch1_throughput", singles > 0 ? static_cast<double>(singles) / singleSeconds : 0, "assets/s");
        bench::metric("reimport_10000_known_paths", reimportSeconds * 1000, "ms");

        // Opening the written catalog again, as every start does: the schema step and the check
        // that the search rows line up with the assets.
        store.reset();
        QList<double> opens;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer openTimer;
            openTimer.start();
            CatalogStore reopened(path);
            opens.append(static_cast<double>(openTimer.nsecsElapsed()) / 1e6);
        }
        std::sort(opens.begin(), opens.end());
        std::printf("opened the catalog of %lld assets: median %.1f ms\n", static_cast<long long>(written + singles),
                    opens[opens.size() / 2]);
        bench::metric("open_catalog", opens[opens.size() / 2], "ms");

        if (!parser.isSet(QStringLiteral("keep"))) {
            removeDatabase(path);
        } else {
            std::printf("catalog kept at %s\n", qPrintable(path));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "catalog_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
