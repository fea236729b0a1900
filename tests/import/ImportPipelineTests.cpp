#include "ImportPipelineFixture.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "catalog/UnreadableFileError.h"
#include "core/Identifiers.h"
#include "import/ImportService.h"
#include "rendering/ImageDecoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <QTimeZone>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {
namespace {

using namespace test;
using Phase = ImportBatchPhase;

TEST_F(ImportPipelineTest, BatchesReportThreePhasesInWalkOrder) {
    const QString dir = folder(QStringLiteral("five"));
    jpegs(dir, 5);
    RecordingHandler recorder;
    EXPECT_EQ(service.importFolder(dir, 2, recorder.handler()), (ImportFolderResult{5, 5, {}, {}, {}}));

    ASSERT_EQ(recorder.calls.size(), 9u);
    EXPECT_EQ(recorder.phases(), QList<Phase>({Phase::placeholder, Phase::metadata, Phase::previews, Phase::placeholder,
                                               Phase::metadata, Phase::previews, Phase::placeholder, Phase::metadata,
                                               Phase::previews}));
    QStringList reported;
    for (size_t batch = 0; batch < 3; ++batch) {
        const auto& placeholders = recorder.calls[batch * 3].assets;
        EXPECT_EQ(placeholders.size(), batch < 2 ? 2 : 1);
        // Later phases carry the same files, in the same order, with the same identities.
        for (size_t phase = 1; phase < 3; ++phase) {
            const auto& later = recorder.calls[batch * 3 + phase].assets;
            EXPECT_EQ(paths(later), paths(placeholders));
            for (qsizetype i = 0; i < later.size(); ++i) {
                EXPECT_EQ(later[i].id, placeholders[i].id);
            }
        }
        reported << paths(placeholders);
        for (const auto& asset : recorder.calls[batch * 3 + 1].assets) {
            EXPECT_EQ(asset.width, 40);
            EXPECT_FALSE(asset.thumbnailPath);
        }
        for (const auto& asset : recorder.calls[batch * 3 + 2].assets) {
            ASSERT_TRUE(asset.thumbnailPath && asset.previewPath);
            EXPECT_TRUE(isJpegFile(*asset.thumbnailPath));
            EXPECT_TRUE(isJpegFile(*asset.previewPath));
        }
    }
    EXPECT_EQ(reported, walkOrder(dir));
}

TEST_F(ImportPipelineTest, TheFirstBatchHasASizeOfItsOwn) {
    const QString dir = folder(QStringLiteral("six"));
    jpegs(dir, 6);
    const struct {
        int first;
        int later;
        QList<qsizetype> sizes;
    } cases[] = {{1, 3, {1, 3, 2}}, {4, 1, {4, 1, 1}}, {0, 10, {1, 5}}, {10, 2, {6}}};
    for (const auto& c : cases) {
        RecordingHandler recorder;
        EXPECT_EQ(service.importFolder(dir, c.first, c.later, recorder.handler()), (ImportFolderResult{6, 6, {}, {}, {}}));
        QList<qsizetype> sizes;
        QStringList reported;
        for (const auto& call : recorder.calls) {
            if (call.phase == Phase::previews) {
                sizes << call.assets.size();
                reported << paths(call.assets);
            }
        }
        EXPECT_EQ(sizes, c.sizes) << c.first << " then " << c.later;
        EXPECT_EQ(reported, walkOrder(dir));
    }
}

// With a screen order the walk catalogues every photo first (placeholder and metadata reports,
// batch by batch), and the previews follow the screen: the photo it shows on its own as soon as
// it is catalogued, then the photos it names, in its order, then the others in walk order. The
// first file keeps its three reports together.
TEST_F(ImportPipelineTest, WithAScreenOrderEveryPhotoIsCataloguedFirstAndThePreviewsFollowTheScreen) {
    const QString dir = folder(QStringLiteral("screen"));
    jpegs(dir, 25);
    const QStringList walked = walkOrder(dir);
    RecordingHandler recorder;
    // The screen shows the sixth photo of the walk on its own, and the last twelve in a grid,
    // the last one first.
    std::mutex mutex;
    const ImportService::ScreenOrder screen = [&] {
        // Also asked by the steps of a batch of previews, on the worker.
        const std::lock_guard lock(mutex);
        ImportService::ScreenDemand demand;
        for (const auto& call : recorder.calls) {
            if (call.phase == Phase::metadata) {
                for (const LibraryAsset& asset : call.assets) {
                    const qsizetype place = walked.indexOf(asset.filePath);
                    if (place >= 13) {
                        demand.order.prepend(asset.id);
                    } else if (place == 5) {
                        demand.shown = asset.id;
                    }
                }
            }
        }
        return demand;
    };
    EXPECT_EQ(service.importFolder(dir, 1, 10, recorder.handler(), screen), (ImportFolderResult{25, 25, {}, {}, {}}));

    EXPECT_EQ(recorder.phases(),
              QList<Phase>({Phase::placeholder, Phase::metadata, Phase::previews, Phase::placeholder, Phase::metadata,
                            Phase::previews, Phase::placeholder, Phase::metadata, Phase::placeholder, Phase::metadata,
                            Phase::previews, Phase::previews, Phase::previews}));
    QStringList catalogued;
    QStringList previews;
    QList<qsizetype> sizes;
    for (const auto& call : recorder.calls) {
        if (call.phase == Phase::placeholder) {
            catalogued << paths(call.assets);
        } else if (call.phase == Phase::previews) {
            previews << paths(call.assets);
            sizes << call.assets.size();
            for (const LibraryAsset& asset : call.assets) {
                EXPECT_TRUE(asset.thumbnailPath && isJpegFile(*asset.thumbnailPath));
            }
        }
    }
    EXPECT_EQ(catalogued, walked);
    // The first file; the shown one; the ten the screen wants first, in its order; then the two
    // it wants after them and the rest in walk order.
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 1, 10, 10, 3}));
    QStringList expected{walked[0], walked[5]};
    for (int i = 24; i >= 13; --i) {
        expected << walked[i];
    }
    for (int i = 1; i <= 12; ++i) {
        if (i != 5) {
            expected << walked[i];
        }
    }
    EXPECT_EQ(previews, expected);
}

