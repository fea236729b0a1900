#include "LibraryTestSupport.h"

#include "catalog/LibraryFolderTree.h"
#include "catalog/StorageLayout.h"
#include "fixtures/ImageFixtures.h"
#include "library/ImportBatchWriter.h"
#include "Unprivileged.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QHash>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

namespace tavrin {
namespace {

// Polls a condition from the import's own thread (which must not run the main thread's events)
// until it holds or a generous time has passed.
bool pollFromImportThread(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(60000)) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

class ImportStoreTest : public test::LibraryStoresTest {
protected:
    ImportStoreTest() {
        QObject::connect(&imports, &ImportStore::importProgressChanged,
                         [this] { progress.append(imports.importProgress()); });
    }

    // Small JPEGs, each with content of its own (the catalog tells files apart by content).
    QStringList writeJpegs(const QString& folder, int count) {
        QStringList made;
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const int serial = ++serial_;
            QImage pattern = fixtures::makeTestPattern(24, 16);
            pattern.setPixel(i % 24, (serial / 24) % 16, qRgb(255, 0, serial % 255));
            made.append(folder + QStringLiteral("/IMG_%1.jpg").arg(serial));
            EXPECT_TRUE(fixtures::writeJPEG(made.last(), pattern));
        }
        return made;
    }

    void importAndWait(const QString& folder) { ASSERT_TRUE(await(imports.importFolder(folder))); }

    // Photos catalogued without pictures, as an import cut short leaves them, in walk order.
    QList<LibraryAsset> cataloguedWithoutPictures(const QString& folder, int count) {
        writeJpegs(folder, count);
        QList<LibraryAsset> walkOrder;
        services.importService->forEachSupportedFile(
            folder, [&](const QString& path) { walkOrder.append(ImportService::makePlaceholderAsset(path)); });
        EXPECT_EQ(walkOrder.size(), count);
        catalog().upsertAssets(walkOrder);
        return walkOrder;
    }

    QList<LibraryAsset> catalogued() { return catalog().searchAssets(LibrarySearchState{}); }

    // An import runner that holds the import of `held` until released, and imports the rest at once.
    void holdImportOf(const QString& held) {
        imports.setImportRunner([this, held, service = services.importService](const QString& folder,
                                                                               const ImportBatchHandler& handler) {
            if (folder == held) {
                heldImportWaiting = true;
                while (!releaseHeldImport) {
                    QThread::msleep(2);
                }
            }
            return service->importFolder(folder, ImportStore::firstImportBatchSize, ImportStore::importBatchSize,
                                         handler);
        });
    }

    QList<std::optional<ImportProgressState>> progress;
    std::atomic<bool> heldImportWaiting{false};
    std::atomic<bool> releaseHeldImport{false};
    int serial_ = 0;
};

TEST_F(ImportStoreTest, AnImportCataloguesTheFolderAndFillsTheTreeAndTheWindow) {
    const QString root = makeFolder(QStringLiteral("card"));
    writeJpegs(root + QStringLiteral("/100"), 3);
    writeJpegs(root + QStringLiteral("/101"), 2);
    QDir().mkpath(root + QStringLiteral("/empty"));
    writeJpegs(root + QStringLiteral("/.hidden"), 1);
    const auto roots = test::countEmissions(&library, &LibraryStore::importRootPathsChanged);

    importAndWait(root);

    EXPECT_EQ(statuses, (QStringList{"Preparing import...", "Imported 5 assets"}));
    const QList<LibraryAsset> stored = catalogued();
    ASSERT_EQ(stored.size(), 5);
    // Every phase reached the catalog: the cache files of the previews phase are recorded, and
    // (no metadata engine here) the size the pictures decoded at.
    for (const LibraryAsset& asset : stored) {
        ASSERT_TRUE(asset.thumbnailPath.has_value());
        EXPECT_TRUE(QFile::exists(*asset.thumbnailPath));
        EXPECT_EQ(QSize(asset.width, asset.height), QSize(24, 16));
    }
    // The tree holds the folder's sub-folders with their counts (an empty one only while the
    // import ran); the hidden folder is neither walked nor shown.
    EXPECT_EQ(countOf(root + QStringLiteral("/100")), 3);
    EXPECT_EQ(countOf(root + QStringLiteral("/101")), 2);
    EXPECT_EQ(find(root + QStringLiteral("/empty")), nullptr);
    EXPECT_EQ(find(root + QStringLiteral("/.hidden")), nullptr);
    ASSERT_EQ(library.folderTree().size(), 1);
    EXPECT_EQ(library.folderTree()[0].assetCount, 5);
    // The window shows the imported folder.
    EXPECT_EQ(assets.searchFilters().folderPath, root);
    EXPECT_EQ(assets.visibleAssets().size(), 5);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 5);
    // The folder was an import root only while the import ran.
    EXPECT_EQ(*roots, 2);
    EXPECT_TRUE(library.importRootPaths().isEmpty());
    EXPECT_EQ(imports.activeImportSessions(), 0);
    EXPECT_EQ(imports.importProgress(), std::nullopt);
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.first(), (ImportProgressState{0, 5}));
    EXPECT_EQ(progress[progress.size() - 2], (ImportProgressState{5, 5}));
    EXPECT_EQ(progress.last(), std::nullopt);
}

