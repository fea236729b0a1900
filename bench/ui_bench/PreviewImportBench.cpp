// Case "preview_import": the Review preview while a folder is imported into it, with the program's
// stores, import and caches over a fresh catalog (--photos 300 camera-like JPEGs of --megapixels
// 24, --turned 80 percent turned; --view 1600x1000). Once the walk has put every photo in the
// window, the photographer opens --opens 5 photos the import has not made yet, one every --pause
// 1500 ms, as a click on the filmstrip opens one: each time the photo of the window farthest from
// the selection whose preview is not written (the import makes the selection's neighbours first,
// so that is the one it would make last). From the selection: the opened photo's picture on
// screen (its thumbnail standing in, or its own preview) and its own preview.
// Pin it to two cores (taskset) for the two-core figures.
#include "BenchMetrics.h"
#include "ImportingReview.h"
#include "UiBench.h"
#include "catalog/StorageLayout.h"
#include "review/PreviewModeView.h"

#include <QFile>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace tavrin::bench {
namespace {

// The place in the window of the photo whose preview is neither catalogued nor written, farthest
// from `from`.
std::optional<qsizetype> farthestUnmade(const QList<LibraryAsset>& window, qsizetype from) {
    std::optional<qsizetype> farthest;
    for (qsizetype i = 0; i < window.size(); ++i) {
        const LibraryAsset& asset = window[i];
        if (asset.previewPath || QFile::exists(previewFilePath(asset))) {
            continue;
        }
        if (!farthest || std::abs(i - from) > std::abs(*farthest - from)) {
            farthest = i;
        }
    }
    return farthest;
}

void runPreviewImport(const QStringList& arguments) {
    const int opens = std::max(1, optionValue(arguments, QStringLiteral("--opens"), QStringLiteral("5")).toInt());
    const int pause = std::max(0, optionValue(arguments, QStringLiteral("--pause"), QStringLiteral("1500")).toInt());
    const QStringList viewText = optionValue(arguments, QStringLiteral("--view"), QStringLiteral("1600x1000")).split('x');
    const QSize viewSize(viewText.value(0).toInt(), viewText.value(1).toInt());

    const ImportedPhotos photos(arguments, 300);
    ImportingReview program(viewSize);
    AssetsStore& assets = program.assets;
    ReviewStore& review = program.review;

    const QFuture<void> imported = program.imports.importFolder(photos.folder.path());
    // The stores go with this function: whichever way it ends, the import ends first.
    struct ImportEnd {
        const QFuture<void>& imported;
        ~ImportEnd() {
            watchUntil([this] { return imported.isFinished(); }, 20 * 60 * 1000, 50);
        }
    } importEnd{imported};
    const int windowSize = std::min(photos.count, AssetsStore::visibleAssetWindowSize);
    watchUntil([&] { return assets.visibleAssets().size() == windowSize || imported.isFinished(); }, 10 * 60 * 1000, 20);
    if (imported.isFinished() || assets.visibleAssets().isEmpty()) {
        std::printf("the import ended before every photo was in the window\n");
        return;
    }
    PreviewModeView* preview = program.openPreview(assets.visibleAssets().first().id);
    if (preview == nullptr) {
        std::printf("no preview to open photos in\n");
        return;
    }

    std::vector<double> pictures;
    std::vector<double> ownPreviews;
    for (int open = 0; open < opens && !imported.isFinished(); ++open) {
        watchUntil([] { return false; }, pause, 20);
        const QList<LibraryAsset> window = assets.visibleAssets();
        qsizetype from = 0;
        for (qsizetype i = 0; i < window.size(); ++i) {
            if (window[i].id == review.selectedAssetID()) {
                from = i;
            }
        }
        const std::optional<qsizetype> place = farthestUnmade(window, from);
        if (!place) {
            std::printf("every photo in the window had its preview after %d opens\n", open);
            break;
        }
        const LibraryAsset target = window[*place];
        QElapsedTimer clock;
        clock.start();
        review.selectAsset(target.id, PreviewSelectionIntent::jump, window);
        double picture = NAN;
        double own = NAN;
        // Looked at every millisecond and painted when something new shows, as the screen would be.
        watchUntil([&] {
            if (std::isnan(picture) && program.showsPhoto(target.id, false)) {
                paint(preview);
                picture = msSince(clock);
            }
            if (program.showsPhoto(target.id, true)) {
                paint(preview);
                own = msSince(clock);
                return true;
            }
            return false;
        }, 30000, 1);
        std::printf("opened %s (%lld photos from the selection): picture %.0f ms, own preview %.0f ms\n",
                    qPrintable(target.fileName), static_cast<long long>(std::abs(*place - from)),
                    picture, own);
        pictures.push_back(picture);
        ownPreviews.push_back(own);
    }
    metric("preview_import_unmade_opens", double(ownPreviews.size()), "photos", 0);
    metric("preview_import_unmade_picture_median", percentile(pictures, 50), "ms", 0);
    metric("preview_import_unmade_picture_max", percentile(pictures, 100), "ms", 0);
    metric("preview_import_unmade_own_preview_median", percentile(ownPreviews, 50), "ms", 0);
    metric("preview_import_unmade_own_preview_max", percentile(ownPreviews, 100), "ms", 0);
}

const UiBenchCase previewImportCase(
    "preview_import", "Review preview during an import: a photo not made yet, opened, to its picture and its own preview",
    runPreviewImport);

} // namespace
} // namespace tavrin::bench