// A photo the user opens while the previews are made (every photo catalogued) is made next, in a
// batch of its own: the batch under way starts no further photo once its first turn (a photo per
// core) has begun, and what it did not start comes after, in the screen's order as before.
TEST_F(ImportPipelineTest, APhotoOpenedWhileThePreviewsAreMadeGoesNextAlone) {
    // The screen is asked twice before a batch of previews (the photo shown on its own, then
    // the order) and then by the batch's steps: from then on it shows the last photo.
    std::mutex mutex;
    int askedOnceCatalogued = 0;
    RecordingHandler recorder;
    const QString dir = folder(QStringLiteral("opened"));
    jpegs(dir, 25);
    const QStringList walked = walkOrder(dir);
    const ImportService::ScreenOrder screen = [&] {
        const std::lock_guard lock(mutex);
        ImportService::ScreenDemand demand;
        qsizetype catalogued = 0;
        std::optional<QUuid> last;
        for (const auto& call : recorder.calls) {
            for (const LibraryAsset& asset : call.assets) {
                catalogued += call.phase == Phase::placeholder ? 1 : 0;
                if (call.phase == Phase::metadata && asset.filePath == walked[24]) {
                    last = asset.id;
                }
            }
        }
        if (catalogued == walked.size() && ++askedOnceCatalogued > 2) {
            demand.shown = last;
        }
        return demand;
    };
    EXPECT_EQ(service.importFolder(dir, 1, 10, recorder.handler(), screen), (ImportFolderResult{25, 25, {}, {}, {}}));
    QStringList previews;
    QList<qsizetype> sizes;
    for (const auto& call : recorder.calls) {
        if (call.phase == Phase::previews) {
            previews << paths(call.assets);
            sizes << call.assets.size();
        }
    }
    // The first file; the first turn of the batch after the walk; the opened photo alone; the
    // rest in walk order.
    const qsizetype turn = std::min<qsizetype>(ImportService::previewTurnWidth(), 10);
    ASSERT_GE(sizes.size(), 3);
    EXPECT_EQ(sizes.mid(0, 3), (QList<qsizetype>{1, turn, 1}));
    EXPECT_EQ(previews, walked.mid(0, turn + 1) + QStringList{walked[24]} + walked.mid(turn + 1, 23 - turn));
}