TEST_F(ImportStoreTest, APhotoOpenedDuringAnImportGetsItsFullDefinitionBeforeTheOthersStillQueued) {
    // Turned JPEGs: their full-definition files wait for a turn of their own after every
    // thumbnail and preview (large enough for a reduced preview decode, sides of whole blocks).
    const QString root = makeFolder(QStringLiteral("turned"));
    constexpr int photoCount = 5;
    for (int i = 1; i <= photoCount; ++i) {
        QImage stored = fixtures::makePhotoLikePattern(1280, 960);
        stored.setPixel(i, 0, qRgb(255, 0, 0));
        ASSERT_TRUE(fixtures::writeJPEG(root + QStringLiteral("/IMG_%1.jpg").arg(i), stored, 6));
    }
    QList<std::pair<QUuid, bool>> marks;
    imports.setFullDefinitionGenerationSink([&](const QUuid& id, bool inProgress) { marks.append({id, inProgress}); });
    std::atomic<int> refreshes{0};
    imports.setPreviewRefreshSink([&] { ++refreshes; });

    // The import stops after the last photo's previews are stored, until the test lets it go on:
    // while it waits, none of the queued full-definition files can be written by its own order.
    std::mutex reportedMutex;
    QList<LibraryAsset> reported;
    std::atomic<bool> lastPreviewsStored{false};
    std::atomic<bool> goOn{false};
    imports.setImportRunner([&, service = services.importService](const QString& folder,
                                                                   const ImportBatchHandler& handler) {
        const ImportBatchHandler holding = [&, handler](const QList<LibraryAsset>& batch, ImportBatchPhase phase) {
            auto stored = handler(batch, phase);
            if (phase == ImportBatchPhase::previews && stored) {
                bool last = false;
                {
                    const std::lock_guard lock(reportedMutex);
                    reported += *stored;
                    last = reported.size() == photoCount;
                }
                if (last) {
                    lastPreviewsStored = true;
                    EXPECT_TRUE(pollFromImportThread([&] { return goOn.load(); }));
                }
            }
            return stored;
        };
        return service->importFolder(folder, ImportStore::firstImportBatchSize, ImportStore::importBatchSize,
                                     holding);
    });
    // Outside an import nothing is asked of anyone.
    LibraryAsset stranger = ImportService::makePlaceholderAsset(root + QStringLiteral("/IMG_1.jpg"));
    EXPECT_FALSE(imports.writeFullDefinitionFirst(stranger));

    const QFuture<void> imported = imports.importFolder(root);
    ASSERT_TRUE(test::waitUntil([&] { return lastPreviewsStored.load(); }, 60000));
    const LibraryAsset opened = [&] {
        const std::lock_guard lock(reportedMutex);
        return reported.last();
    }();
    const auto fullDefinitionExists = [](const LibraryAsset& asset) {
        return QFile::exists(fullDefinitionFilePath(asset, false));
    };
    ASSERT_FALSE(fullDefinitionExists(opened));
    // An asset the import does not hold changes nothing.
    EXPECT_FALSE(imports.writeFullDefinitionFirst(stranger));
    EXPECT_TRUE(marks.isEmpty());

    ASSERT_TRUE(imports.writeFullDefinitionFirst(opened));
    EXPECT_EQ(marks, (QList<std::pair<QUuid, bool>>{{opened.id, true}}));
    ASSERT_TRUE(test::waitUntil([&] { return refreshes.load() == 1; }, 60000));
    // Written, unmarked and refreshed while every other photo's file is still queued.
    EXPECT_TRUE(fullDefinitionExists(opened));
    EXPECT_EQ(QImageReader(fullDefinitionFilePath(opened, false)).size(), QSize(960, 1280));
    EXPECT_EQ(marks.last(), (std::pair<QUuid, bool>{opened.id, false}));
    for (const LibraryAsset& asset : reported) {
        if (asset.id != opened.id) {
            EXPECT_FALSE(fullDefinitionExists(asset)) << asset.fileName.toStdString();
        }
    }

    goOn = true;
    ASSERT_TRUE(await(imported));
    for (const LibraryAsset& asset : reported) {
        EXPECT_TRUE(fullDefinitionExists(asset)) << asset.fileName.toStdString();
    }
    // Once written (and once the import has ended) nothing more is asked.
    EXPECT_FALSE(imports.writeFullDefinitionFirst(opened));
    EXPECT_EQ(marks.size(), 2);
    EXPECT_EQ(refreshes.load(), 1);
}

