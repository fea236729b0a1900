#include "LibraryTestSupport.h"

#include "fixtures/ImageFixtures.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

class AssetsStoreTest : public test::LibraryStoresTest {
protected:
    void reloadAndWait(bool resetWindow, std::optional<qint64> anchor = std::nullopt) {
        ASSERT_TRUE(await(assets.reloadAssets(resetWindow, anchor)));
    }
    QString visiblePath(qsizetype i) const { return assets.visibleAssets().value(i).filePath; }
    static QString numberedPath(int i) { return QStringLiteral("/photos/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')); }
    std::optional<LibraryAsset> stored(const QUuid& id) { return catalog().assetByID(id); }
};

TEST_F(AssetsStoreTest, WindowStartFollowsTheResetKeepAndAnchorRules) {
    struct Case {
        qint64 count;
        bool reset;
        qint64 currentStart;
        std::optional<qint64> anchor;
        qint64 expected;
    };
    const Case cases[] = {
        {1000, true, 950, std::nullopt, 0}, {1000, false, 950, std::nullopt, 800}, {1000, false, 300, std::nullopt, 300},
        {1000, false, 0, 500, 400},         {1000, false, 0, 950, 800},            {1000, false, 600, 30, 0},
        {1000, false, 0, 5000, 800},        {150, false, 120, std::nullopt, 0},    {150, false, 0, 140, 0},
        {0, false, 40, std::nullopt, 0},    {1000, false, -5, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetsStore::windowStart(c.count, c.reset, c.currentStart, c.anchor), c.expected)
            << c.count << " reset " << c.reset << " start " << c.currentStart << " anchor " << c.anchor.value_or(-1);
    }
}

TEST_F(AssetsStoreTest, TheSearchIntentReloadsFromTheStartAndTypingOnlyAfterAPause) {
    using namespace std::chrono_literals;
    storeNumberedAssets(3);
    const int reloads = assets.reloadsRun();
    const auto reloadedTimes = [&](int times) {
        return test::waitUntil([&] { return assets.reloadsRun() == reloads + times; });
    };

    // Typing publishes every keystroke and reloads once, 350 ms after the last one.
    assets.editSearchQuery(QStringLiteral("IMG_0001"));
    clock.advance(200ms);
    assets.editSearchQuery(QStringLiteral("IMG_0002 "));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("IMG_0002 "));
    EXPECT_TRUE(assets.isSearchReloadPending());
    clock.advance(AssetsStore::searchReloadDelay - 1ms);
    EXPECT_EQ(assets.reloadsRun(), reloads);
    clock.advance(1ms);
    ASSERT_TRUE(reloadedTimes(1));
    EXPECT_TRUE(test::waitUntil([&] { return assets.totalLibraryAssetCount() == 1; }));

    // Return and every other intent reload at once and drop a pending pause.
    assets.editSearchQuery(QStringLiteral("IMG"));
    assets.submitSearchQuery();
    EXPECT_FALSE(assets.isSearchReloadPending());
    ASSERT_TRUE(reloadedTimes(2));
    clock.advance(AssetsStore::searchReloadDelay);
    EXPECT_EQ(assets.reloadsRun(), reloads + 2);

    LibraryFilters filters;
    filters.folderPath = QStringLiteral("/photos");
    filters.minimumRating = 2;
    assets.setSearchFilters(filters);
    assets.setFlagFilters(true, false, true);
    LibraryFilters flagged = filters;
    flagged.onlyPicked = true;
    flagged.tagged = true;
    EXPECT_EQ(assets.searchFilters(), flagged) << "only the three flags change";
    ASSERT_TRUE(reloadedTimes(3));

    assets.showFolder(QStringLiteral("/other"));
    LibraryFilters moved = flagged;
    moved.folderPath = QStringLiteral("/other");
    EXPECT_EQ(assets.searchFilters(), moved) << "a folder keeps the rest of the search";
    ASSERT_TRUE(reloadedTimes(4));

    assets.applySearch(QStringLiteral("IMG_0003"), LibraryFilters{});
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("IMG_0003"));
    EXPECT_EQ(assets.searchFilters(), LibraryFilters{});
    ASSERT_TRUE(reloadedTimes(5));
    assets.chooseSortOption(LibrarySortOption::fileNameAscending);
    EXPECT_EQ(assets.sortOption(), LibrarySortOption::fileNameAscending);
    ASSERT_TRUE(reloadedTimes(6));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
}