TEST_F(ImportPipelineTest, BatchSizeBelowOneCountsAsOneAndEmptyFoldersReportNothing) {
    const QString dir = folder(QStringLiteral("two"));
    jpegs(dir, 2);
    for (int size : {0, -3}) {
        RecordingHandler recorder;
        EXPECT_EQ(service.importFolder(dir, size, recorder.handler()).fileCount, 2);
        ASSERT_EQ(recorder.calls.size(), 6u) << size;
        for (const auto& call : recorder.calls) {
            EXPECT_EQ(call.assets.size(), 1);
        }
    }
    RecordingHandler recorder;
    EXPECT_EQ(service.importFolder(folder(QStringLiteral("empty")), 1, recorder.handler()), ImportFolderResult{});
    EXPECT_EQ(service.importFolder(home.path() + QStringLiteral("/missing"), 1, recorder.handler()), ImportFolderResult{});
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ImportPipelineTest, EveryFormatGetsTheSameThreeCacheFiles) {
    const QString dir = folder(QStringLiteral("formats"));
    EXPECT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/wide.jpg"), fixtures::makeTestPattern(1300, 700)));
    EXPECT_TRUE(fixtures::writePNG(dir + QStringLiteral("/flat.png"), fixtures::makeTestPattern(300, 200)));
    EXPECT_TRUE(fixtures::writeHEIC(dir + QStringLiteral("/phone.heic"), fixtures::makeTestPattern(320, 240)));
    EXPECT_TRUE(fixtures::writeDNG(dir + QStringLiteral("/raw.dng"), 96, 64, fixtures::DNGKind::linearRGB));
    RecordingHandler recorder;
    ASSERT_EQ(service.importFolder(dir, 4, recorder.handler()).fileCount, 4);
    ASSERT_EQ(recorder.calls.size(), 3u);
    for (const LibraryAsset& asset : recorder.calls[2].assets) {
        SCOPED_TRACE(asset.fileName.toStdString());
        const QString fullDefinition = fullDefinitionFilePath(asset, false);
        ASSERT_TRUE(isJpegFile(fullDefinition));
        ASSERT_TRUE(isJpegFile(*asset.previewPath));
        ASSERT_TRUE(isJpegFile(*asset.thumbnailPath));
        const QSize full = imageSizeOf(fullDefinition);
        const QSize preview = imageSizeOf(*asset.previewPath);
        const QSize thumbnail = imageSizeOf(*asset.thumbnailPath);
        EXPECT_LE(std::max(preview.width(), preview.height()), 1024);
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 256);
        if (asset.fileName == QLatin1String("wide.jpg")) {
            EXPECT_EQ(full, QSize(1300, 700));
            EXPECT_EQ(preview.width(), 1024);
            EXPECT_EQ(thumbnail.width(), 256);
        } else {
            EXPECT_EQ(full, preview);  // never enlarged
        }
        // Cache files are filed under the capture date the metadata phase set.
        EXPECT_TRUE(asset.thumbnailPath->contains(yearMonthDayFolderName(assetStorageDate(asset))));
    }
}


void makeUnreadable(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a photo at all");
}