TEST_F(ImportStoreTest, TheCardsOnScreenGetTheirPicturesBeforeTheOthers) {
    // Photos catalogued without pictures (an import cut short); the grid shows those the walk
    // meets last.
    const QString root = makeFolder(QStringLiteral("screen"));
    const QList<LibraryAsset> walkOrder = cataloguedWithoutPictures(root, 30);
    ASSERT_EQ(walkOrder.size(), 30);
    QList<QUuid> onScreen;
    for (const LibraryAsset& asset : walkOrder.mid(20)) {
        onScreen.append(asset.id);
    }
    assets.setAssetsOnScreen(onScreen);
    // The order in which the import makes the photos' pictures.
    std::mutex madeMutex;
    QList<QUuid> made;
    ImportService::EditedAssetRendering watching;
    watching.storedEdit = [&](const QUuid& assetID) -> std::optional<DevelopAdjustments> {
        const std::lock_guard lock(madeMutex);
        made.append(assetID);
        return std::nullopt;
    };
    watching.render = [](const LibraryAsset&, const DevelopAdjustments&) {};
    services.importService->setEditedAssetRendering(std::move(watching));

    importAndWait(root);

    ASSERT_EQ(made.size(), 30);
    // Only the photo the walk meets first (its thumbnail shows at once) and the selected one
    // (shown on its own) may come before them.
    const QList<QUuid> first = made.mid(0, onScreen.size() + 2);
    for (const QUuid& id : onScreen) {
        EXPECT_TRUE(first.contains(id)) << "made at " << made.indexOf(id);
    }
}

// The photo the screen shows, made on its own while the import runs, reaches the screen with
// its pictures as soon as its row is stored, not only with one of the window's reloads, which
// the import asks for again and again.
TEST_F(ImportStoreTest, TheShownPhotoReachesTheScreenWithItsPicturesOnceStored) {
    const QString root = makeFolder(QStringLiteral("shown"));
    const QList<LibraryAsset> walkOrder = cataloguedWithoutPictures(root, 30);
    ASSERT_EQ(walkOrder.size(), 30);
    const QUuid shown = walkOrder[25].id;
    assets.setCurrentSelectedAssetIDProvider([shown] { return std::optional<QUuid>(shown); });
    assets.refreshScreenOrder();
    QList<LibraryAsset> announced;
    QObject::connect(&assets, &AssetsStore::assetStored, [&](const LibraryAsset& asset) {
        if (asset.id == shown) {
            announced.append(asset);
        }
    });

    importAndWait(root);

    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced.first().previewPath.has_value());
    EXPECT_TRUE(announced.first().thumbnailPath.has_value());
}

TEST_F(ImportStoreTest, ImportingTheSameFilesAgainChangesNoCount) {
    const QString root = makeFolder(QStringLiteral("again"));
    writeJpegs(root + QStringLiteral("/a"), 3);
    writeJpegs(root, 1);
    importAndWait(root);
    const QList<LibraryAsset> first = catalogued();
    ASSERT_EQ(first.size(), 4);
    catalog().updateAsset(first[0].id, [](LibraryAsset& asset) {
        asset.rating = 3;
        asset.userTags = {QStringLiteral("keeper")};
    });
    const QList<LibraryFolderNode> tree = library.folderTree();

    QList<qint64> totals;
    QObject::connect(&assets, &AssetsStore::totalLibraryAssetCountChanged,
                     [&] { totals.append(assets.totalLibraryAssetCount()); });
    importAndWait(root);
    EXPECT_EQ(library.folderTree(), tree);
    for (const qint64 total : totals) {
        EXPECT_EQ(total, 4);
    }
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 4 assets"));
    // The same rows, with the photographer's work.
    const QList<LibraryAsset> second = catalogued();
    ASSERT_EQ(second.size(), 4);
    QSet<QUuid> firstIDs, secondIDs;
    for (qsizetype i = 0; i < 4; ++i) {
        firstIDs.insert(first[i].id);
        secondIDs.insert(second[i].id);
    }
    EXPECT_EQ(firstIDs, secondIDs);
    EXPECT_EQ(catalog().assetByID(first[0].id)->rating, 3);
    EXPECT_EQ(catalog().assetByID(first[0].id)->userTags, QStringList{"keeper"});

    // After the tree was rebuilt from the catalog (as at launch), a third import still names each
    // folder once, although folding merged the imported folder into its parent's node.
    ASSERT_TRUE(await(imports.reloadImportedFolders()));
    importAndWait(root);
    QStringList names;
    const std::function<void(const QList<LibraryFolderNode>&)> collect = [&](const QList<LibraryFolderNode>& nodes) {
        for (const LibraryFolderNode& node : nodes) {
            names.append(node.name.split(QLatin1Char('/')));
            collect(node.children);
        }
    };
    collect(library.folderTree());
    EXPECT_EQ(names.count(QStringLiteral("again")), 1) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(countOf(root + QStringLiteral("/a")), 3);
}

// Nothing to import: the view goes back to what it showed (here every photo), since the empty
// folder leaves the tree when its import ends.
TEST_F(ImportStoreTest, AnEmptyFolderShowsNoneOfOneAndImportsNothing) {
    const QString root = makeFolder(QStringLiteral("nothing"));
    importAndWait(root);
    EXPECT_EQ(progress, (QList<std::optional<ImportProgressState>>{ImportProgressState{0, 1}, std::nullopt}));
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 0 assets"));
    EXPECT_TRUE(catalogued().isEmpty());
    EXPECT_EQ(assets.searchFilters().folderPath, QString());
}