TEST_F(AssetsStoreTest, ReloadsPublishTheWindowOfTheWholeSortedResult) {
    const QList<LibraryAsset> all = storeNumberedAssets(1000);

    reloadAndWait(true);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 1000);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_EQ(assets.visibleAssetCount(), 200);
    EXPECT_EQ(assets.visibleAssets().size(), 200);
    EXPECT_EQ(visiblePath(0), numberedPath(0));
    // Nothing was selected: the window's first asset is.
    EXPECT_EQ(selection, all[0].id);

    // Anchored: the anchor lands at position 100 of the window and becomes the selection.
    reloadAndWait(false, 500);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 400);
    EXPECT_EQ(visiblePath(0), numberedPath(400));
    EXPECT_EQ(selection, all[500].id);

    reloadAndWait(false, 950);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 800);
    EXPECT_EQ(visiblePath(199), numberedPath(999));
    EXPECT_EQ(selection, all[950].id);

    reloadAndWait(false, 30);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_EQ(selection, all[30].id);

    // Kept: a start past the end is pulled back; the selection stays while it is in the window.
    assets.setVisibleAssetWindowStartIndex(950);
    selection = all[850].id;
    reloadAndWait(false);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 800);
    EXPECT_EQ(selection, all[850].id);

    // A reset goes back to the start. The selection has left the window but not the search's
    // result, so it stays; another search that the window does not show it in selects the first.
    reloadAndWait(true);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_EQ(selection, all[850].id);
    EXPECT_EQ(assets.selectedAssetIndex(), 850);
    assets.setSearchQuery(QStringLiteral("IMG_000"));
    reloadAndWait(true);
    EXPECT_EQ(selection, all[0].id);
    EXPECT_EQ(assets.selectedAssetIndex(), 0);
    assets.setSearchQuery(QString());
    reloadAndWait(true);
    EXPECT_EQ(selection, all[0].id);

    // An anchor past the end selects nothing by itself; the selection stays when in the window.
    selection = all[900].id;
    selectionWrites.clear();
    reloadAndWait(false, 1500);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 800);
    EXPECT_EQ(selection, all[900].id);
    EXPECT_TRUE(selectionWrites.isEmpty());
}

// A reload that keeps the place of the selection must not take the selection back from a photo
// the user chose while it ran (a pick or an analysis result reloads in place, and a click on
// another card can come before that reload publishes).
TEST_F(AssetsStoreTest, APhotoChosenWhileAReloadRunsStaysSelected) {
    const QList<LibraryAsset> all = storeNumberedAssets(1000);
    reloadAndWait(false, 500);
    ASSERT_EQ(selection, all[500].id);

    const QFuture<void> reload = assets.reloadKeepingPlace();
    selection = all[510].id;
    ASSERT_TRUE(test::waitUntil([&] { return reload.isFinished(); }));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 400);
    EXPECT_EQ(selection, all[510].id);

    // Without a newer choice the anchor still places the selection.
    reloadAndWait(false, 700);
    EXPECT_EQ(selection, all[700].id);
}

TEST_F(AssetsStoreTest, AnEmptyResultSelectsNothing) {
    storeNumberedAssets(3);
    selection = makeUuid();
    assets.setSearchQuery(QStringLiteral("nothing-matches-this"));
    reloadAndWait(false);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 0);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(assets.visibleAssets().isEmpty());
    EXPECT_EQ(selectionWrites, (QList<std::optional<QUuid>>{std::nullopt}));
    EXPECT_EQ(selection, std::nullopt);
}