TEST_F(ImportPipelineTest, AnUnreadableFileIsReportedAndTheImportGoesOn) {
    const QString dir = folder(QStringLiteral("corrupt"));
    jpegs(dir, 5);
    const QStringList order = walkOrder(dir);
    makeUnreadable(order[2]);
    const QString badName = QFileInfo(order[2]).fileName();
    struct Case {
        int batchSize;
        QList<Phase> phases;  // of the batch that holds the unreadable file
    };
    const Case cases[] = {
        {1, {Phase::placeholder, Phase::metadata, Phase::unreadable}},
        {2, {Phase::placeholder, Phase::metadata, Phase::previews, Phase::unreadable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batchSize);
        test::TempDataHome fresh;  // a catalog of its own
        CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
        RecordingHandler recorder;
        recorder.catalog = &catalog;
        const ImportFolderResult result = service.importFolder(dir, c.batchSize, recorder.handler());
        EXPECT_EQ(result.fileCount, 5);
        EXPECT_EQ(result.importedCount, 4);
        EXPECT_EQ(result.unreadableFileNames(), QStringList{badName});
        ASSERT_EQ(result.unreadableFiles.size(), 1);
        EXPECT_EQ(result.unreadableFiles[0], (ImportProblem{order[2], QStringLiteral("the picture cannot be read")}));

        // The batch with the unreadable file: its later reports leave it out, and the report of
        // it carries the record as the handler last returned it.
        const int first = c.batchSize == 1 ? 6 : 3;
        QList<Phase> phases;
        for (size_t i = first; i < first + size_t(c.phases.size()); ++i) {
            phases << recorder.calls[i].phase;
        }
        EXPECT_EQ(phases, c.phases);
        const HandlerCall& dropped = recorder.calls[first + size_t(c.phases.size()) - 1];
        ASSERT_EQ(dropped.assets.size(), 1);
        EXPECT_EQ(dropped.assets.front().filePath, order[2]);
        EXPECT_EQ(dropped.assets.front().id, catalog.assetByFilePath(order[2])->id);
        for (const HandlerCall& call : recorder.calls) {
            if (call.phase == Phase::previews) {
                EXPECT_FALSE(paths(call.assets).contains(order[2]));
            }
        }
        EXPECT_TRUE(existingCacheFiles(dropped.assets.front()).isEmpty());

        // The files after it are imported completely.
        for (const int i : {0, 1, 3, 4}) {
            const auto stored = catalog.assetByFilePath(order[i]);
            ASSERT_TRUE(stored) << i;
            ASSERT_TRUE(stored->thumbnailPath) << i;
            EXPECT_TRUE(isJpegFile(*stored->thumbnailPath));
            EXPECT_EQ(existingCacheFiles(*stored).size(), 3);  // no temporary file left
        }
    }
}

TEST_F(ImportPipelineTest, AFileTheCatalogCannotReadIsNamedAndTheRestOfItsBatchGoesOn) {
    const QString dir = folder(QStringLiteral("locked"));
    jpegs(dir, 4);
    const QStringList order = walkOrder(dir);
    // The catalog refuses every placeholder report that holds the file, storing nothing of it.
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    const ImportBatchHandler storing = recorder.handler();
    const ImportBatchHandler handler = [&](const QList<LibraryAsset>& assets, Phase phase) {
        if (phase == Phase::placeholder && paths(assets).contains(order[1])) {
            throw UnreadableFileError(order[1], EACCES);
        }
        return storing(assets, phase);
    };
    const ImportFolderResult result = service.importFolder(dir, 3, handler);
    EXPECT_EQ(result.fileCount, 4);
    EXPECT_EQ(result.importedCount, 3);
    EXPECT_EQ(result.unreadableFiles,
              QList<ImportProblem>{(ImportProblem{order[1], QStringLiteral("Permission denied")})});
    EXPECT_EQ(catalog.assetByFilePath(order[1]), std::nullopt);
    for (const int i : {0, 2, 3}) {
        const auto stored = catalog.assetByFilePath(order[i]);
        ASSERT_TRUE(stored && stored->thumbnailPath) << i;
        EXPECT_EQ(existingCacheFiles(*stored).size(), 3);
    }
    // The file takes no part in any report of its batch, and no report of it is made.
    EXPECT_EQ(recorder.phases(),
              (QList<Phase>{Phase::placeholder, Phase::metadata, Phase::previews, Phase::placeholder, Phase::metadata,
                            Phase::previews}));
    EXPECT_EQ(paths(recorder.calls[0].assets), (QStringList{order[0], order[2]}));

    // A refusal naming a file outside the report ends the import, as any other failure does.
    test::TempDataHome fresh;
    const ImportBatchHandler refusing = [&](const QList<LibraryAsset>&, Phase) -> std::optional<QList<LibraryAsset>> {
        throw UnreadableFileError(home.path() + QStringLiteral("/elsewhere.jpg"), EIO);
    };
    EXPECT_THROW(service.importFolder(dir, 3, refusing), UnreadableFileError);
}

TEST_F(ImportPipelineTest, AFileThatBecameUnreadableKeepsTheCacheFilesOfItsStoredAsset) {
    const QString dir = folder(QStringLiteral("spoilt"));
    const QStringList files = jpegs(dir, 2);
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler first;
    first.catalog = &catalog;
    ASSERT_EQ(service.importFolder(dir, 1, first.handler()).fileCount, 2);
    const LibraryAsset before = *catalog.assetByFilePath(files[0]);
    const QStringList caches = existingCacheFiles(before);
    ASSERT_EQ(caches.size(), 3);
    QList<QByteArray> contents;
    for (const QString& cache : caches) {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents << file.readAll();
    }

    makeUnreadable(files[0]);
    RecordingHandler second;
    second.catalog = &catalog;
    EXPECT_EQ(service.importFolder(dir, 1, second.handler()).unreadableFileNames(), QStringList{QStringLiteral("IMG_1.jpg")});
    ASSERT_EQ(second.calls[2].phase, Phase::unreadable);
    EXPECT_EQ(second.calls[2].assets.front().id, before.id);  // the stored identity
    EXPECT_EQ(existingCacheFiles(before), caches);
    for (qsizetype i = 0; i < caches.size(); ++i) {
        QFile file(caches[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents[i]) << caches[i].toStdString();
    }
}

TEST_F(ImportPipelineTest, CacheFilesThatCannotBeWrittenStillEndTheImport) {
    const QString dir = folder(QStringLiteral("nowhere"));
    jpegs(dir, 2);
    // A file where the full-definition folder belongs: no cache file can be made for any photo.
    QFile blocker(applicationSupportDirectory() + QStringLiteral("/FullDefinition"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingHandler recorder;
    EXPECT_ANY_THROW(service.importFolder(dir, 1, recorder.handler()));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].phase, Phase::metadata);
}

TEST_F(ImportPipelineTest, AFullDiskEndsTheImportAndLeavesNoFileThatNoRowNames) {
    const QString dir = folder(QStringLiteral("full"));
    const QStringList small = jpegs(dir, 2);
    // A photo whose full-definition file is far larger than the space left.
    const QString large = dir + QStringLiteral("/IMG_9.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(large, fixtures::makePhotoLikePattern(2400, 1800)));
    const QString catalogPath = applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName;
    const auto everyCacheFile = [] {
        QStringList found;
        for (const QString& base : {previewsDirectory(), fullDefinitionDirectory()}) {
            QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                found << it.next();
            }
        }
        found.sort();
        return found;
    };
    {
        CatalogStore catalog(catalogPath);
        RecordingHandler recorder;
        recorder.catalog = &catalog;
        {
            const test::FileSizeLimit fullDisk(1024 * 1024);
            EXPECT_ANY_THROW(service.importFolder(dir, 3, recorder.handler()));
        }
        // The photos done before the disk was full are catalogued with their files; the other
        // left nothing behind, not even a temporary file.
        QStringList named;
        for (const QString& path : small) {
            const std::optional<LibraryAsset> stored = catalog.assetByFilePath(path);
            ASSERT_TRUE(stored && stored->thumbnailPath) << path.toStdString();
            EXPECT_EQ(existingCacheFiles(*stored).size(), 3);
            named << existingCacheFiles(*stored);
        }
        const std::optional<LibraryAsset> failed = catalog.assetByFilePath(large);
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->thumbnailPath);
        EXPECT_TRUE(existingCacheFiles(*failed).isEmpty());
        named.sort();
        EXPECT_EQ(everyCacheFile(), named);
    }

    // When the catalog cannot take the batch's report either, the files it would have named go.
    test::TempDataHome fresh;
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler refusing;
    refusing.catalog = &catalog;
    refusing.failOnCall = 2; // the previews report
    EXPECT_ANY_THROW(service.importFolder(dir, 3, refusing.handler()));
    ASSERT_EQ(refusing.calls.size(), 3u);
    EXPECT_EQ(refusing.calls[2].phase, Phase::previews);
    EXPECT_EQ(refusing.calls[2].assets.size(), 3);
    EXPECT_TRUE(everyCacheFile().isEmpty());
}

TEST_F(ImportPipelineTest, AFileTheCatalogAnswersWithAnotherPathsAssetIsNotImportedAgain) {
    const QString dir = folder(QStringLiteral("twins"));
    jpegs(dir, 3);
    // The catalog answers the second file with the first's stored record: its content is
    // already catalogued there.
    std::vector<HandlerCall> calls;
    const ImportBatchHandler handler = [&](const QList<LibraryAsset>& assets,
                                           Phase phase) -> std::optional<QList<LibraryAsset>> {
        calls.push_back({phase, assets});
        QList<LibraryAsset> stored = assets;
        if (phase == Phase::placeholder && stored.size() > 1) {
            stored[1] = stored[0];
        }
        return stored;
    };
    const ImportFolderResult result = service.importFolder(dir, 3, handler);
    EXPECT_EQ(result.fileCount, 3);
    EXPECT_EQ(result.importedCount, 2);
    EXPECT_TRUE(result.unreadableFiles.isEmpty());
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[0].assets.size(), 3);
    EXPECT_EQ(result.alreadyCatalogued, (QList<AlreadyCataloguedFile>{
                                            {calls[0].assets[1].filePath, calls[0].assets[0].filePath}}));
    EXPECT_EQ(calls[1].assets.size(), 2);
    ASSERT_EQ(calls[2].assets.size(), 2);
    EXPECT_NE(calls[2].assets[0].id, calls[2].assets[1].id);
    for (const LibraryAsset& asset : calls[2].assets) {
        EXPECT_EQ(existingCacheFiles(asset).size(), 3);
    }
}


