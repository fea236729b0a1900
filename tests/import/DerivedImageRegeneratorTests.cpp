/*
 * Tests DerivedImageRegenerator, which rebuilds an asset's thumbnail, preview and full-definition
 * cache images from its DNG original and re-renders them with develop adjustments. The fixture
 * makes each asset with a synthetic 600x400 DNG in a temporary data home. The regenerate and
 * rerender helpers hand work to a background worker and block on Completions until the callback
 * has run exactly once. The checks cover output sizes, leftover temporary files, failures that
 * keep existing caches as they were, a folder failure reported before scheduling returns, and the
 * order of two requests for one asset.
 */
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "import/DerivedImageRegenerator.h"
#include "rendering/ExportService.h"
#include "rendering/NativeExportServiceError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Size of every synthetic DNG; the expected cache sizes below are derived from it.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// Gives an empty array when the file cannot be opened, so a missing file never equals the written
// text.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT returns only from this helper, not from the calling test.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// QImageReader gives the size from the file without decoding the whole picture; a missing file
// gives an invalid size.
QSize imageSize(const QString& path) { return QImageReader(path).size(); }

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// Mean of every R, G and B byte after conversion to RGB888, from 0 to 255; an all-white image
// gives 255. The conversion makes each row exactly width*3 bytes whatever the source format.
double meanLevel(const QImage& image) {
    const QImage x = rgb(image);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            sum += p[i];
        }
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// Collects completions from any thread.
template <typename T>
struct Completions {
    // Guards results and order, because callbacks may arrive on worker threads.
    QMutex lock;
    QList<T> results;
    // Names in arrival order, one per entry of results.
    QStringList order;

    int count() {
        QMutexLocker locker(&lock);
        return int(results.size());
    }
    void add(const QString& name, T result) {
        QMutexLocker locker(&lock);
        results.append(std::move(result));
        order.append(name);
    }
    // Waits for `expected` calls, then a little longer so that an extra call would show.
    bool await(int expected) {
        // Returns true only if the count is exactly expected after the extra 30 ms, so a duplicate
        // callback fails the check.
        const bool reached = test::waitUntil([&] { return count() >= expected; });
        QThread::msleep(30);
        return reached && count() == expected;
    }
};

class DerivedImageRegeneratorTest : public test::TempDataHomeTest {
protected:
    // The regenerator works through a NativeExportService for its rendering.
    DerivedImageRegenerator regenerator{std::make_shared<NativeExportService>()};

    LibraryAsset dngAsset() {
        LibraryAsset asset;
        asset.id = makeUuid();
        // The file is named by the asset's identifier, so each asset has its own original in the
        // data home.
        asset.filePath = home.path() + "/" + uuidText(asset.id) + ".dng";
        asset.fileName = QFileInfo(asset.filePath).fileName();
        asset.capturedAt = QDateTime(QDate(2023, 8, 9), QTime(10, 30), Qt::LocalTime);
        EXPECT_TRUE(fixtures::writeDNG(asset.filePath, kWidth, kHeight, fixtures::DNGKind::bayerRGGB));
        // Only the paths are computed here; the files do not exist until a regeneration writes
        // them.
        asset.thumbnailPath = thumbnailFilePath(asset);
        asset.previewPath = previewFilePath(asset);
        return asset;
    }

    // Blocks until the one completion and returns its result.
    WorkResult<QString> regenerate(const LibraryAsset& asset, DerivedImagePath delivered = DerivedImagePath::preview) {
        Completions<WorkResult<QString>> done;
        regenerator.scheduleDerivedImageRegeneration(asset, BackgroundWorker::shared(), delivered,
                                                     [&](WorkResult<QString> r) { done.add("regenerate", std::move(r)); });
        EXPECT_TRUE(done.await(1));
        return done.results.front();
    }

    // Returns a null exception_ptr on success.
    std::exception_ptr rerender(const LibraryAsset& asset, const DevelopAdjustments& adjustments) {
        Completions<std::exception_ptr> done;
        regenerator.rerenderDevelopedAsset(asset, adjustments, BackgroundWorker::shared(),
                                           [&](std::exception_ptr e) { done.add("rerender", e); });
        EXPECT_TRUE(done.await(1));
        return done.results.front();
    }

    static QStringList temporaryFiles(const LibraryAsset& asset) {
        // Lists "*.tmp.jpg" and hidden ".*.tmp" files in the full-definition folder; QDir::Hidden
        // is needed for the dot-names to be listed.
        return QDir(QFileInfo(fullDefinitionFilePath(asset, false)).path())
            .entryList(QStringList{"*.tmp.jpg", ".*.tmp"}, QDir::Files | QDir::Hidden);
    }