TEST_F(AssetsStoreTest, EveryAssignmentPublishesAndSearchChangesWaitForTheNextReload) {
    const auto queries = test::countEmissions(&assets, &AssetsStore::searchQueryChanged);
    const auto windows = test::countEmissions(&assets, &AssetsStore::visibleAssetsChanged);
    assets.setSearchQuery(QStringLiteral("a"));
    assets.setSearchQuery(QStringLiteral("a"));
    EXPECT_EQ(*queries, 2);
    EXPECT_EQ(*windows, 0);
    storeNumberedAssets(2);
    reloadAndWait(true);
    reloadAndWait(true);
    EXPECT_EQ(*windows, 2);
}

TEST_F(AssetsStoreTest, AFailedCountKeepsEverythingAndAFailedPageKeepsTheNewCount) {
    storeNumberedAssets(300);
    assets.setSearchQuery(QStringLiteral("img"));
    reloadAndWait(false, 250);
    const QList<LibraryAsset> window = assets.visibleAssets();
    ASSERT_EQ(assets.visibleAssetWindowStartIndex(), 100);

    // A search of the free text alone is counted on the search index, while the page reads the
    // asset rows: without those, the count succeeds and the page fails.
    catalog().deleteAssets({window[0].id});
    execRaw(QStringLiteral("ALTER TABLE assets RENAME TO assets_elsewhere"));
    const auto windows = test::countEmissions(&assets, &AssetsStore::visibleAssetsChanged);
    reloadAndWait(true);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 299);
    EXPECT_EQ(assets.visibleAssets(), window);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 100);
    EXPECT_EQ(*windows, 0);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].contains(QStringLiteral("assets"))) << statuses[0].toStdString();

    // Without the search index the count fails too: nothing changes but the status text.
    execRaw(QStringLiteral("ALTER TABLE asset_search RENAME TO search_elsewhere"));
    assets.setTotalLibraryAssetCount(7);
    const auto totals = test::countEmissions(&assets, &AssetsStore::totalLibraryAssetCountChanged);
    reloadAndWait(true);
    EXPECT_EQ(*totals, 0);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 7);
    EXPECT_EQ(assets.visibleAssets(), window);
    EXPECT_EQ(statuses.size(), 2);
}

TEST_F(AssetsStoreTest, AnOvertakenReloadPublishesNothing) {
    storeNumberedAssets(5);
    const auto windows = test::countEmissions(&assets, &AssetsStore::visibleAssetsChanged);
    const auto totals = test::countEmissions(&assets, &AssetsStore::totalLibraryAssetCountChanged);
    assets.setSearchQuery(QStringLiteral("IMG_0001"));
    QFuture<void> first = assets.reloadAssets(true);
    assets.setSearchQuery(QStringLiteral("IMG_0002"));
    QFuture<void> second = assets.reloadAssets(true);
    assets.setSearchQuery(QString());
    QFuture<void> third = assets.reloadAssets(true);
    ASSERT_TRUE(await(third));
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    // Only the newest search was published, once.
    EXPECT_EQ(*windows, 1);
    EXPECT_EQ(*totals, 1);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 5);
    EXPECT_EQ(assets.visibleAssets().size(), 5);
    // The middle request never reached the catalog.
    EXPECT_EQ(assets.reloadsRun(), 2);
}

