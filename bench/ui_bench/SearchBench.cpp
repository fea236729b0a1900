// Case "search": typing a search over a catalog of --count 100000 photos (or the catalog --db FILE
// that catalog_bench --keep made), through the assets store (its typing pause and its window) and
// the Review grid (--view 1600x1000).
//
// Each query is typed a character at a time, --typing 80 ms apart (a quick typist, inside the
// typing pause); the figure runs from the last character to the grid settled (the store's window
// published with the count, the grid's model holding it, one paint), less the typing pause, which
// is a choice and not a cost. Between runs the search is cleared, outside the timing. --runs 10.
#include "BenchMetrics.h"
#include "SyntheticCatalog.h"
#include "UiBench.h"
#include "catalog/CatalogStore.h"
#include "import/PreviewCacheService.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/ReviewView.h"
#include "viewer/CachedImageLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace tavrin::bench {
namespace {

// With a --db path given, that catalog is opened as it stands and nothing is written to it;
// otherwise a new catalog file is made in `folder` and filled with `count` synthetic photos.
std::shared_ptr<CatalogStore> searchBenchCatalog(const QString& given, const QString& folder, qint64 count) {
    if (!given.isEmpty()) {
        return std::make_shared<CatalogStore>(given);
    }
    auto catalog = std::make_shared<CatalogStore>(folder + QStringLiteral("/tavrin.sqlite3"));
    QElapsedTimer timer;
    timer.start();
    constexpr qint64 batch = 1000;
    // Writes go in batches of 1000, the last one taking what remains: a count of 2500 is written
    // as 1000, 1000 and 500.
    for (qint64 first = 0; first < count; first += batch) {
        catalog->upsertAssets(syntheticAssets(first, std::min(batch, count - first), 400));
    }
    std::printf("catalog of %lld photos written in %.1f s\n", static_cast<long long>(count), double(timer.elapsed()) / 1000);
    return catalog;
}

// Holds the stores that the Review view is built over; only the assets store is given the catalog
// and the shared preview cache, while the review store and the actions get empty LibraryServices.
struct SearchWindow {
    explicit SearchWindow(std::shared_ptr<CatalogStore> catalog) {
        LibraryServices services;
        services.catalogStore = std::move(catalog);
        services.previewCache = &PreviewCacheService::shared();
        assetsStore = std::make_unique<AssetsStore>(services);
    }
    std::unique_ptr<AssetsStore> assetsStore;
    AIAnalysisStore aiStore{nullptr, nullptr, {}};
    ReviewPreviewStore previewStore;
    std::unique_ptr<ReviewStore> reviewStore =
        std::make_unique<ReviewStore>(LibraryServices{}, assetsStore.get(), &aiStore, &previewStore);
    ReviewActions actions{LibraryServices{}, reviewStore.get(), assetsStore.get(), &aiStore, &previewStore, nullptr, {}};
};

// The count, the runs and the typing gap are held to at least 1; a --view without an 'x' gives a
// height of 0, because value() returns an empty string for a missing part.
void runSearch(const QStringList& arguments) {
    const qint64 count = std::max<qint64>(1, optionValue(arguments, QStringLiteral("--count"), QStringLiteral("100000")).toLongLong());
    const int runs = std::max(1, optionValue(arguments, QStringLiteral("--runs"), QStringLiteral("10")).toInt());
    const int typingMs = std::max(1, optionValue(arguments, QStringLiteral("--typing"), QStringLiteral("80")).toInt());
    const QStringList viewText = optionValue(arguments, QStringLiteral("--view"), QStringLiteral("1600x1000")).split('x');
    const QSize viewSize(viewText.value(0).toInt(), viewText.value(1).toInt());

    // Declared before the catalog, so the temporary folder holding a freshly written catalog file
    // outlives the store that uses it.
    QTemporaryDir folder;
    const std::shared_ptr<CatalogStore> catalog =
        searchBenchCatalog(optionValue(arguments, QStringLiteral("--db")), folder.path(), count);
    SearchWindow window(catalog);
    ReviewView view(*window.assetsStore, window.aiStore, window.previewStore, *window.reviewStore, window.actions,
                    PreviewCacheImageSource::shared());
    view.resize(viewSize);
    view.show();
    GridModeView& grid = *view.grid();
    QWidget* viewport = grid.gridView()->viewport();
    AssetsStore& store = *window.assetsStore;

    // Counts every visibleAssetCountChanged, so that settle can tell that a new window was
    // published after a given moment.
    int published = 0;
    QObject::connect(&store, &AssetsStore::visibleAssetCountChanged, [&] { ++published; });
    // Waits up to 60 s, polling every millisecond, for a publication after `before` with no search
    // reload still pending, then lets the grid take what was queued and paints it once.
    const auto settle = [&](int before) {
        spinUntil([&] { return published > before && !store.isSearchReloadPending(); }, 60000, 1);
        QCoreApplication::processEvents(); // what the published window queued for the grid
        paint(viewport);
    };
    // Clearing is edited and then submitted, and it is awaited before a run starts, so it stays
    // outside the timing.
    const auto clear = [&] {
        const int before = published;
        store.editSearchQuery(QString());
        store.submitSearchQuery();
        settle(before);
    };
    clear();
    // The store's typing pause is taken out of each figure below.
    const double pauseMs = double(AssetsStore::searchReloadDelay.count());
    std::printf("%lld photos in the catalog, typing %d ms apart, pause %.0f ms\n",
                static_cast<long long>(catalog->countAssets(LibrarySearchState())), typingMs, pauseMs);

    std::vector<double> worst;
    for (const QString& query :
         {QString::fromLatin1(kCommonWord), QString::fromLatin1(kRareWord), QStringLiteral("can eo")}) {
        std::vector<double> figures;
        qint64 matches = 0;
        for (int run = 0; run < runs; ++run) {
            clear();
            const int before = published;
            // Each prefix is set in turn; "can eo" gives six edits with five waits between them
            // and none after the last, so the timer starts right after the final character.
            for (qsizetype typed = 1; typed <= query.size(); ++typed) {
                store.editSearchQuery(query.left(typed));
                if (typed < query.size()) {
                    QElapsedTimer between;
                    between.start();
                    // The 50 ms margin on the limit lets the wait end because of the elapsed check
                    // rather than the time limit.
                    spinUntil([&] { return between.elapsed() >= typingMs; }, typingMs + 50, 1);
                }
            }
            QElapsedTimer timer;
            timer.start();
            settle(before);
            // If settling took 210 ms and the pause were 150 ms, the figure recorded would be 60
            // ms.
            figures.push_back(msSince(timer) - pauseMs);
            // Overwritten on each run, so the printed count of matches is the count from the last
            // run.
            matches = store.totalLibraryAssetCount();
            // A grid that does not match the window is only reported on stderr; the figure for
            // that run is still kept.
            if (grid.gridView()->gridModel().rowCount() != store.visibleAssets().size()) {
                std::fprintf(stderr, "search: the grid does not hold the window\n");
            }
        }
        // The two-word query contains a space, so it is given a fixed name for use in the metric
        // names; the other queries are named by their own text.
        const QString name = query == QStringLiteral("can eo") ? QStringLiteral("two_word_prefix") : query;
        std::printf("%-16s %7lld matches, window %lld: last key to grid settled, less the pause: p50 %.1f ms "
                    "max %.1f ms\n",
                    qPrintable(name), static_cast<long long>(matches), static_cast<long long>(store.visibleAssets().size()),
                    percentile(figures, 50), percentile(figures, 100));
        metric(qPrintable(QStringLiteral("search_to_grid_%1_p50").arg(name)), percentile(figures, 50), "ms");
        metric(qPrintable(QStringLiteral("search_to_grid_%1_max").arg(name)), percentile(figures, 100), "ms");
        // Only each query's median goes in, so the final metric is the slowest of the medians.
        worst.push_back(percentile(figures, 50));
    }
    metric("search_to_grid_worst_p50", percentile(worst, 100), "ms");
}

// Registers runSearch under the name "search".
const UiBenchCase registeredSearch("search", "Typing a search over 100,000 photos: last key to the grid settled",
                                   runSearch);

} // namespace
} // namespace tavrin::bench
