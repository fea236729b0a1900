#pragma once

#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/SQLiteHelpers.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"
#include "rendering/kernels/ParallelRows.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavrin::test {

// A develop store over a catalog in the test's own data home, wired as the composition root
// wires it: the selection lives in `selection`, status texts collect in `statuses`.
class DevelopStoreTest : public TempDataHomeTest {
protected:
    explicit DevelopStoreTest(std::chrono::milliseconds saveDelay = std::chrono::milliseconds(60))
        : store(makeServices(), DevelopStoreOptions{saveDelay}) {
        store.setSelectedAssetIDProvider([this] { return selection; });
        store.setStatusMessageSink([this](const QString& text) { statuses.append(text); });
        store.setPreviewRefreshSink([this] { ++previewRefreshes; });
    }

    // Regenerations still running use the preview cache, which goes before the worker.
    ~DevelopStoreTest() override { worker.queue().waitForDone(); }

    DevelopServices makeServices() {
        DevelopServices made;
        made.catalogStore = std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
        made.derivedImageRegenerator =
            std::make_shared<DerivedImageRegenerator>(std::make_shared<NativeExportService>(), nullptr, &worker);
        made.previewCache = &previewCache;
        made.backgroundTaskPool = &worker;
        catalogStore = made.catalogStore;
        return made;
    }

    // A small JPEG catalogued as an asset; `withFile` false leaves the file missing.
    LibraryAsset addAsset(const QString& name, bool withFile = true) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = home.path() + QStringLiteral("/photos/") + name;
        asset.fileName = name;
        asset.fileFormat = QStringLiteral("JPG");
        asset.width = 96;
        asset.height = 64;
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
        QDir().mkpath(home.path() + QStringLiteral("/photos"));
        if (withFile) {
            // Distinct pictures: the catalog knows a file by its content as well as its path.
            const QImage picture = fixtures::makeTestPattern(96 + 8 * assetCount, 64);
            EXPECT_TRUE(fixtures::writeJPEG(asset.filePath, picture));
            asset.width = picture.width();
        }
        asset.thumbnailPath = thumbnailFilePath(asset);
        asset.previewPath = previewFilePath(asset);
        ++assetCount;
        // The catalog's own copy: it keeps an earlier row's identity for the same content.
        const QList<LibraryAsset> stored = catalogStore->upsertAssetsReturningStored({asset});
        EXPECT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.value(0).id, asset.id);
        return stored.value(0, asset);
    }

    static bool await(const QFuture<void>& future) {
        return waitUntil([&] { return future.isFinished(); }, 20000);
    }

    // Selects the asset as the review store would and lets the mode view load it.
    void select(const std::optional<QUuid>& id) {
        selection = id;
        ASSERT_TRUE(await(store.selectedAssetDidChange(id)));
    }

    bool awaitStatus(const QString& text, int count = 1) {
        return waitUntil([&] { return statuses.count(text) >= count; }, 20000);
    }

    std::optional<DevelopAdjustments> stored(const QUuid& id) { return catalogStore->developAdjustments(id); }

    // A raw connection to the catalog file, for breaking it behind the store's back.
    void execRaw(const QString& sql) const {
        SQLiteConnection db = SQLiteConnection::open(home.path() + QStringLiteral("/tavrin.sqlite3"));
        executeSQL(sql, db.handle());
    }

    static DevelopAdjustments withExposure(double value) {
        DevelopAdjustments adjustments;
        adjustments.exposureEV = value;
        return adjustments;
    }

    BackgroundWorker worker{4};
    PreviewCacheService previewCache{worker, &previewsDirectory, &fullDefinitionDirectory};
    std::shared_ptr<CatalogStore> catalogStore;
    std::optional<QUuid> selection;
    QStringList statuses;
    int previewRefreshes = 0;
    int assetCount = 0;
    DevelopStore store;
};

// Counts the emissions of a signal.
template <typename Sender, typename Signal>
std::shared_ptr<int> countEmissions(Sender* sender, Signal signal) {
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

// A renderer and histogram computer that keep every started job until the test finishes it,
// so that a test decides the order in which results arrive.
struct ManualRenders {
    struct Render {
        LibraryAsset asset;
        DevelopCanvasRenderRequest request;
        DevelopRenderSession::CancelFlag cancel;
        DevelopRenderSession::RenderCompletion done;
    };
    struct Histogram {
        QImage image;
        DevelopRenderSession::HistogramCompletion done;
    };
    QList<Render> renders;
    QList<Histogram> histograms;

    DevelopRenderSession::Services services(std::optional<QUuid>& selection, QStringList& statuses) {
        DevelopRenderSession::Services made;
        made.render = [this](const LibraryAsset& asset, const DevelopCanvasRenderRequest& request,
                             DevelopRenderSession::CancelFlag cancel, DevelopRenderSession::RenderCompletion done) {
            renders.append({asset, request, std::move(cancel), std::move(done)});
        };
        made.histogram = [this](const QImage& image, DevelopRenderSession::HistogramCompletion done) {
            histograms.append({image, std::move(done)});
        };
        made.selectedAssetID = [&selection] { return selection; };
        made.statusMessage = [&statuses](const QString& text) { statuses.append(text); };
        return made;
    }

    // Finishes render `index` with an image whose width tells the renders apart.
    void finish(int index, int width = 40, int height = 30) {
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::gray);
        renders[index].done(WorkResult<DevelopRenderResult>::success(DevelopRenderResult{image, width, height}));
    }
    // Ends render `index` as a renderer does once it has been asked to stop.
    void stop(int index) {
        renders[index].done(WorkResult<DevelopRenderResult>::failure(std::make_exception_ptr(RowWorkCancelled())));
    }
    void fail(int index, const QString& text) {
        renders[index].done(WorkResult<DevelopRenderResult>::failure(
            std::make_exception_ptr(Error(QStringLiteral("Test"), 1, text))));
    }
    void finishHistogram(int index, double redPeak) {
        DevelopHistogram histogram = DevelopHistogram::empty();
        histogram.red[10] = redPeak;
        histograms[index].done(WorkResult<DevelopHistogram>::success(histogram));
    }
};

} // namespace tavrin::test