TEST_F(AssetsStoreTest, PickAndRejectExcludeEachOtherAndKeepTheWindowWhereItIs) {
    const QList<LibraryAsset> all = storeNumberedAssets(1000);
    reloadAndWait(false, 500);
    ASSERT_EQ(selection, all[500].id);

    LibraryAsset rejected = all[500];
    catalog().setPickedRejected(rejected.id, false, true);
    rejected.isRejected = true;
    const auto windows = test::countEmissions(&assets, &AssetsStore::visibleAssetsChanged);
    assets.togglePicked(rejected);
    ASSERT_TRUE(test::waitUntil([&] { return *windows == 1; }));
    EXPECT_TRUE(stored(rejected.id)->isPicked);
    EXPECT_FALSE(stored(rejected.id)->isRejected);
    // The window stayed around the selection instead of going back to the first 200 assets.
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 400);
    EXPECT_EQ(selection, all[500].id);
    EXPECT_TRUE(assets.visibleAssets()[100].isPicked);

    assets.toggleRejected(assets.visibleAssets()[100]);
    ASSERT_TRUE(test::waitUntil([&] { return *windows == 2; }));
    EXPECT_FALSE(stored(rejected.id)->isPicked);
    EXPECT_TRUE(stored(rejected.id)->isRejected);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 400);

    // Toggling again clears the flag: the value passed in decides.
    assets.toggleRejected(assets.visibleAssets()[100]);
    ASSERT_TRUE(test::waitUntil([&] { return *windows == 3; }));
    EXPECT_FALSE(stored(rejected.id)->isRejected);
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(AssetsStoreTest, DeletingAnEmptyListCompletesAtOnceWithoutAReload) {
    std::optional<WorkResult<QSet<QUuid>>> outcome;
    assets.deleteAssets({}, [&](WorkResult<QSet<QUuid>> result) { outcome = std::move(result); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->value().isEmpty());
    EXPECT_EQ(assets.reloadsRun(), 0);
}

TEST_F(AssetsStoreTest, DeletionRemovesRowsAndCacheFilesThenReloadsInPlace) {
    QList<LibraryAsset> all = storeNumberedAssets(600);
    // The asset to delete has cache files where the import writes them.
    LibraryAsset doomed = all[450];
    doomed.thumbnailPath = thumbnailFilePath(doomed);
    doomed.previewPath = previewFilePath(doomed);
    for (const QString& path : {*doomed.thumbnailPath, *doomed.previewPath}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    catalog().upsertAssets({doomed});
    reloadAndWait(false, 450);
    ASSERT_EQ(assets.visibleAssetWindowStartIndex(), 350);

    QList<QList<LibraryAsset>> told;
    assets.setAssetsDeletedSink([&](const QList<LibraryAsset>& deleted) { told.append(deleted); });
    std::optional<WorkResult<QSet<QUuid>>> outcome;
    assets.deleteAssets({doomed}, [&](WorkResult<QSet<QUuid>> result) { outcome = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value(), QSet<QUuid>{doomed.id});
    // The sink heard of the row as it was stored.
    ASSERT_EQ(told.size(), 1);
    ASSERT_EQ(told[0].size(), 1);
    EXPECT_EQ(told[0][0].id, doomed.id);
    EXPECT_EQ(told[0][0].filePath, doomed.filePath);
    EXPECT_FALSE(stored(doomed.id).has_value());
    EXPECT_FALSE(QFile::exists(*doomed.thumbnailPath));
    EXPECT_FALSE(QFile::exists(*doomed.previewPath));

    // The window reloads around where the deleted asset was; its successor takes its place.
    ASSERT_TRUE(test::waitUntil([&] { return assets.totalLibraryAssetCount() == 599; }));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 350);
    EXPECT_EQ(selection, all[451].id);

    // Deleting it again removes no row: the sink hears of none.
    outcome.reset();
    assets.deleteAssets({doomed}, [&](WorkResult<QSet<QUuid>> result) { outcome = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].isEmpty());
}

TEST_F(AssetsStoreTest, MovingTheWindowWhileBrowsingCentresItAndLeavesTheSelection) {
    const QList<LibraryAsset> all = storeNumberedAssets(450);
    reloadAndWait(true);
    selection = all[5].id;
    selectionWrites.clear();

    // Around the asset at 190: the window starts at 90; nothing is selected by the move, and
    // the selection stays although it has left the window.
    const std::optional<QFuture<void>> moved = assets.moveWindowAround(190);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(assets.isMovingWindow());
    EXPECT_FALSE(assets.moveWindowAround(300).has_value()) << "one move at a time";
    // Once its future has finished the move is over: a move asked for at that very moment (a
    // scroll right after it) is taken.
    bool movedWhenFinished = true;
    qint64 startWhenFinished = -1;
    QString firstWhenFinished;
    std::optional<QFuture<void>> toEnd;
    QFuture<void>(*moved).then(QtFuture::Launch::Sync, [&] {
        movedWhenFinished = assets.isMovingWindow();
        startWhenFinished = assets.visibleAssetWindowStartIndex();
        firstWhenFinished = visiblePath(0);
        toEnd = assets.moveWindowAround(440);
    });
    ASSERT_TRUE(test::waitUntil([&] { return moved->isFinished(); }));
    EXPECT_FALSE(movedWhenFinished);
    EXPECT_EQ(startWhenFinished, 90);
    EXPECT_EQ(firstWhenFinished, numberedPath(90));
    ASSERT_TRUE(toEnd.has_value()) << "the next move was refused";
    EXPECT_EQ(selection, all[5].id);
    EXPECT_TRUE(selectionWrites.isEmpty());

    // As far as the result allows; a move that would not change the window reloads nothing.
    ASSERT_TRUE(test::waitUntil([&] { return toEnd->isFinished() && !assets.isMovingWindow(); }));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 250);
    const int reloads = assets.reloadsRun();
    EXPECT_FALSE(assets.moveWindowAround(420).has_value());
    EXPECT_EQ(assets.reloadsRun(), reloads);
    EXPECT_TRUE(selectionWrites.isEmpty());
}

// The selection outside the window: its place in the result is known while the search stays, it
// survives reloads of that search, and the window comes back around it on request.
TEST_F(AssetsStoreTest, TheSelectionKeepsItsPlaceWhileTheWindowIsElsewhere) {
    const QList<LibraryAsset> all = storeNumberedAssets(450);
    reloadAndWait(true);
    selection = all[5].id;
    EXPECT_EQ(assets.selectedAssetIndex(), 5);
    const std::optional<QFuture<void>> moved = assets.moveWindowAround(400);
    ASSERT_TRUE(moved && await(*moved));
    ASSERT_EQ(assets.visibleAssetWindowStartIndex(), 250);
    EXPECT_EQ(assets.selectedAssetIndex(), 5);

    // A pick elsewhere reloads in place; the selection stays where it is.
    const auto windows = test::countEmissions(&assets, &AssetsStore::visibleAssetsChanged);
    assets.togglePicked(assets.visibleAssets()[10]);
    ASSERT_TRUE(test::waitUntil([&] { return *windows == 1; }));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 250);
    EXPECT_EQ(selection, all[5].id);

    // Back around it, selecting nothing.
    selectionWrites.clear();
    ASSERT_TRUE(await(assets.revealSelectedAsset()));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(selectionWrites.isEmpty());

    // Away again: an edited search that has not reloaded yet, or an unknown selection, has no place.
    const std::optional<QFuture<void>> away = assets.moveWindowAround(400);
    ASSERT_TRUE(away && await(*away));
    assets.setSearchQuery(QStringLiteral("IMG_0001"));
    EXPECT_EQ(assets.selectedAssetIndex(), std::nullopt);
    assets.setSearchQuery(QString());
    EXPECT_EQ(assets.selectedAssetIndex(), 5);
    selection = makeUuid();
    EXPECT_EQ(assets.selectedAssetIndex(), std::nullopt);
    EXPECT_TRUE(assets.revealSelectedAsset().isFinished());
}