TEST_F(ImportStoreTest, ConcurrentImportsShareTheProgressAndAFailedCountEndsNoOtherImport) {
    const QString slow = makeFolder(QStringLiteral("slow"));
    const QString quick = makeFolder(QStringLiteral("quick"));
    const QString broken = makeFolder(QStringLiteral("broken"));
    writeJpegs(slow, 2);
    writeJpegs(quick, 1);
    holdImportOf(slow);
    imports.setFileCounter([this, broken](const QString& folder) -> QFuture<int> {
        if (folder == broken) {
            return QtFuture::makeExceptionalFuture<int>(
                std::make_exception_ptr(Error(kAppErrorDomain, 5, QStringLiteral("cannot count broken"))));
        }
        return async::run(async::waitingPool(),
                          [service = services.importService, folder] { return service->countSupportedImageFilesNow(folder); });
    });

    QFuture<void> slowImport = imports.importFolder(slow);
    ASSERT_TRUE(test::waitUntil([&] { return heldImportWaiting.load(); }));
    importAndWait(quick);
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 1 assets"));
    // The first import still runs: its session, its root and the progress stay.
    EXPECT_EQ(imports.activeImportSessions(), 1);
    EXPECT_EQ(imports.totalPhotosToImportInSession(), 3);
    EXPECT_EQ(imports.importProgress(), (ImportProgressState{1, 3}));
    EXPECT_EQ(library.importRootPaths(), QSet<QString>{slow});

    importAndWait(broken);
    EXPECT_EQ(statuses.last(), QStringLiteral("The import of broken did not start: cannot count broken"));
    EXPECT_EQ(imports.activeImportSessions(), 1);
    EXPECT_EQ(imports.importProgress(), (ImportProgressState{1, 3}));
    EXPECT_EQ(library.importRootPaths(), QSet<QString>{slow});

    releaseHeldImport = true;
    ASSERT_TRUE(await(slowImport));
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 2 assets"));
    EXPECT_EQ(imports.activeImportSessions(), 0);
    EXPECT_EQ(imports.importProgress(), std::nullopt);
    EXPECT_TRUE(library.importRootPaths().isEmpty());
    // A later import starts from the earlier imports' numbers.
    EXPECT_EQ(imports.importedPhotosInSession(), 3);
}

TEST_F(ImportStoreTest, ARunningImportLeavesTheWaitingPoolToTheWindowOnOneCore) {
    // A waiting pool of a single thread: the import blocks a thread of its own for its whole
    // length, so the window's reloads (and the thumbnails they bring) still come.
    QThreadPool& waiting = async::waitingPool();
    const int threads = waiting.maxThreadCount();
    waiting.setMaxThreadCount(1);
    const auto restore = qScopeGuard([&] { waiting.setMaxThreadCount(threads); });
    const QString held = makeFolder(QStringLiteral("held"));
    writeJpegs(held, 1);
    holdImportOf(held);
    QFuture<void> import = imports.importFolder(held);
    ASSERT_TRUE(test::waitUntil([&] { return heldImportWaiting.load(); }));
    EXPECT_TRUE(await(assets.reloadAssets(true)));
    releaseHeldImport = true;
    ASSERT_TRUE(await(import));
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 1 assets"));
}

TEST_F(ImportStoreTest, WorkDoneOnAnAssetWhileItsPreviewsAreMadeSurvivesTheImport) {
    const QString root = makeFolder(QStringLiteral("busy"));
    writeJpegs(root, 2);
    imports.setImportRunner([this, service = services.importService](const QString& folder,
                                                                      const ImportBatchHandler& handler) {
        // The photographer rates, tags and picks each photo after its previews are made and before
        // the store records them.
        const ImportBatchHandler rating = [this, handler](const QList<LibraryAsset>& batch, ImportBatchPhase phase) {
            if (phase == ImportBatchPhase::previews) {
                for (const LibraryAsset& asset : batch) {
                    catalog().updateAsset(asset.id, [](LibraryAsset& row) {
                        row.rating = 5;
                        row.isPicked = true;
                        row.userTags = {QStringLiteral("keeper")};
                    });
                }
            }
            return handler(batch, phase);
        };
        return service->importFolder(folder, 1, rating);
    });
    importAndWait(root);
    const QList<LibraryAsset> stored = catalogued();
    ASSERT_EQ(stored.size(), 2);
    for (const LibraryAsset& asset : stored) {
        EXPECT_EQ(asset.rating, 5);
        EXPECT_TRUE(asset.isPicked);
        EXPECT_EQ(asset.userTags, QStringList{"keeper"});
        EXPECT_TRUE(asset.thumbnailPath.has_value());
    }
}