TEST_F(ImportPipelineTest, ReimportKeepsIdentityAndReplacesTheCacheFiles) {
    const QString dir = folder(QStringLiteral("again"));
    const QStringList files = jpegs(dir, 2);
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler first;
    first.catalog = &catalog;
    ASSERT_EQ(service.importFolder(dir, 1, first.handler()).fileCount, 2);
    const LibraryAsset before = *catalog.assetByFilePath(files[0]);
    catalog.setPickedRejected(before.id, true, false);
    const QStringList caches{fullDefinitionFilePath(before, false), *before.previewPath, *before.thumbnailPath};
    for (const QString& cache : caches) {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("stale");
    }

    RecordingHandler second;
    second.catalog = &catalog;
    ASSERT_EQ(service.importFolder(dir, 1, second.handler()).fileCount, 2);
    const LibraryAsset after = *catalog.assetByFilePath(files[0]);
    EXPECT_EQ(after.id, before.id);
    EXPECT_TRUE(after.isPicked);
    EXPECT_EQ(after.thumbnailPath, before.thumbnailPath);
    EXPECT_EQ(after.previewPath, before.previewPath);
    for (const QString& cache : caches) {
        EXPECT_TRUE(isJpegFile(cache)) << cache.toStdString();
    }
    EXPECT_EQ(catalog.countAssets(LibrarySearchState{}), 2);

    // A file moved to a new folder keeps its stored identity at its new path.
    const QString moved = folder(QStringLiteral("again/moved")) + QStringLiteral("/IMG_1.jpg");
    ASSERT_TRUE(QFile::rename(files[0], moved));
    RecordingHandler third;
    third.catalog = &catalog;
    ASSERT_EQ(service.importFolder(dir, 1, third.handler()).fileCount, 2);
    EXPECT_EQ(catalog.countAssets(LibrarySearchState{}), 2);
    const auto relocated = catalog.assetByFilePath(moved);
    ASSERT_TRUE(relocated);
    EXPECT_EQ(relocated->id, before.id);
    EXPECT_TRUE(relocated->isPicked);
}