// Where the selection lands after a deletion: on the photo that followed the deleted ones, else on
// the one before them; a selection that was not deleted stays.
TEST_F(AssetsStoreTest, AfterADeletionThePhotoThatFollowedIsSelected) {
    const QList<LibraryAsset> all = storeNumberedAssets(300);
    reloadAndWait(true);
    int deleted = 0;
    const auto deleteAndWait = [&](const QList<LibraryAsset>& doomed, bool clearsSelection) {
        const int before = assets.reloadsRun();
        bool completed = false;
        assets.deleteAssets(doomed, [&](WorkResult<QSet<QUuid>> outcome) {
            ASSERT_TRUE(outcome.isSuccess());
            completed = true;
            // As the review store does: the deleted photos leave the selection.
            if (clearsSelection) {
                selection.reset();
            }
        });
        ASSERT_TRUE(test::waitUntil([&] { return completed && assets.reloadsRun() > before && !assets.visibleAssets().isEmpty() &&
                                                 !assets.visibleAssets().contains(doomed.first()); }));
        ASSERT_TRUE(test::waitUntil([&] { return assets.totalLibraryAssetCount() == 300 - deleted - doomed.size(); }));
        deleted += static_cast<int>(doomed.size());
    };

    // One photo, the selection cleared by the deletion: the next one.
    selection = all[10].id;
    deleteAndWait({all[10]}, true);
    EXPECT_EQ(selection, all[11].id);
    // A run of photos, the selection among them: the one after the run.
    selection = all[21].id;
    deleteAndWait({all[20], all[21], all[22]}, false);
    EXPECT_EQ(selection, all[23].id);
    // The last photos of the result: the one before them, with the window at the end.
    ASSERT_TRUE(await(assets.reloadAssets(false, 290)));
    selection = all[299].id;
    deleteAndWait({all[298], all[299]}, true);
    EXPECT_EQ(selection, all[297].id);
    // Another photo than the selected one: the selection stays.
    selection = all[280].id;
    deleteAndWait({all[270]}, false);
    EXPECT_EQ(selection, all[280].id);
}