    static DevelopAdjustments croppedEdit() {
        DevelopAdjustments edit;
        edit.exposureEV = 1;
        // The crop keeps x 0.25 to 0.75 at full height, so a 600x400 render becomes 300x400; the
        // exposure of 1 EV brightens it.
        edit.cropRect = DevelopCropRect{0.25, 0, 0.5, 1};
        return edit;
    }
};

TEST_F(DerivedImageRegeneratorTest, RebuildsMissingCachesAndDeliversTheAskedPath) {
    const struct {
        DerivedImagePath delivered;
        bool wantsThumbnail;
    } cases[] = {{DerivedImagePath::preview, false}, {DerivedImagePath::thumbnail, true}};
    // Each case gets a fresh asset so neither run sees the other's caches.
    for (const auto& c : cases) {
        const LibraryAsset asset = dngAsset();
        const QString fullDefinition = fullDefinitionFilePath(asset, true);
        // A temporary file an interrupted run left behind is replaced, not kept.
        writeText(fullDefinitionTemporaryFilePath(fullDefinition), "stale");
        ASSERT_FALSE(QFile::exists(*asset.thumbnailPath));
        ASSERT_FALSE(QFile::exists(*asset.previewPath));

        const WorkResult<QString> result = regenerate(asset, c.delivered);
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(result.value(), c.wantsThumbnail ? *asset.thumbnailPath : *asset.previewPath);
        EXPECT_EQ(imageSize(fullDefinition), QSize(kWidth, kHeight));
        EXPECT_EQ(imageSize(*asset.previewPath), QSize(kWidth, kHeight)); // never enlarged
        // The long side is scaled to 256: 400*256/600 = 170.7, rounded to 171.
        EXPECT_EQ(imageSize(*asset.thumbnailPath), QSize(256, 171));
        EXPECT_TRUE(temporaryFiles(asset).isEmpty());
    }
}

TEST_F(DerivedImageRegeneratorTest, MissingOriginalFailsOnceAndKeepsEveryCacheFile) {
    const LibraryAsset asset = dngAsset();
    const QString fullDefinition = fullDefinitionFilePath(asset, true);
    writeText(*asset.thumbnailPath, "old thumbnail");
    writeText(*asset.previewPath, "old preview");
    writeText(fullDefinition, "old full definition");
    ASSERT_TRUE(QFile::remove(asset.filePath));

    const WorkResult<QString> result = regenerate(asset);
    ASSERT_FALSE(result.isSuccess());
    try {
        std::rethrow_exception(result.error());
    } catch (const NativeExportServiceError& error) {
        // The missing original shows up as the export's rawFilterUnavailable case; any other
        // exception type fails the test.
        EXPECT_EQ(error.errorCase(), NativeExportServiceError::Case::rawFilterUnavailable);
    } catch (...) {
        ADD_FAILURE() << "not the export's error";
    }
    EXPECT_EQ(readAll(*asset.thumbnailPath), QByteArray("old thumbnail"));
    EXPECT_EQ(readAll(*asset.previewPath), QByteArray("old preview"));
    EXPECT_EQ(readAll(fullDefinition), QByteArray("old full definition"));
    EXPECT_TRUE(temporaryFiles(asset).isEmpty());

    // The develop re-render of a vanished original fails the same way and writes nothing.
    const std::exception_ptr error = rerender(asset, croppedEdit());
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), NativeExportServiceError);
    EXPECT_EQ(readAll(fullDefinition), QByteArray("old full definition"));
    EXPECT_TRUE(temporaryFiles(asset).isEmpty());
}

// When no cache folder can be made, scheduling reports the failure before it returns, and the
// worker runs nothing for that request.
TEST_F(DerivedImageRegeneratorTest, FolderFailureCompletesBeforeReturningAndQueuesNothing) {
    const LibraryAsset asset = dngAsset();
    // With the data home a regular file, no cache folder can be made below it.
    const QString blocked = home.path() + "/not-a-folder";
    writeText(blocked, "");
    // XDG_DATA_HOME now names a regular file, so a cache folder path below it cannot be created.
    qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());

    // A private one-thread worker, so waitForDone covers only this test's jobs.
    BackgroundWorker worker(1);
    int calls = 0;
    bool failed = false;
    regenerator.scheduleDerivedImageRegeneration(asset, worker, [&](WorkResult<QString> r) {
        failed = !r.isSuccess();
        ++calls;
    });
    // Counted right after scheduling returns, before any wait on the queue.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(failed);
    worker.queue().waitForDone();
    // Still one call after the queue drains, so no job was queued that reported again.
    EXPECT_EQ(calls, 1);

    Completions<std::exception_ptr> rerendered;
    regenerator.rerenderDevelopedAsset(asset, croppedEdit(), worker,
                                       [&](std::exception_ptr e) { rerendered.add("rerender", e); });
    // The rerender's failure comes through its callback, so the test waits for it.
    ASSERT_TRUE(rerendered.await(1));
    EXPECT_TRUE(rerendered.results.front());
}