TEST_F(ImportPipelineTest, HandlerFailureEndsTheImportAtOnce) {
    const QString dir = folder(QStringLiteral("refused"));
    jpegs(dir, 3);
    RecordingHandler recorder;
    recorder.failOnCall = 1;
    try {
        service.importFolder(dir, 2, recorder.handler());
        ADD_FAILURE() << "the import went on";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), QStringLiteral("handler refused"));
    }
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(ImportPipelineTest, AHandlerThatDoesNotAnswerWithTheStoredRecordsEndsTheImport) {
    const QString dir = folder(QStringLiteral("unanswered"));
    jpegs(dir, 2);
    for (const Phase failing : {Phase::placeholder, Phase::metadata, Phase::previews}) {
        for (const bool none : {true, false}) {
            SCOPED_TRACE(static_cast<int>(failing) * 2 + (none ? 1 : 0));
            int calls = 0;
            const ImportBatchHandler handler =
                [&](const QList<LibraryAsset>& assets, Phase phase) -> std::optional<QList<LibraryAsset>> {
                ++calls;
                if (phase != failing) {
                    return assets;
                }
                return none ? std::nullopt : std::optional<QList<LibraryAsset>>(assets.mid(1));
            };
            try {
                service.importFolder(dir, 2, handler);
                ADD_FAILURE() << "the import went on";
            } catch (const Error& error) {
                EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp"));
                EXPECT_EQ(error.code(), 1);
            }
            EXPECT_EQ(calls, static_cast<int>(failing) + 1);
        }
    }
}

TEST_F(ImportPipelineTest, WithoutAnEngineFilesKeepTheirFileFactsAndGetCaches) {
    ImportService withoutEngine(QStringLiteral("native JPEG only"), nullptr, std::make_shared<NativeExportService>());
    const QString dir = folder(QStringLiteral("noengine"));
    const QStringList files = jpegs(dir, 2);
    const QList<LibraryAsset> assets = withoutEngine.collectFolderAssets(dir);
    ASSERT_EQ(assets.size(), 2);
    for (const LibraryAsset& asset : assets) {
        EXPECT_EQ(asset.fileFormat, QStringLiteral("JPG"));
        EXPECT_GT(asset.fileSize, 0);
        EXPECT_TRUE(asset.capturedAt);
        // No metadata gave a size: the size the picture decoded at.
        EXPECT_EQ(QSize(asset.width, asset.height), QSize(40, 30));
        EXPECT_TRUE(asset.thumbnailPath && isJpegFile(*asset.thumbnailPath));
    }
    const LibraryAsset single = service.importSingleFile(files[0]);
    EXPECT_EQ(single.width, 40);
    EXPECT_TRUE(single.previewPath && isJpegFile(*single.previewPath));
}

// Assets told apart by their rating, 0 to count - 1.
QList<LibraryAsset> numberedAssets(int count) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < count; ++i) {
        LibraryAsset asset;
        asset.rating = i;
        assets << asset;
    }
    return assets;
}

TEST(ImportConcurrentMap, OrderFailureAndProgressOnABusyWorker) {
    BackgroundWorker worker(1);
    ImportService service(QStringLiteral("map"), nullptr, std::make_shared<NativeExportService>(),
                          ImportService::defaultSupportedImageExtensions(), &worker);
    const QList<LibraryAsset> inputs = numberedAssets(6);
    // The worker's only thread is busy for the whole call: the caller must carry the work itself.
    std::atomic<bool> release = false;
    worker.submit([&] {
        while (!release) {
            QThread::msleep(1);
        }
    });
    const auto results = service.mapAssetsConcurrently(inputs, [](const LibraryAsset& asset) {
        QThread::msleep(static_cast<unsigned long>(6 - asset.rating));
        LibraryAsset out = asset;
        out.fileName = QString::number(asset.rating);
        return out;
    });
    release = true;
    ASSERT_EQ(results.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results[i].fileName, QString::number(i));
    }

    // Many elements on several threads at once, again and again: every result in its place.
    BackgroundWorker wide(4);
    ImportService parallel(QStringLiteral("map"), nullptr, std::make_shared<NativeExportService>(),
                           ImportService::defaultSupportedImageExtensions(), &wide);
    const QList<LibraryAsset> many = numberedAssets(64);
    for (int round = 0; round < 20; ++round) {
        const auto mapped = parallel.mapAssetsConcurrently(many, [](const LibraryAsset& asset) {
            LibraryAsset out = asset;
            out.iso = QString::number(asset.rating * 2);
            return out;
        });
        ASSERT_EQ(mapped.size(), 64);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(mapped[i].iso, QString::number(i * 2));
        }
    }

    // A failure comes out once every started step has ended.
    std::atomic<int> ended = 0;
    try {
        parallel.mapAssetsConcurrently(inputs, [&](const LibraryAsset& asset) {
            QThread::msleep(asset.rating == 1 ? 0 : 20);
            ++ended;
            if (asset.rating == 1) {
                throw Error(QStringLiteral("Test"), 1, QStringLiteral("step failed"));
            }
            return asset;
        });
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), QStringLiteral("step failed"));
    }
    EXPECT_EQ(ended.load(), 6);
}

// Mean absolute difference of two pictures of one size over every channel (0…255); NaN when
// their sizes differ.
double meanCacheDifference(const QString& a, const QString& b) {
    const QImage x = decodeImageFile(a, ImageOrientation::asStored).convertToFormat(QImage::Format_RGB888);
    const QImage y = decodeImageFile(b, ImageOrientation::asStored).convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size()) {
        return NAN;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int i = 0; i < x.width() * 3; ++i) {
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
        }
    }
    return sum / (double(x.width()) * x.height() * 3);
}