TEST_F(ImportStoreTest, NewFilesShowInTheWindowAsEachPhaseIsStoredBeforeTheirPreviews) {
    const QString root = makeFolder(QStringLiteral("early"));
    writeJpegs(root, 3);
    // What the window showed last, as the main thread saw it.
    struct Shown {
        std::mutex mutex;
        QHash<QUuid, LibraryAsset> assets;
    };
    auto shown = std::make_shared<Shown>();
    QObject::connect(&assets, &AssetsStore::visibleAssetsChanged, &assets, [this, shown] {
        std::lock_guard lock(shown->mutex);
        shown->assets.clear();
        for (const LibraryAsset& asset : assets.visibleAssets()) {
            shown->assets.insert(asset.id, asset);
        }
    });
    std::atomic<int> missed{0};
    imports.setImportRunner([&missed, shown, service = services.importService](const QString& folder,
                                                                                const ImportBatchHandler& handler) {
        auto metadata = std::make_shared<QHash<QUuid, LibraryAsset>>();
        // Before a batch's previews are stored, its files are already in the window with their
        // metadata and without a thumbnail.
        const ImportBatchHandler watching = [&missed, shown, metadata, handler](const QList<LibraryAsset>& batch,
                                                                                 ImportBatchPhase phase) {
            if (phase == ImportBatchPhase::previews) {
                for (const LibraryAsset& asset : batch) {
                    const LibraryAsset stored = metadata->value(asset.id);
                    const bool reached = pollFromImportThread([&] {
                        std::lock_guard lock(shown->mutex);
                        const auto it = shown->assets.constFind(asset.id);
                        return it != shown->assets.cend() && !it->thumbnailPath && it->width == stored.width &&
                               it->height == stored.height;
                    });
                    missed += reached ? 0 : 1;
                }
            }
            std::optional<QList<LibraryAsset>> result = handler(batch, phase);
            if (phase == ImportBatchPhase::metadata && result) {
                for (const LibraryAsset& asset : *result) {
                    metadata->insert(asset.id, asset);
                }
            }
            return result;
        };
        return service->importFolder(folder, 1, watching);
    });
    importAndWait(root);
    EXPECT_EQ(missed, 0);
    ASSERT_EQ(assets.visibleAssets().size(), 3);
    for (const LibraryAsset& asset : assets.visibleAssets()) {
        EXPECT_TRUE(asset.thumbnailPath.has_value()) << asset.fileName.toStdString();
    }
}

TEST_F(ImportStoreTest, AnalysisResultsReachTheCatalogTheWindowAndTheAnalysisState) {
    LibraryAsset captioned = makeAsset(QStringLiteral("/photos/a.jpg"), 1);
    captioned.captionText = QStringLiteral("Kept caption");
    LibraryAsset plain = makeAsset(QStringLiteral("/photos/b.jpg"), 2);
    const LibraryAsset failed = makeAsset(QStringLiteral("/photos/c.jpg"), 3);
    catalog().upsertAssets({captioned, plain, failed});
    ASSERT_TRUE(await(assets.reloadAssets(true)));
    const QUuid deleted = makeUuid();
    for (const QUuid& id : {captioned.id, plain.id, failed.id, deleted}) {
        aiAnalysis.insertInProgressAssetID(id);
    }

    AIAnalysisResult withoutCaption;
    withoutCaption.tags = {{QStringLiteral("sea"), 0.9}};
    AIAnalysisResult withCaption;
    withCaption.tags = {{QStringLiteral("dog"), 0.8}};
    withCaption.captionText = QStringLiteral("A dog");
    AIAnalysisBatchOutcome outcome;
    outcome.resultsByAssetID = {{captioned.id, withoutCaption}, {plain.id, withCaption}, {deleted, withCaption}};
    outcome.failuresByAssetID = {{failed.id, QStringLiteral("too dark")}};

    // The queue calls from its own thread and waits for the outcome to be applied.
    QFuture<void> applied;
    std::thread([&] { applied = imports.analysisOutcomeHandler()(outcome); }).join();
    ASSERT_TRUE(await(applied));

    const LibraryAsset a = *catalog().assetByID(captioned.id);
    EXPECT_EQ(a.aiAnalysisTags, withoutCaption.tags);
    EXPECT_EQ(a.aiAnalysisState, AIAnalysisState::analyzed);
    EXPECT_EQ(a.captionText, QStringLiteral("Kept caption"));
    const LibraryAsset b = *catalog().assetByID(plain.id);
    EXPECT_EQ(b.captionText, QStringLiteral("A dog"));
    EXPECT_EQ(catalog().assetByID(failed.id)->aiAnalysisState, AIAnalysisState::notAnalyzed);
    // The asset deleted meanwhile is not written back, and no text is shown for it.
    EXPECT_FALSE(catalog().assetByID(deleted).has_value());
    EXPECT_TRUE(statuses.isEmpty());
    // The window shows the stored tags in place.
    EXPECT_EQ(assets.visibleAssets().size(), 3);
    EXPECT_TRUE(assets.visibleAssets().contains(a));
    EXPECT_TRUE(assets.visibleAssets().contains(b));
    // Marks are cleared for every reported asset but the deleted one; failures clear the result.
    EXPECT_EQ(aiAnalysis.aiAnalysisInProgressAssetIDs(), QSet<QUuid>{deleted});
    EXPECT_EQ(aiAnalysis.aiAnalysisResult(), std::nullopt);
}