TEST_F(DerivedImageRegeneratorTest, DevelopEditRewritesAllThreeFilesInPlace) {
    LibraryAsset asset = dngAsset();
    const QByteArray original = readAll(asset.filePath);
    ASSERT_TRUE(regenerate(asset).isSuccess());
    const QString fullDefinition = fullDefinitionFilePath(asset, false);
    const QImage importTime = QImage(fullDefinition);
    // A copy of the record to prove the rerender changes none of its fields.
    const LibraryAsset stored = asset;

    const DevelopAdjustments edit = croppedEdit();
    ASSERT_FALSE(rerender(asset, edit));

    // The paths follow from the identifier and the date: the record needs no change.
    EXPECT_EQ(asset, stored);
    EXPECT_EQ(thumbnailFilePath(asset, std::nullopt, false), *asset.thumbnailPath);
    EXPECT_EQ(previewFilePath(asset, std::nullopt, false), *asset.previewPath);

    // The reference picture is rendered directly by the regenerator's develop render service with
    // the same edit; the crop makes it 300x400.
    const QImage expected = regenerator.developRenderService()->renderImage(asset, edit, false, false).image;
    ASSERT_EQ(expected.size(), QSize(kWidth / 2, kHeight));
    const QImage full(fullDefinition);
    const QImage preview(*asset.previewPath);
    const QImage thumbnail(*asset.thumbnailPath);
    ASSERT_EQ(full.size(), expected.size());
    ASSERT_EQ(preview.size(), expected.size());
    // The long side 256 is now the height: 300*256/400 = 192.
    ASSERT_EQ(thumbnail.size(), QSize(192, 256));
    // The tolerances grow from full-definition to preview to thumbnail as the files are
    // recompressed and scaled down more.
    EXPECT_LT(fixtures::meanChannelDifference(full, expected), 3);
    EXPECT_LT(fixtures::meanChannelDifference(preview, expected), 4);
    EXPECT_LT(fixtures::meanChannelDifference(thumbnail, expected.scaled(thumbnail.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation)),
              8);
    // Brighter than the same part of the unedited picture.
    EXPECT_GT(meanLevel(full), meanLevel(importTime.copy(kWidth / 4, 0, kWidth / 2, kHeight)) + 10);
    EXPECT_TRUE(temporaryFiles(asset).isEmpty());

    // The original is never written, and exporting the asset copies it unchanged.
    EXPECT_EQ(readAll(asset.filePath), original);
    const QString exported = home.path() + "/exported.dng";
    // The export copies the original's bytes, so no edit reaches the exported file.
    ExportService::exportAssetNow(asset, exported);
    EXPECT_EQ(readAll(exported), original);
}

TEST_F(DerivedImageRegeneratorTest, RequestsForOneAssetRunInOrderAndTheLastOneRemains) {
    // Each pair is requested at once on the shared worker, which would otherwise run them side
    // by side; the second request's picture must be what remains.
    for (const bool rerenderLast : {true, false}) {
        const LibraryAsset asset = dngAsset();
        Completions<bool> done;
        const auto requestRegeneration = [&] {
            regenerator.scheduleDerivedImageRegeneration(
                asset, BackgroundWorker::shared(),
                [&](WorkResult<QString> r) { done.add("regenerate", r.isSuccess()); });
        };
        const auto requestRerender = [&] {
            regenerator.rerenderDevelopedAsset(asset, croppedEdit(), BackgroundWorker::shared(),
                                               [&](std::exception_ptr e) { done.add("rerender", !e); });
        };
        if (rerenderLast) {
            requestRegeneration();
            requestRerender();
        } else {
            requestRerender();
            requestRegeneration();
        }
        ASSERT_TRUE(done.await(2));
        // Completions arrive in request order, so the second request ran after the first.
        EXPECT_EQ(done.order, rerenderLast ? QStringList({"regenerate", "rerender"})
                                           : QStringList({"rerender", "regenerate"}));
        EXPECT_EQ(done.results, QList<bool>({true, true}));
        // The crop leaves 300x400 when the rerender came last; a regeneration last restores the
        // full 600x400.
        const QSize expected = rerenderLast ? QSize(kWidth / 2, kHeight) : QSize(kWidth, kHeight);
        EXPECT_EQ(imageSize(fullDefinitionFilePath(asset, false)), expected);
        EXPECT_EQ(imageSize(*asset.previewPath), expected);
        EXPECT_TRUE(temporaryFiles(asset).isEmpty());
    }
}

} // namespace
} // namespace tavrin