// After an import the grid shows the imported folder. Nobody had chosen a photo: the import's
// first photo is selected once, and photos that arrive later and sort before it do not take the
// selection over. A photo the user chose that the imported folder holds stays selected.
TEST_F(AssetsStoreTest, AnImportSelectsItsFirstPhotoOnceAndAChosenPhotoStays) {
    const QString folder = makeFolder(QStringLiteral("Card"));
    for (int i = 0; i < 12; ++i) {
        QImage pattern = fixtures::makeTestPattern(24, 16);
        pattern.setPixel(i, 0, qRgb(255, 0, i));
        ASSERT_TRUE(fixtures::writeJPEG(folder + QStringLiteral("/IMG_%1.jpg").arg(i), pattern));
    }
    // The capture date is the file's time here: the first file the import meets is the oldest,
    // so it sorts last, and every later batch brings photos that sort before it.
    QDirIterator walk(folder, QDir::Files);
    QString firstWalked;
    const QDateTime base(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; walk.hasNext(); ++i) {
        QFile file(walk.next());
        firstWalked = firstWalked.isEmpty() ? file.fileName() : firstWalked;
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
    }

    // The import goes on once the grid shows its first photo, as it does when the catalog answers
    // before the next batch is stored.
    std::atomic<bool> firstShown{false};
    const QMetaObject::Connection watching = QObject::connect(&assets, &AssetsStore::visibleAssetsChanged, &assets, [&] {
        firstShown = firstShown || !assets.visibleAssets().isEmpty();
    });
    imports.setImportRunner([&, service = services.importService](const QString& folder, const ImportBatchHandler& handler) {
        const ImportBatchHandler holding = [&, handler](const QList<LibraryAsset>& batch, ImportBatchPhase phase) {
            const auto stored = handler(batch, phase);
            QElapsedTimer waited;
            waited.start();
            while (phase == ImportBatchPhase::placeholder && !firstShown && !waited.hasExpired(20000)) {
                QThread::msleep(2);
            }
            return stored;
        };
        return service->importFolder(folder, ImportStore::firstImportBatchSize, ImportStore::importBatchSize, holding);
    });
    ASSERT_TRUE(await(imports.importFolder(folder)));
    QObject::disconnect(watching);
    ASSERT_EQ(assets.visibleAssets().size(), 12);
    EXPECT_EQ(assets.visibleAssets().last().filePath, firstWalked);
    EXPECT_EQ(selection, assets.visibleAssets().last().id);
    QList<std::optional<QUuid>> photosSelected = selectionWrites;
    photosSelected.removeAll(std::nullopt); // the empty window of the folder before its first photo
    EXPECT_EQ(photosSelected, QList<std::optional<QUuid>>{assets.visibleAssets().last().id});

    // Chosen, then the same folder again: it stays.
    selection = assets.visibleAssets()[7].id;
    ASSERT_TRUE(await(imports.importFolder(folder)));
    EXPECT_EQ(selection, assets.visibleAssets()[7].id);

    // A photo of another folder: the grid now shows the imported one, whose first photo is selected.
    const LibraryAsset elsewhere = makeAsset(QStringLiteral("/elsewhere/IMG_1.JPG"));
    catalog().upsertAssets({elsewhere});
    assets.showFolder(QString());
    ASSERT_TRUE(test::waitUntil([&] { return assets.totalLibraryAssetCount() == 13; }));
    selection = elsewhere.id;
    ASSERT_TRUE(await(imports.importFolder(folder)));
    EXPECT_EQ(selection, assets.visibleAssets().first().id);
}