TEST_F(ImportStoreTest, AnUnreadableFileIsSkippedAndLeavesNoRowButAnOlderRowStays) {
    const QString root = makeFolder(QStringLiteral("damaged"));
    const QStringList loose = writeJpegs(root, 1);
    writeJpegs(root + QStringLiteral("/a"), 2);
    const auto damage = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a photo at all");
    };
    damage(root + QStringLiteral("/a/DSC_0042.jpg"));

    importAndWait(root);
    EXPECT_TRUE(statuses.last().startsWith(
        QStringLiteral("Imported 3 assets. 1 file could not be read: DSC_0042.jpg (the picture cannot be read). "
                       "The full list is in ")))
        << statuses.last().toStdString();
    EXPECT_EQ(catalogued().size(), 3);
    EXPECT_EQ(countOf(root + QStringLiteral("/a")), 2);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);

    // A catalogued photo whose file is damaged later keeps its row and the photographer's work.
    const LibraryAsset rated = *catalog().updateAsset(catalog().assetByFilePath(loose[0])->id,
                                                      [](LibraryAsset& asset) { asset.rating = 4; });
    damage(loose[0]);
    importAndWait(root);
    EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Imported 2 assets. 2 files could not be read: ")))
        << statuses.last().toStdString();
    EXPECT_EQ(catalogued().size(), 3);
    EXPECT_EQ(catalog().assetByID(rated.id)->rating, 4);
    EXPECT_EQ(countOf(root + QStringLiteral("/a")), 2);
}

TEST_F(ImportStoreTest, TheStatusCountsImportedAndUnreadableFiles) {
    const auto result = [](int imported, const QStringList& names, const QStringList& folders = {}) {
        ImportFolderResult made;
        made.importedCount = imported;
        for (const QString& name : names) {
            made.unreadableFiles.append(ImportProblem{QStringLiteral("/card/") + name, QStringLiteral("Permission denied")});
        }
        for (const QString& folder : folders) {
            made.unreadableFolders.append(ImportProblem{folder, QStringLiteral("Permission denied")});
        }
        return made;
    };
    EXPECT_EQ(ImportStore::importedStatusText(result(1, {})), QStringLiteral("Imported 1 assets"));
    EXPECT_EQ(ImportStore::importedStatusText(result(4, {"DSC_0042.NEF"})),
              QStringLiteral("Imported 4 assets. 1 file could not be read: DSC_0042.NEF (Permission denied)"));
    EXPECT_EQ(ImportStore::importedStatusText(result(0, {"a.NEF", "b.NEF"})),
              QStringLiteral("Imported 0 assets. 2 files could not be read: a.NEF, b.NEF"));
    EXPECT_EQ(ImportStore::importedStatusText(result(9, {"a", "b", "c", "d", "e"}), QStringLiteral("/r/list.txt")),
              QStringLiteral("Imported 9 assets. 5 files could not be read: a, b, c, \u2026. The full list is in "
                             "/r/list.txt"));
    EXPECT_EQ(ImportStore::importedStatusText(result(2, {}, {"/card/private"}), QStringLiteral("/r/list.txt")),
              QStringLiteral("Imported 2 assets. 1 folder could not be read: /card/private (Permission denied). The "
                             "full list is in /r/list.txt"));
    // Files whose content the library already held under another path.
    ImportFolderResult copies = result(18, {});
    copies.alreadyCatalogued = {{QStringLiteral("/card/a.jpg"), QStringLiteral("/pictures/a.jpg")},
                                {QStringLiteral("/card/b.jpg"), QStringLiteral("/pictures/b.jpg")}};
    EXPECT_EQ(ImportStore::importedStatusText(copies),
              QStringLiteral("Imported 18 assets. 2 files were already in the library"));
    copies.alreadyCatalogued.removeLast();
    copies.unreadableFiles = result(0, {"c.jpg"}).unreadableFiles;
    EXPECT_EQ(ImportStore::importedStatusText(copies, QStringLiteral("/r/list.txt")),
              QStringLiteral("Imported 18 assets. 1 file was already in the library. 1 file could not be read: c.jpg "
                             "(Permission denied). The full list is in /r/list.txt"));
}