fixtures::JPEGVariant jpegVariant(int orientation, bool progressive = false, bool cmyk = false) {
    fixtures::JPEGVariant variant;
    variant.orientation = orientation;
    variant.progressive = progressive;
    variant.cmyk = cmyk;
    return variant;
}

TEST_F(ImportPipelineTest, CacheFilesFromOneDecodeMatchThoseScaledFromTheFullDefinition) {
    const QString dir = folder(QStringLiteral("one-decode"));
    // Large enough that the preview comes from a DCT-reduced decode.
    const QImage picture = fixtures::makePhotoLikePattern(1600, 1200);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ASSERT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/o%1.jpg").arg(orientation), picture,
                                        jpegVariant(orientation)));
    }
    ASSERT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/progressive.jpg"), picture,
                                    jpegVariant(6, true)));
    ASSERT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/cmyk.jpg"), picture, jpegVariant(0, false, true)));
    ASSERT_TRUE(fixtures::writePNG(dir + QStringLiteral("/flat.png"), picture, 8));
    ASSERT_TRUE(fixtures::writeDNG(dir + QStringLiteral("/raw.dng"), 320, 240, fixtures::DNGKind::bayerRGGB, 6));
    RecordingHandler recorder;
    const ImportFolderResult result = service.importFolder(dir, 1, 4, recorder.handler());
    ASSERT_EQ(result.importedCount, 12);

    // The files the full-definition road makes: the original decoded and encoded at full size,
    // the preview and the thumbnail scaled from that file.
    const NativeExportService exporter;
    const QString reference = folder(QStringLiteral("reference"));
    int checked = 0;
    for (const HandlerCall& call : recorder.calls) {
        if (call.phase != Phase::previews) {
            continue;
        }
        for (const LibraryAsset& asset : call.assets) {
            SCOPED_TRACE(asset.fileName.toStdString());
            ++checked;
            const QString fullDefinition = reference + QStringLiteral("/fd.jpg");
            exporter.exportRAWToJPEG(asset.filePath, fullDefinition, 0.9);
            exporter.exportResizedJPEG(fullDefinition, reference + QStringLiteral("/preview.jpg"), 1024, 0.9);
            exporter.exportResizedJPEG(fullDefinition, reference + QStringLiteral("/thumbnail.jpg"), 256, 0.9);
            // Within JPEG noise of each other, at the same size and orientation.
            ASSERT_TRUE(QFileInfo::exists(fullDefinitionFilePath(asset, false)));
            EXPECT_LT(meanCacheDifference(fullDefinitionFilePath(asset, false), fullDefinition), 3.0);
            EXPECT_LT(meanCacheDifference(*asset.previewPath, reference + QStringLiteral("/preview.jpg")), 3.0);
            EXPECT_LT(meanCacheDifference(*asset.thumbnailPath, reference + QStringLiteral("/thumbnail.jpg")), 3.0);
        }
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(ImportPipelineTest, EveryThumbnailComesBeforeAnyFullDefinitionThatNeedsATurn) {
    const QString dir = folder(QStringLiteral("turned"));
    // Large enough for a DCT-reduced preview decode, and sides of whole coding blocks.
    for (int i = 1; i <= 5; ++i) {
        QImage stored = fixtures::makePhotoLikePattern(1280, 960);
        stored.setPixel(i, 0, qRgb(255, 0, 0));
        ASSERT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/IMG_%1.jpg").arg(i), stored, 6));
    }
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    QList<LibraryAsset> reported;
    int fullDefinitionsSeen = 0;
    ImportBatchHandler record = recorder.handler();
    const ImportFolderResult result =
        service.importFolder(dir, 1, 2, [&](const QList<LibraryAsset>& assets, Phase phase) {
            if (phase == Phase::previews) {
                reported += assets;
                for (const LibraryAsset& asset : reported) {
                    EXPECT_TRUE(QFileInfo::exists(*asset.thumbnailPath) && QFileInfo::exists(*asset.previewPath));
                    fullDefinitionsSeen += QFileInfo::exists(fullDefinitionFilePath(asset, false)) ? 1 : 0;
                }
            }
            return record(assets, phase);
        });
    EXPECT_EQ(result.importedCount, 5);
    for (const ImportProblem& problem : result.unreadableFiles) {
        ADD_FAILURE() << problem.path.toStdString() << ": " << problem.reason.toStdString();
    }
    EXPECT_EQ(reported.size(), 5);
    EXPECT_EQ(fullDefinitionsSeen, 0);
    // When the import returns, every file is there, upright, with no temporary file beside it.
    for (const LibraryAsset& asset : reported) {
        EXPECT_EQ(imageSizeOf(fullDefinitionFilePath(asset, false)), QSize(960, 1280));
        EXPECT_EQ(existingCacheFiles(asset).size(), 3);
    }
}

// The turned files' full-definition files are written below the screen's work: on threads of
// their own at the lowest priority (never the worker the screen's decodes use), and not while the
// screen waits for a picture.
TEST_F(ImportPipelineTest, TheFullSizeWorkRunsBelowTheScreenAndWaitsWhileTheScreenDoes) {
    const QString dir = folder(QStringLiteral("turned-below"));
    // Larger than a preview, so that the full-size file needs a turn of its own.
    for (int i = 1; i <= 4; ++i) {
        QImage stored = fixtures::makePhotoLikePattern(1280, 960);
        stored.setPixel(i, 0, qRgb(255, 0, 0));
        ASSERT_TRUE(fixtures::writeJPEG(dir + QStringLiteral("/IMG_%1.jpg").arg(i), stored, 6));
    }
    BackgroundWorker worker(2);
    ImportService below(QStringLiteral("engine metadata, native JPEG"), bridge, std::make_shared<NativeExportService>(),
                        ImportService::defaultSupportedImageExtensions(), &worker);
    std::mutex mutex;
    QList<LibraryAsset> reported;
    int asked = 0;
    int writtenWhileBusy = 0;
    std::set<int> niceValues;
    int onTheWorker = 0;
    // One writer per core, up to four, and never more than files: each writer asks before its
    // first file and waits there (a few seconds at most) for the others, so the most seen
    // waiting at once is how many write at once.
    const int writersExpected = std::min(4, std::clamp(QThread::idealThreadCount(), 1, 4));
    std::set<std::thread::id> writers;
    int waitingAtOnce = 0;
    int mostAtOnce = 0;
    std::condition_variable arrived;
    // The screen waits for a picture during the first five questions, then no more.
    below.setScreenWorkPending([&] {
        std::unique_lock lock(mutex);
        niceValues.insert(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))));
        onTheWorker += worker.queue().contains(QThread::currentThread()) ? 1 : 0;
        if (writers.insert(std::this_thread::get_id()).second) {
            mostAtOnce = std::max(mostAtOnce, ++waitingAtOnce);
            arrived.notify_all();
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return int(writers.size()) >= writersExpected; });
            --waitingAtOnce;
        }
        if (++asked > 5) {
            return false;
        }
        for (const LibraryAsset& asset : reported) {
            writtenWhileBusy += QFileInfo::exists(fullDefinitionFilePath(asset, false)) ? 1 : 0;
        }
        return true;
    });
    const ImportFolderResult result = below.importFolder(dir, 1, 2, [&](const QList<LibraryAsset>& assets, Phase phase) {
        if (phase == Phase::previews) {
            const std::lock_guard lock(mutex);
            reported += assets;
        }
        return std::optional<QList<LibraryAsset>>(assets);
    });
    EXPECT_EQ(result.importedCount, 4);
    EXPECT_GT(asked, 5);
    EXPECT_EQ(writtenWhileBusy, 0);
    EXPECT_EQ(niceValues, std::set<int>{19});
    EXPECT_EQ(onTheWorker, 0);
    EXPECT_EQ(int(writers.size()), writersExpected);
    EXPECT_EQ(mostAtOnce, writersExpected);
    ASSERT_EQ(reported.size(), 4);
    for (const LibraryAsset& asset : reported) {
        EXPECT_EQ(imageSizeOf(fullDefinitionFilePath(asset, false)), QSize(960, 1280));
    }
}