TEST_F(AssetsStoreTest, TheScreenOrderPutsTheCardsOnScreenThenThePhotosAroundTheSelectionFirst) {
    const QList<LibraryAsset> all = storeNumberedAssets(6);
    reloadAndWait(true);
    const auto ids = [&](std::initializer_list<int> rows) {
        QList<QUuid> result;
        for (const int row : rows) {
            result.append(all[row].id);
        }
        return result;
    };
    // The reload selected the first photo; the review store says so when its selection moves.
    assets.refreshScreenOrder();
    const ImportService::ScreenOrder screen = assets.screenOrder();
    const auto order = [&] { return screen().order; };
    EXPECT_EQ(order(), ids({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(screen().shown, all[0].id);
    assets.setAssetsOnScreen(ids({4, 3}));
    QList<QUuid> read;
    std::thread([&] { read = screen().order; }).join();
    EXPECT_EQ(read, ids({4, 3, 0, 1, 2, 5}));
    // Then the selected photo and those around it, nearest first, the next before the previous.
    selection = all[2].id;
    assets.refreshScreenOrder();
    EXPECT_EQ(screen().shown, all[2].id);
    EXPECT_EQ(order(), ids({4, 3, 2, 1, 0, 5}));
    assets.setAssetsOnScreen({});
    EXPECT_EQ(order(), ids({2, 3, 1, 4, 0, 5}));
    // A window without them: the cards on screen are asked for until the grid says otherwise.
    assets.setAssetsOnScreen(ids({4, 3}));
    assets.setVisibleAssets({all[0], all[1]});
    EXPECT_EQ(order(), ids({4, 3, 0, 1}));
}

// The caller, which knows what was asked for, says what was not deleted (ReviewActions).
TEST_F(AssetsStoreTest, AFailedDeletionReachesTheCompletionAlone) {
    const QList<LibraryAsset> all = storeNumberedAssets(2);
    execRaw(QStringLiteral("ALTER TABLE develop_adjustments RENAME TO adjustments_elsewhere"));
    std::optional<WorkResult<QSet<QUuid>>> outcome;
    assets.deleteAssets({all[0]}, [&](WorkResult<QSet<QUuid>> result) { outcome = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->isSuccess());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(assets.reloadsRun(), 0);
    EXPECT_TRUE(stored(all[0].id).has_value());
}

} // namespace
} // namespace tavrin
