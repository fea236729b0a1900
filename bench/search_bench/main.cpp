// Times catalog searches and counts on a catalog made by catalog_bench, against the same SQL run
// directly through the SQLite C API, and the folder-tree build.
//
//   catalog_bench --dir /tmp/cat --keep && search_bench --db /tmp/cat/tavrin.sqlite3 [--runs 50]
#include "BenchMetrics.h"
#include "SyntheticCatalog.h"

#include "catalog/CatalogSearch.h"
#include "catalog/CatalogStore.h"
#include "catalog/LibraryFolderTree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <functional>

using namespace tavrin;

namespace {

// Calls work once untimed, so one-time costs of the first call stay out of the list, then returns
// exactly runs wall-clock timings in milliseconds, each from a fresh QElapsedTimer.
QList<double> timeRuns(int runs, const std::function<void()>& work) {
    work(); // warm-up
    QList<double> timings;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        timings.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return timings;
}

// The query as a caller of SQLite would run it: prepare, bind, read every column, finalize.
qint64 runDirect(sqlite3* db, const CatalogQuery& query) {
    // Each call prepares, binds, steps and finalizes anew, so the timing covers all four steps.
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = query.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    // SQLite numbers bound parameters from 1.
    int index = 1;
    for (const QVariant& value : query.parameters) {
        if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because text is
            // destroyed at the end of this iteration, before the statement runs.
            sqlite3_bind_text(statement, index, text.constData(), -1, SQLITE_TRANSIENT);
        } else {
            // Every parameter that is not a string is bound as a 64-bit integer.
            sqlite3_bind_int64(statement, index, value.toLongLong());
        }
        ++index;
    }
    // Sums the byte length of every column of every row, which makes SQLite produce each value; a
    // row holding the text "abc" and a NULL adds 3 + 0 = 3.
    qint64 checksum = 0;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            checksum += sqlite3_column_bytes(statement, c);
        }
    }
    // Finalized before the result is checked, so the statement is released whichever way the loop
    // ended.
    sqlite3_finalize(statement);
    // Any end other than SQLITE_DONE throws; main catches it and exits with 1.
    if (result != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return checksum;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("Catalog made by catalog_bench --keep."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per case (50)."), QStringLiteral("n"), QStringLiteral("50")});
    parser.process(app);
    const QString path = parser.value(QStringLiteral("db"));
    // Exit code 2 marks a missing or absent catalog file, apart from the 1 used for failures while
    // running.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "search_bench: --db <catalog> is required (make one with catalog_bench --keep)\n");
        return 2;
    }
    // A non-numeric or zero --runs still gives one run.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    try {
        // The store and a separate read-only raw connection open the same file, so both paths read
        // the same data.
        CatalogStore store(path);
        sqlite3* direct = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &direct, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open the catalog directly");
        }
        // A default LibrarySearchState has no query or filters and counts the whole catalog.
        const qint64 total = store.countAssets(LibrarySearchState());
        std::printf("catalog: %lld assets\n", static_cast<long long>(total));
        const QList<LibraryAsset> first = store.searchAssets(LibrarySearchState(), 1);
        // The folder case filters on the parent folder of the first asset a default search
        // returns, or on "/" when the catalog is empty.
        const QString folder = first.isEmpty() ? QStringLiteral("/") : parentPath(first.first().filePath);

        struct Case {
            const char* name;
            LibrarySearchState state;
        };
        QList<Case> cases;
        // Each case starts from a default state, and its lambda sets only the fields it tests.
        const auto add = [&](const char* name, const std::function<void(LibrarySearchState&)>& set) {
            LibrarySearchState state;
            set(state);
            cases.append({name, state});
        };
        add("empty", [](LibrarySearchState&) {});
        add("common_word", [](LibrarySearchState& s) { s.query = QString::fromLatin1(bench::kCommonWord); });
        add("rare_word", [](LibrarySearchState& s) { s.query = QString::fromLatin1(bench::kRareWord); });
        add("two_word_prefix", [](LibrarySearchState& s) { s.query = QStringLiteral("can eo"); });
        add("rating_picked", [](LibrarySearchState& s) {
            s.filters.minimumRating = 3;
            s.filters.onlyPicked = true;
        });
        add("camera_model", [](LibrarySearchState& s) { s.filters.cameraModel = QStringLiteral("EOS R5"); });
        add("tag_filter", [](LibrarySearchState& s) { s.filters.tagText = QStringLiteral("wedding"); });
        add("folder", [&](LibrarySearchState& s) { s.filters.folderPath = folder; });

        // Summary figures: the worst p95 over every count and every offset-0 page, and the worst
        // store-to-direct p50 ratio over all counts and pages.
        double worstOffset0P95 = 0;
        double worstRatio = 0;
        for (const Case& c : cases) {
            // The match count is taken once, outside the timing, only for the printed line.
            const qint64 matches = store.countAssets(c.state);
            const CatalogQuery count = CatalogSearchClauses::countQuery(c.state);
            const QList<double> countStore = timeRuns(runs, [&] { store.countAssets(c.state); });
            const QList<double> countDirect = timeRuns(runs, [&] { runDirect(direct, count); });
            // A ratio above 1 means the store is slower than the raw SQL; 2.4 ms against 2.0 ms
            // gives 1.2.
            const double countRatio = bench::percentile(countStore, 0.5) / bench::percentile(countDirect, 0.5);
            std::printf("%-16s %7lld matches  count p50 %.2f ms p95 %.2f ms (direct p50 %.2f ms)\n", c.name,
                        static_cast<long long>(matches), bench::percentile(countStore, 0.5),
                        bench::percentile(countStore, 0.95), bench::percentile(countDirect, 0.5));
            bench::metric(QStringLiteral("count_%1_p50").arg(QLatin1String(c.name)), bench::percentile(countStore, 0.5), "ms");
            bench::metric(QStringLiteral("count_%1_p95").arg(QLatin1String(c.name)), bench::percentile(countStore, 0.95), "ms");
            bench::metric(QStringLiteral("count_%1_time_ratio_vs_direct").arg(QLatin1String(c.name)), countRatio, "x");
            worstOffset0P95 = std::max(worstOffset0P95, bench::percentile(countStore, 0.95));
            worstRatio = std::max(worstRatio, countRatio);

            for (const qint64 offset : {qint64(0), qint64(50'000)}) {
                // The SQL the store runs for this page, planned once outside the timing.
                const CatalogQuery query = CatalogSearchClauses::searchQuery(
                    c.state, 200, offset, CatalogSearch(store).fullTextPlan(c.state, 200, offset));
                // The direct query is built once above, while each store call does its own
                // planning, so that work is part of the store's time and of the ratio.
                const QList<double> viaStore = timeRuns(runs, [&] { store.searchAssets(c.state, 200, offset); });
                const QList<double> viaDirect = timeRuns(runs, [&] { runDirect(direct, query); });
                const double ratio = bench::percentile(viaStore, 0.5) / bench::percentile(viaDirect, 0.5);
                std::printf("%-16s offset %6lld  search p50 %.2f ms p95 %.2f ms (direct p50 %.2f ms, ratio %.2f)\n",
                            c.name, static_cast<long long>(offset), bench::percentile(viaStore, 0.5),
                            bench::percentile(viaStore, 0.95), bench::percentile(viaDirect, 0.5), ratio);
                // For example "search_rare_word_offset50000", followed by _p50, _p95, _direct_p50
                // and _time_ratio_vs_direct.
                const QString key = QStringLiteral("search_%1_offset%2").arg(QLatin1String(c.name)).arg(offset);
                bench::metric(key + QStringLiteral("_p50"), bench::percentile(viaStore, 0.5), "ms");
                bench::metric(key + QStringLiteral("_p95"), bench::percentile(viaStore, 0.95), "ms");
                bench::metric(key + QStringLiteral("_direct_p50"), bench::percentile(viaDirect, 0.5), "ms");
                bench::metric(key + QStringLiteral("_time_ratio_vs_direct"), ratio, "x");
                if (offset == 0) {
                    worstOffset0P95 = std::max(worstOffset0P95, bench::percentile(viaStore, 0.95));
                }
                worstRatio = std::max(worstRatio, ratio);
            }
        }
        sqlite3_close(direct);

        // The folder tree of 100,000 assets in 5,000 folders.
        const QList<LibraryAsset> treeAssets = bench::syntheticAssets(0, 100'000, 5'000);
        int topLevel = 0;
        // At least 5 runs, otherwise a fifth of --runs: 50 runs give 10 and 3 runs give 5.
        const QList<double> tree = timeRuns(std::max(5, runs / 5), [&] {
            topLevel = static_cast<int>(LibraryFolderNode::buildTree(treeAssets, {}).size());
        });
        std::printf("buildTree over 100000 assets in 5000 folders: p50 %.1f ms (%d top-level nodes)\n",
                    bench::percentile(tree, 0.5), topLevel);
        bench::metric(QStringLiteral("search_worst_offset0_p95"), worstOffset0P95, "ms");
        bench::metric(QStringLiteral("search_worst_time_ratio_vs_direct"), worstRatio, "x");
        bench::metric(QStringLiteral("build_tree_100000_assets_5000_folders_p50"), bench::percentile(tree, 0.5), "ms");
        bench::metric(QStringLiteral("build_tree_100000_assets_5000_folders_p95"), bench::percentile(tree, 0.95), "ms");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "search_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