TEST_F(ImportStoreTest, EveryFileThatCouldNotBeReadIsListedInAReportTheStatusNames) {
    const QString root = makeFolder(QStringLiteral("damaged"));
    writeJpegs(root, 1);
    // More files that cannot be read than the status names.
    for (int i = 0; i < 5; ++i) {
        QFile bad(root + QStringLiteral("/BAD_%1.jpg").arg(i));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a photo");
    }
    const QByteArray latin = QFile::encodeName(root) + "/caf\xe9.jpg";
    const int descriptor = ::open(latin.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    const auto removeLatin = qScopeGuard([&] { test::removeTree(latin); });

    importAndWait(root);
    const QString text = statuses.last();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Imported 1 assets. 6 files could not be read: "))) << text.toStdString();
    const qsizetype at = text.indexOf(QStringLiteral("The full list is in "));
    ASSERT_GE(at, 0) << text.toStdString();
    const QString reportPath = text.mid(at + QStringLiteral("The full list is in ").size());
    EXPECT_TRUE(reportPath.startsWith(home.appDir())) << reportPath.toStdString();
    QFile report(reportPath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(report.readAll());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(listed.contains(root + QStringLiteral("/BAD_%1.jpg: the picture cannot be read").arg(i)));
    }
    EXPECT_TRUE(listed.contains(root + QStringLiteral("/caf\\xe9.jpg: its name is not valid UTF-8")));
    EXPECT_EQ(catalogued().size(), 1);
}

TEST_F(ImportStoreTest, ACopyOfACataloguedPhotoIsNotCataloguedAgainAndTheEndTextSaysSo) {
    const QString root = makeFolder(QStringLiteral("twins"));
    const QStringList originals = writeJpegs(root, 3);
    // A byte-identical copy beside its original, in the same import (and batch).
    const QString copy = root + QStringLiteral("/IMG_copy.jpg");
    ASSERT_TRUE(QFile::copy(originals[0], copy));
    importAndWait(root);
    // One row for the two files, made once with its cache files; the import goes on.
    QList<LibraryAsset> stored = catalogued();
    ASSERT_EQ(stored.size(), 3);
    for (const LibraryAsset& asset : stored) {
        ASSERT_TRUE(asset.thumbnailPath && asset.previewPath) << asset.fileName.toStdString();
        EXPECT_TRUE(QFile::exists(*asset.thumbnailPath) && QFile::exists(*asset.previewPath));
        EXPECT_TRUE(QFile::exists(fullDefinitionFilePath(asset, false)));
    }
    EXPECT_EQ(countOf(root), 3);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);
    // Whichever of the two the walk met first is the one catalogued.
    const bool copyFirst = catalog().assetByFilePath(copy).has_value();
    EXPECT_NE(copyFirst, catalog().assetByFilePath(originals[0]).has_value());
    const QString cataloguedAs = copyFirst ? copy : originals[0];
    const QString notCatalogued = copyFirst ? originals[0] : copy;
    const QString prefix = QStringLiteral("Imported 3 assets. 1 file was already in the library. The full list is in ");
    ASSERT_TRUE(statuses.last().startsWith(prefix)) << statuses.last().toStdString();
    QFile report(statuses.last().mid(prefix.size()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(listed.contains(QStringLiteral("\nFiles already in the library under another path (1):\n") +
                                notCatalogued + QStringLiteral(": catalogued as ") + cataloguedAs + QLatin1Char('\n')))
        << listed.toStdString();

    // The same content in another folder: the catalogued row stays exactly as it was.
    const LibraryAsset before = *catalog().updateAsset(catalog().assetByFilePath(originals[1])->id,
                                                       [](LibraryAsset& asset) { asset.rating = 5; });
    const QString other = makeFolder(QStringLiteral("backup"));
    ASSERT_TRUE(QFile::copy(originals[1], other + QStringLiteral("/IMG_again.jpg")));
    importAndWait(other);
    EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Imported 0 assets. 1 file was already in the library. ")))
        << statuses.last().toStdString();
    EXPECT_EQ(catalogued().size(), 3);
    EXPECT_EQ(catalog().assetByID(before.id), before);
    // A folder that holds no catalogued photo is not in the tree once its import has ended.
    EXPECT_EQ(find(other), nullptr);
    EXPECT_EQ(countOf(root), 3);
}

TEST_F(ImportStoreTest, AMovedPhotoTakesItsRowAlong) {
    const QString root = makeFolder(QStringLiteral("library"));
    const QStringList files = writeJpegs(root + QStringLiteral("/old"), 2);
    importAndWait(root);
    const LibraryAsset kept = *catalog().updateAsset(catalog().assetByFilePath(files[0])->id, [](LibraryAsset& asset) {
        asset.rating = 4;
        asset.isPicked = true;
        asset.userTags = {QStringLiteral("keeper")};
    });

    const QString movedTo = root + QStringLiteral("/new/") + QFileInfo(files[0]).fileName();
    QDir().mkpath(root + QStringLiteral("/new"));
    ASSERT_TRUE(QFile::rename(files[0], movedTo));
    importAndWait(root);
    EXPECT_EQ(statuses.last(), QStringLiteral("Imported 2 assets"));
    EXPECT_EQ(catalogued().size(), 2);
    EXPECT_EQ(catalog().assetByFilePath(files[0]), std::nullopt);
    const std::optional<LibraryAsset> moved = catalog().assetByFilePath(movedTo);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, kept.id);
    EXPECT_EQ(moved->rating, 4);
    EXPECT_TRUE(moved->isPicked);
    EXPECT_EQ(moved->userTags, QStringList{QStringLiteral("keeper")});
    ASSERT_TRUE(moved->thumbnailPath);
    EXPECT_TRUE(QFile::exists(*moved->thumbnailPath));
    EXPECT_EQ(countOf(root + QStringLiteral("/new")), 1);
    EXPECT_EQ(countOf(root + QStringLiteral("/old")), 1);
    EXPECT_EQ(countOf(root), 2);
}

TEST_F(ImportStoreTest, OneUnreadablePhotoAmongTenIsNamedAndTheOtherNineAreImported) {
    // Permission bits deny reads to an ordinary user only, as photographers are.
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    const QString root = makeFolder(QStringLiteral("ten"));
    const QStringList files = writeJpegs(root, 10);
    const QString locked = files[4];
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const auto unlock =
        qScopeGuard([&] { QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });

    importAndWait(root);
    const QString name = QFileInfo(locked).fileName();
    const QString prefix =
        QStringLiteral("Imported 9 assets. 1 file could not be read: %1 (Permission denied). The full list is in ")
            .arg(name);
    ASSERT_TRUE(statuses.last().startsWith(prefix)) << statuses.last().toStdString();
    QFile report(statuses.last().mid(prefix.size()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(locked + QStringLiteral(": Permission denied\n")));
    EXPECT_EQ(catalogued().size(), 9);
    EXPECT_EQ(catalog().assetByFilePath(locked), std::nullopt);
    EXPECT_EQ(countOf(root), 9);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 9);
    for (const LibraryAsset& asset : catalogued()) {
        EXPECT_TRUE(asset.thumbnailPath && QFile::exists(*asset.thumbnailPath)) << asset.fileName.toStdString();
    }
}

TEST_F(ImportStoreTest, AFolderThatCanBeListedButNotEnteredIsNamedWithItsReason) {
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    const QString root = makeFolder(QStringLiteral("card"));
    writeJpegs(root, 1);
    const QString closed = root + QStringLiteral("/closed");
    writeJpegs(closed, 1);
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    importAndWait(root);
    const QString prefix =
        QStringLiteral("Imported 1 assets. 1 folder could not be read: %1 (Permission denied). The full list is in ")
            .arg(closed);
    ASSERT_TRUE(statuses.last().startsWith(prefix)) << statuses.last().toStdString();
    QFile report(statuses.last().mid(prefix.size()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(listed.contains(closed + QStringLiteral(": Permission denied\n"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Files that could not be read"))) << listed.toStdString();
    EXPECT_EQ(catalogued().size(), 1);
}

TEST_F(ImportStoreTest, FoldersThatCouldNotBeReadAreNamedInTheStatusAndTheReport) {
    // A folder its owner cannot list holds for an ordinary user only.
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    const QString root = makeFolder(QStringLiteral("card"));
    writeJpegs(root, 1);
    const QString locked = root + QStringLiteral("/private");
    writeJpegs(locked, 1);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    // A folder whose name is Latin-1 bytes.
    const QByteArray latin = QFile::encodeName(root) + "/\xe9t\xe9";
    ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
    const auto removeLatin = qScopeGuard([&] { test::removeTree(latin); });

    importAndWait(root);
    const QString latinShown = root + QStringLiteral("/\\xe9t\\xe9");
    const QStringList shown = {latinShown, locked};
    const QString text = statuses.last();
    // The walk lists a folder's entries in the system's order.
    const QString sentence =
        QStringLiteral("Imported 1 assets. 2 folders could not be read: %1, %2. The full list is in ");
    const QString prefixA = sentence.arg(shown[0], shown[1]);
    const QString prefixB = sentence.arg(shown[1], shown[0]);
    const QString prefix = text.startsWith(prefixA) ? prefixA : prefixB;
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    QFile report(text.mid(prefix.size()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(listed.contains(QStringLiteral("\nFolders that could not be read (2):\n"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(locked + QStringLiteral(": Permission denied\n"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(latinShown + QStringLiteral(": its name is not valid UTF-8\n")))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Files that could not be read")));
    EXPECT_EQ(catalogued().size(), 1);
}

TEST_F(ImportStoreTest, AnUnreadableFileLosesTheRowThisImportMadeButNotAnOlderOne) {
    const QStringList files = writeJpegs(makeFolder(QStringLiteral("mixed")), 2);
    const LibraryAsset older = [&] {
        LibraryAsset asset = ImportService::makePlaceholderAsset(files[0]);
        asset.rating = 4;
        catalog().upsertAssets({asset});
        return asset;
    }();
    ImportBatchWriter writer(services.catalogStore);
    const auto batch = writer.storePlaceholders(
        {ImportService::makePlaceholderAsset(files[0]), ImportService::makePlaceholderAsset(files[1])});
    ASSERT_EQ(batch.created.size(), 1);
    EXPECT_EQ(batch.stored[0].id, older.id);
    EXPECT_TRUE(writer.created(batch.stored[1].id));

    const QList<LibraryAsset> discarded = writer.discardUnreadable(batch.stored);
    ASSERT_EQ(discarded.size(), 1);
    EXPECT_EQ(discarded[0].id, batch.stored[1].id);
    EXPECT_FALSE(catalog().assetByID(batch.stored[1].id).has_value());
    EXPECT_EQ(catalog().assetByID(older.id)->rating, 4);
}

} // namespace
} // namespace tavrin