TEST_F(ImportPipelineTest, APlaceholderSortsByTheCaptureDateItWillKeep) {
    const QString dir = folder(QStringLiteral("dated"));
    const QStringList files = jpegs(dir, 2);
    fixtures::ExifFields fields;
    fields.dateTimeOriginal = QStringLiteral("2015:06:01 10:20:30");
    fields.offsetTimeOriginal = QStringLiteral("+00:00");
    fixtures::writeExif(files[0], fields);
    RecordingHandler recorder;
    service.importFolder(dir, 2, recorder.handler());
    ASSERT_GE(recorder.calls.size(), 2u);
    ASSERT_EQ(recorder.calls[0].phase, Phase::placeholder);
    const QDateTime captured(QDate(2015, 6, 1), QTime(10, 20, 30), QTimeZone::utc());
    for (qsizetype i = 0; i < 2; ++i) {
        const LibraryAsset& placeholder = recorder.calls[0].assets[i];
        const LibraryAsset& merged = recorder.calls[1].assets[i];
        SCOPED_TRACE(placeholder.fileName.toStdString());
        ASSERT_TRUE(placeholder.capturedAt && merged.capturedAt);
        EXPECT_EQ(*placeholder.capturedAt, *merged.capturedAt);
        if (placeholder.filePath == files[0]) {
            EXPECT_EQ(placeholder.capturedAt->toUTC(), captured);
        } else {
            // Without a capture date the file's own date stays.
            EXPECT_EQ(*placeholder.capturedAt, QFileInfo(placeholder.filePath).lastModified().toUTC());
        }
        // The placeholder carries nothing else the engine read.
        EXPECT_EQ(placeholder.width, 0);
    }
}

} // namespace
} // namespace tavrin
