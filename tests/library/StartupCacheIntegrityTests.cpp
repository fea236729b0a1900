/*
 * Tests a startup check that scans catalogued assets for missing preview, thumbnail and
 * full-definition cache files and for edits newer than their files, then publishes a report, a
 * message and an alert, and repairs on request. The fixture builds a StartupCacheIntegrityCheck
 * over the shared services of ReviewServicesTest, with hooks that record status messages, preview
 * refreshes, reloads and full-definition write marks into its own fields. A test runs
 * runStartupIntegrityCheckIfNeeded, reads the published state, then calls
 * beginStartupIntegrityRepair, awaiting each future while the event loop runs. Setting a pending
 * promise for a reload holds the repair at that reload, so a test can see what happens before and
 * after it. The static scans are also tested on their own, and the last test checks that
 * LibraryStore forwards the same check through its own callbacks.
 */
#include "library/AssetsStore.h"
#include "library/LibraryStore.h"
#include "library/StartupCacheIntegrityCheck.h"
#include "ReviewTestSupport.h"

#include "rendering/DevelopRenderService.h"

#include <QFile>
#include <QPromise>
#include <cmath>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Reduces assets to their ids in list order, so expectations compare which assets a list holds and
// in what order without comparing whole rows.
QList<QUuid> ids(const QList<LibraryAsset>& assets) {
    QList<QUuid> made;
    for (const LibraryAsset& asset : assets) {
        made.append(asset.id);
    }
    return made;
}

// Each non-empty list adds one sentence, in the order preview, full-definition, stale-edit, joined
// by a space; an empty list adds nothing. For example, ({}, two, three) gives only the
// full-definition and stale-edit sentences.
TEST(StartupCacheIntegrityMessage, CountsEachListOnlyWhenItHasAssets) {
    // Default-constructed assets: only the list sizes reach the message.
    const QList<LibraryAsset> three(3);
    const QList<LibraryAsset> two(2);
    EXPECT_EQ(StartupCacheIntegrityCheck::makeStartupIntegrityMessage(three, {}),
              QStringLiteral("3 asset(s) are missing preview or thumbnail caches."));
    EXPECT_EQ(StartupCacheIntegrityCheck::makeStartupIntegrityMessage({}, two),
              QStringLiteral("2 asset(s) are missing full-definition caches."));
    EXPECT_EQ(StartupCacheIntegrityCheck::makeStartupIntegrityMessage(three, two),
              QStringLiteral("3 asset(s) are missing preview or thumbnail caches. 2 asset(s) are missing "
                             "full-definition caches."));
    // The third list holds the assets whose cached pictures are older than their edits.
    EXPECT_EQ(StartupCacheIntegrityCheck::makeStartupIntegrityMessage({}, two, three),
              QStringLiteral("2 asset(s) are missing full-definition caches. 3 asset(s) have cached pictures older "
                             "than their edits."));
}

// Encoding and then decoding gives back an equal report, including the full-definition and
// stale-edit lists.
TEST(StartupCacheIntegrityReport, CodesAsJson) {
    StartupCacheIntegrityReport report;
    LibraryAsset asset;
    asset.id = makeUuid();
    asset.fileName = QStringLiteral("IMG_0001.JPG");
    report.fullDefinitionRecoveryAssets = {asset};
    report.staleEditAssets = {asset};
    EXPECT_EQ(StartupCacheIntegrityReport::fromJson(report.toJson()), report);
    // Decoding an empty argument throws rather than yielding an empty report.
    EXPECT_THROW(StartupCacheIntegrityReport::fromJson({}), DecodingError);
}

class StartupCacheIntegrityTest : public test::ReviewServicesTest {
protected:
    // Each hook records its call into the fixture. The reload hooks return the future of a
    // test-installed promise when there is one, so the repair waits there; with none they return a
    // future that has already finished.
    StartupCacheIntegrityCheck::Hooks hooks() {
        StartupCacheIntegrityCheck::Hooks made;
        made.statusMessage = [this](const QString& text) { statuses.append(text); };
        made.previewRefresh = [this] { ++refreshes; };
        made.reloadAssets = [this] {
            events.append(QStringLiteral("assets"));
            return assetsReload ? assetsReload->future() : async::ready();
        };
        made.reloadImportedFolders = [this] {
            events.append(QStringLiteral("folders"));
            return foldersReload ? foldersReload->future() : async::ready();
        };
        // Recorded as "<id> writing" and "<id> written" so a test can check which asset was
        // written and in what order.
        made.fullDefinitionGeneration = [this](const QUuid& id, bool inProgress) {
            events.append(QStringLiteral("%1 %2").arg(uuidText(id), inProgress ? "writing" : "written"));
        };
        return made;
    }

    // Asset i (0-based) sorts at position i of the catalog's default order.
    QList<LibraryAsset> storeAssets(int count, bool writeCaches) {
        QList<LibraryAsset> made;
        for (int i = 0; i < count; ++i) {
            // Asset i is named IMG_i.JPG and captured i minutes before the fixed time. With
            // writeCaches false the cache paths are still recorded but no file is written, so the
            // asset lands in both recovery lists.
            made.append(withCachePaths(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), true, i), writeCaches, writeCaches,
                                       writeCaches));
        }
        catalog->upsertAssets(made);
        return made;
    }

    // A started promise whose future stays unfinished until the test calls finish(), used to hold
    // a reload open.
    std::shared_ptr<QPromise<void>> pending() {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        return promise;
    }

    // The base fixture's catalog, services and worker are built before this derived member, so the
    // check receives live services.
    StartupCacheIntegrityCheck check{{catalog, importService, regenerator, fullDefinitionWriter, &previewCache, &worker}, hooks()};
    // Every status message the check posts, in order.
    QStringList statuses;
    // Reload calls and write marks in the order they happen, so the ordering between phases and
    // reloads can be asserted.
    QStringList events;
    int refreshes = 0;
    // Null means the reload hook returns an already finished future.
    std::shared_ptr<QPromise<void>> assetsReload;
    std::shared_ptr<QPromise<void>> foldersReload;
};

TEST_F(StartupCacheIntegrityTest, ScanSortsAssetsByWhatTheyMiss) {
    // Originals are not written: the scan looks only at cache files.
    LibraryAsset complete = withCachePaths(makeAsset(QStringLiteral("a.jpg"), false), true, true, true);
    LibraryAsset previewOnly = withCachePaths(makeAsset(QStringLiteral("b.jpg"), false), true, false, true);
    previewOnly.thumbnailPath.reset(); // counts as having its thumbnail through the preview
    // With no recorded preview or thumbnail path, the asset goes on the preview list even though
    // its full definition exists.
    LibraryAsset noPaths = withCachePaths(makeAsset(QStringLiteral("c.jpg"), false), false, false, true);
    noPaths.previewPath.reset();
    noPaths.thumbnailPath.reset();
    // A recorded thumbnail path with no file behind it counts as missing, unlike previewOnly's
    // null thumbnail path.
    const LibraryAsset thumbnailGone = withCachePaths(makeAsset(QStringLiteral("d.jpg"), false), true, false, true);
    const LibraryAsset fullDefinitionGone = withCachePaths(makeAsset(QStringLiteral("e.jpg"), false), true, true, false);
    const LibraryAsset nothing = withCachePaths(makeAsset(QStringLiteral("f.jpg"), false), false, false, false);

    // An empty input, or one where nothing is missing, gives no report rather than an empty
    // report.
    EXPECT_FALSE(StartupCacheIntegrityCheck::scanCacheIntegrity({}));
    EXPECT_FALSE(StartupCacheIntegrityCheck::scanCacheIntegrity({complete, previewOnly}));
    const std::optional<StartupCacheIntegrityReport> report = StartupCacheIntegrityCheck::scanCacheIntegrity(
        {complete, previewOnly, noPaths, thumbnailGone, fullDefinitionGone, nothing});
    ASSERT_TRUE(report);
    // Both lists keep the input order.
    EXPECT_EQ(ids(report->previewRecoveryAssets), (QList<QUuid>{noPaths.id, thumbnailGone.id, nothing.id}));
    EXPECT_EQ(ids(report->fullDefinitionRecoveryAssets), (QList<QUuid>{fullDefinitionGone.id, nothing.id}));
}

// Twenty-three assets read in pages of 5 take five pages with a short last one. The report
// matching the stored order shows that no page is skipped or read twice.
TEST_F(StartupCacheIntegrityTest, ScanOfTheCatalogReadsEveryPageInCatalogOrder) {
    QList<LibraryAsset> stored;
    const int count = 23;
    for (int i = 0; i < count; ++i) {
        // Names are padded to five digits, and asset i is captured i minutes earlier.
        LibraryAsset asset = makeAsset(QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')), false, i);
        // A preview path with no file, and no full-definition file written, puts every asset in
        // both lists.
        asset.previewPath = QStringLiteral("/nowhere/preview.jpg");
        stored.append(asset);
    }
    catalog->upsertAssets(stored);
    const std::optional<StartupCacheIntegrityReport> report =
        StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(*catalog, worker, 5);
    ASSERT_TRUE(report);
    EXPECT_EQ(ids(report->previewRecoveryAssets), ids(stored));
    EXPECT_EQ(ids(report->fullDefinitionRecoveryAssets), ids(stored));
}

// Even with nothing to find, the check counts as run and the alert stays down.
TEST_F(StartupCacheIntegrityTest, AnEmptyCatalogRaisesNoAlert) {
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    EXPECT_TRUE(check.didRunStartupIntegrityCheck());
    EXPECT_FALSE(check.startupIntegrityReport());
    EXPECT_TRUE(check.startupIntegrityMessage().isEmpty());
    EXPECT_FALSE(check.showingStartupIntegrityAlert());
}

TEST_F(StartupCacheIntegrityTest, MissingFilesPublishTheReportTheMessageAndTheAlertOnce) {
    QList<LibraryAsset> assets = storeAssets(3, true);
    // Asset 1 lands on the preview list only, and asset 2 on the full-definition list only.
    QFile::remove(*assets[1].previewPath);
    QFile::remove(fullDefinitionFilePath(assets[2]));
    // Counts how often the alert flag changes.
    const auto alerts = test::countSignals(&check, &StartupCacheIntegrityCheck::showingStartupIntegrityAlertChanged);

    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    ASSERT_TRUE(check.startupIntegrityReport());
    EXPECT_EQ(ids(check.startupIntegrityReport()->previewRecoveryAssets), QList<QUuid>{assets[1].id});
    EXPECT_EQ(ids(check.startupIntegrityReport()->fullDefinitionRecoveryAssets), QList<QUuid>{assets[2].id});
    EXPECT_EQ(check.startupIntegrityMessage(), QStringLiteral("1 asset(s) are missing preview or thumbnail caches. 1 "
                                                              "asset(s) are missing full-definition caches."));
    EXPECT_TRUE(check.showingStartupIntegrityAlert());

    // Dismissed, the alert stays down: a second check does nothing.
    check.setShowingStartupIntegrityAlert(false);
    // A fresh scan would now add asset 0, so a report that still holds one preview asset shows
    // that the second call did not scan again.
    QFile::remove(*assets[0].previewPath);
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    // Delivers any queued signal before the emissions are counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(check.showingStartupIntegrityAlert());
    EXPECT_EQ(check.startupIntegrityReport()->previewRecoveryAssets.size(), 1);
    // Two changes: raised by the first check and lowered by the setter. The second call adds none.
    EXPECT_EQ(*alerts, 2);
}

TEST_F(StartupCacheIntegrityTest, AFailedCheckPostsTheErrorAndIsNotRetried) {
    storeAssets(1, false);
    // Dropping the table makes the check's catalog read fail.
    execRaw(QStringLiteral("DROP TABLE assets"));
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    // The failure is posted as exactly one non-empty status, and no alert is raised.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_FALSE(statuses.first().isEmpty());
    EXPECT_FALSE(check.showingStartupIntegrityAlert());

    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    QCoreApplication::processEvents();
    // The second call posts nothing more and still reports the check as run.
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_TRUE(check.didRunStartupIntegrityCheck());
}

TEST_F(StartupCacheIntegrityTest, RepairWithoutAReportOnlyLowersTheAlert) {
    check.setShowingStartupIntegrityAlert(true);
    // With no report the future still finishes, no status is posted and no hook is called.
    ASSERT_TRUE(await(check.beginStartupIntegrityRepair()));
    EXPECT_FALSE(check.showingStartupIntegrityAlert());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StartupCacheIntegrityTest, RepairRewritesTheFilesAndAnnouncesCompletionAfterBothReloads) {
    // No cache files exist, so both assets are on both lists and each is rewritten once per list.
    const QList<LibraryAsset> assets = storeAssets(2, false);
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    ASSERT_TRUE(check.showingStartupIntegrityAlert());
    assetsReload = pending();
    foldersReload = pending();

    // Lowering the alert and posting the status happen before the call returns, ahead of any
    // rewriting.
    const QFuture<void> repaired = check.beginStartupIntegrityRepair();
    EXPECT_FALSE(check.showingStartupIntegrityAlert());
    EXPECT_EQ(statuses, QStringList{"Repairing cached previews and full definitions..."});
    // The assets reload is asked for only after every file is written, so the files can be checked
    // once it shows up.
    ASSERT_TRUE(test::waitUntil([&] { return events.contains(QStringLiteral("assets")); }));
    for (const LibraryAsset& asset : assets) {
        EXPECT_TRUE(exists(asset.previewPath) && exists(asset.thumbnailPath) && exists(fullDefinitionFilePath(asset)));
    }
    // One preview refresh covers the whole repair.
    EXPECT_EQ(refreshes, 1);
    // Each asset is rewritten twice (both lists), one at a time, marked while its file is written.
    const QString first = uuidText(assets[0].id);
    const QString second = uuidText(assets[1].id);
    // Both assets are written for the preview list, then both for the full-definition list, and
    // only then is the assets reload asked for.
    EXPECT_EQ(events, (QStringList{first + " writing", first + " written", second + " writing", second + " written",
                                   first + " writing", first + " written", second + " writing", second + " written",
                                   "assets"}));

    // Still waiting for the window: the folders are not reloaded yet, nothing is announced.
    QCoreApplication::processEvents();
    // The folders reload waits for the assets reload's future, so the reloads run one after the
    // other.
    EXPECT_EQ(events.last(), QStringLiteral("assets"));
    EXPECT_TRUE(check.startupIntegrityReport());
    assetsReload->finish();
    ASSERT_TRUE(test::waitUntil([&] { return events.last() == QStringLiteral("folders"); }));
    QCoreApplication::processEvents();
    // The report stays published and no completion is posted while the folders reload is pending.
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_TRUE(check.startupIntegrityReport());

    foldersReload->finish();
    // The repair's future finishes only after the folders reload does; then the report and message
    // are cleared.
    ASSERT_TRUE(await(repaired));
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed"));
    EXPECT_FALSE(check.startupIntegrityReport());
    EXPECT_TRUE(check.startupIntegrityMessage().isEmpty());
}

TEST_F(StartupCacheIntegrityTest, AnAssetMissingOnlyItsFullDefinitionIsRewrittenInTheSecondPhaseAlone) {
    const QList<LibraryAsset> assets = storeAssets(1, true);
    QFile::remove(fullDefinitionFilePath(assets[0]));
    // Loads the preview into the in-memory cache, so the test can see whether the repair evicts
    // it.
    ASSERT_TRUE(previewCache.loadDecodedImage(assets[0], ImageKind::preview));
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    // An empty preview list means the first phase has nothing to write.
    ASSERT_TRUE(check.startupIntegrityReport()->previewRecoveryAssets.isEmpty());

    ASSERT_TRUE(await(check.beginStartupIntegrityRepair()));
    EXPECT_TRUE(exists(fullDefinitionFilePath(assets[0])));
    // The in-memory preview is dropped even though only the full-definition file was rewritten.
    EXPECT_FALSE(previewCache.cachedImage(assets[0], ImageKind::preview));
    EXPECT_EQ(refreshes, 1);
    // The write mark pair, then the assets and folders reloads.
    EXPECT_EQ(events.size(), 4); // written once, then both reloads
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed"));
}

TEST_F(StartupCacheIntegrityTest, ARepairGoesOnPastAssetsItCannotRepairAndNamesThem) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < 5; ++i) {
        // The second asset's original is gone and the fourth's is no picture: neither can be
        // rendered. The full-definition files are there, so only the first list holds them.
        assets.append(withCachePaths(makeAsset(QStringLiteral("IMG_%1.JPG").arg(i), i != 1, i), false, false, true));
    }
    // Overwrites asset 3's original with text that is not a picture.
    QFile damaged(assets[3].filePath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a photo");
    damaged.close();
    catalog->upsertAssets(assets);
    // Loads full definitions of two repairable assets into memory, to check that the repair drops
    // them as well.
    ASSERT_TRUE(previewCache.loadDecodedImage(assets[0], ImageKind::fullDefinition));
    ASSERT_TRUE(previewCache.loadDecodedImage(assets[2], ImageKind::fullDefinition));
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    // No preview or thumbnail file exists, so all five assets are on the preview list.
    ASSERT_EQ(ids(check.startupIntegrityReport()->previewRecoveryAssets), ids(assets));

    ASSERT_TRUE(await(check.beginStartupIntegrityRepair()));
    for (const int i : {0, 2, 4}) {
        EXPECT_TRUE(exists(assets[i].previewPath) && exists(assets[i].thumbnailPath)) << i;
    }
    // Asset 1 has no original, so nothing is written for it.
    EXPECT_FALSE(exists(assets[1].previewPath) || exists(assets[1].thumbnailPath));
    EXPECT_FALSE(previewCache.cachedImage(assets[0], ImageKind::fullDefinition));
    EXPECT_FALSE(previewCache.cachedImage(assets[2], ImageKind::fullDefinition));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(events.contains(QStringLiteral("folders")));
    // Failures are named in list order with a reason each, and the repair still reaches the
    // folders reload and clears the report.
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed. 2 assets could not be repaired: IMG_1.JPG (the "
                                              "original file is missing), IMG_3.JPG (the picture cannot be read)"));
    EXPECT_FALSE(check.startupIntegrityReport());
    EXPECT_FALSE(check.showingStartupIntegrityAlert());
}

// The mean of the colour channels of a picture, in 8-bit levels: JPEG's loss on the small test
// pictures moves it far less than an edit's exposure does.
double meanLevel(const QImage& image) {
    // Converting to 8-bit RGB gives three bytes per pixel, whatever format the image was decoded
    // into.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < rgb.height(); ++row) {
        // Each row is read through its own scan line, because rows can carry padding past width *
        // 3 bytes.
        const uchar* p = rgb.constScanLine(row);
        for (int i = 0; i < rgb.width() * 3; ++i) {
            sum += p[i];
        }
    }
    // A null image yields -1 instead of dividing by zero. For example, one black and one white
    // pixel give 765 / 6 = 127.5.
    return rgb.isNull() ? -1 : sum / (double(rgb.width()) * rgb.height() * 3);
}

// Dates the asset's edit mark back, as a mark left by an earlier run of the program is.
void ageEditMark(const QUuid& assetID) {
    // The mark is a file named by the asset's id under the pending-edits cache folder.
    QFile mark(cacheSubdirectory(QStringLiteral("FullDefinition/PendingEdits")) + QLatin1Char('/') + uuidText(assetID));
    // Read-write opening keeps the mark's contents rather than truncating them.
    ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
    // Ten minutes back puts the mark before this run started.
    ASSERT_TRUE(mark.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime));
}

// An edit whose files were never written (the program was killed, or the disk was full) is
// found by its mark and its three files are rendered with the stored edit; a photo with an edit
// that misses a file gets it with its edit too, not from the original as it stands.
TEST_F(StartupCacheIntegrityTest, AnEditNewerThanItsFilesIsStaleAndTheRepairRendersTheStoredEdit) {
    const QList<LibraryAsset> assets = storeAssets(2, true);
    DevelopAdjustments edit;
    edit.exposureEV = 1.5;
    edit.cropRect = DevelopCropRect{0.1, 0.1, 0.8, 0.8};
    // Asset 0 gets an edit, a pending mark and an old mark time, so it goes on the stale-edit
    // list.
    catalog->saveDevelopAdjustments(edit, assets[0].id);
    DerivedImageRegenerator::markEditPending(assets[0].id);
    ageEditMark(assets[0].id);
    // Asset 1 has the edit but no mark; its missing full definition puts it on the full-definition
    // list alone.
    catalog->saveDevelopAdjustments(edit, assets[1].id);
    QFile::remove(fullDefinitionFilePath(assets[1]));
    // A mark for an id the catalog does not hold, which the check removes.
    const QUuid forgotten = makeUuid();
    DerivedImageRegenerator::markEditPending(forgotten);

    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    ASSERT_TRUE(check.startupIntegrityReport());
    EXPECT_EQ(ids(check.startupIntegrityReport()->staleEditAssets), QList<QUuid>{assets[0].id});
    EXPECT_EQ(ids(check.startupIntegrityReport()->fullDefinitionRecoveryAssets), QList<QUuid>{assets[1].id});
    EXPECT_EQ(check.startupIntegrityMessage(),
              QStringLiteral("1 asset(s) are missing full-definition caches. 1 asset(s) have cached pictures older "
                             "than their edits."));
    EXPECT_TRUE(check.showingStartupIntegrityAlert());
    EXPECT_FALSE(DerivedImageRegenerator::assetIDsWithPendingEdits().contains(forgotten))
        << "the mark of an asset no longer catalogued goes";

    ASSERT_TRUE(await(check.beginStartupIntegrityRepair()));
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed"));
    DevelopRenderService renders(worker);
    for (const LibraryAsset& asset : assets) {
        // Renders of the same asset with and without the edit, used as the reference and the
        // contrast.
        const QImage expected = renders.renderImage(asset, edit, false, false).image;
        const QImage unedited = renders.renderImage(asset, DevelopAdjustments(), false, false).image;
        // The edit must move the mean by more than 20 levels, so the 3-level tolerance below tells
        // an edited file from an unedited one.
        ASSERT_GT(std::abs(meanLevel(expected) - meanLevel(unedited)), 20);
        for (const QString& path : {fullDefinitionFilePath(asset), *asset.previewPath, *asset.thumbnailPath}) {
            const QImage written(path);
            // The crop changes the size, so a matching size shows the stored edit was applied to
            // each of the three files.
            EXPECT_EQ(written.size(), expected.size()) << path.toStdString();
            EXPECT_NEAR(meanLevel(written), meanLevel(expected), 3) << path.toStdString();
        }
    }
    // The repair clears every pending mark, and a fresh scan finds nothing left.
    EXPECT_TRUE(DerivedImageRegenerator::assetIDsWithPendingEdits().isEmpty());
    EXPECT_FALSE(StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(*catalog, worker));
}

TEST_F(StartupCacheIntegrityTest, AnImportStoppedByAKillIsRepairedAtTheNextStart) {
    // What a kill during an import leaves: a row with no cache paths and no metadata, and the
    // temporary files of the cache files being written.
    LibraryAsset placeholder = ImportService::makePlaceholderAsset(makeAsset(QStringLiteral("IMG_7.JPG")).filePath);
    catalog->upsertAssets({placeholder});
    const QString fullDefinition = fullDefinitionFilePath(placeholder);
    // Drops the 4-character ".jpg" to build the temporary names beside the cache file.
    const QString stem = fullDefinition.left(fullDefinition.size() - 4);
    const QString preview = previewFilePath(placeholder);
    const QStringList leftOver{stem + QStringLiteral(".3fa9c1.tmp.jpg"), stem + QStringLiteral(".tmp.jpg"),
                               preview.left(preview.size() - 4) + QStringLiteral(".3fa9c1.tmp.jpg"),
                               QFileInfo(preview).path() + QStringLiteral("/.") + QFileInfo(preview).fileName() +
                                   QStringLiteral(".77e2.tmp")};
    // One minute before now, so the leftovers predate this run.
    const QDateTime beforeThisRun = QDateTime::currentDateTime().addSecs(-60);
    for (const QString& path : leftOver) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a JPEG");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(beforeThisRun, QFileDevice::FileModificationTime));
    }
    // One being written by this run stays.
    const QString current = stem + QStringLiteral(".91bb.tmp.jpg");
    QFile writing(current);
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    // Dated a minute ahead, this temporary counts as being written by the current run and must
    // survive the check.
    ASSERT_TRUE(writing.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    writing.close();

    // The check removes the old temporaries and keeps the current one.
    ASSERT_TRUE(await(check.runStartupIntegrityCheckIfNeeded()));
    for (const QString& path : leftOver) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(current));
    ASSERT_TRUE(check.startupIntegrityReport());
    // With no cache paths, the placeholder is on the preview list.
    EXPECT_EQ(ids(check.startupIntegrityReport()->previewRecoveryAssets), QList<QUuid>{placeholder.id});

    ASSERT_TRUE(await(check.beginStartupIntegrityRepair()));
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed"));
    // The row names the files the repair wrote.
    const std::optional<LibraryAsset> repaired = catalog->assetByID(placeholder.id);
    ASSERT_TRUE(repaired);
    ASSERT_TRUE(repaired->previewPath && repaired->thumbnailPath);
    EXPECT_TRUE(exists(repaired->previewPath) && exists(repaired->thumbnailPath));
    EXPECT_TRUE(exists(fullDefinitionFilePath(*repaired)));

    // The next start finds nothing to repair.
    QFile::remove(current);
    // A new check object stands for the next start, since one object runs its check only once.
    StartupCacheIntegrityCheck nextStart{{catalog, importService, regenerator, fullDefinitionWriter, &previewCache, &worker}, hooks()};
    ASSERT_TRUE(await(nextStart.runStartupIntegrityCheckIfNeeded()));
    EXPECT_FALSE(nextStart.startupIntegrityReport());
    EXPECT_FALSE(nextStart.showingStartupIntegrityAlert());
}

// The library store runs the check with its own callbacks and the assets store's reload, and
// publishes the check's fields under its own name.
// Files are looked up folder by folder; more folders than the scan keeps open, and paths that
// are not in a folder at all, are tested all the same.
TEST_F(StartupCacheIntegrityTest, ScanTestsFilesAcrossManyFoldersAndOddPaths) {
    QList<LibraryAsset> assets;
    // Seventy separate folders, and only the even ones get a file.
    for (int i = 0; i < 70; ++i) {
        LibraryAsset asset;
        asset.id = makeUuid();
        const QString folder = home.path() + QStringLiteral("/spread/%1").arg(i);
        asset.previewPath = folder + QStringLiteral("/p.jpg");
        if (i % 2 == 0) {
            QDir().mkpath(folder);
            // Opening for writing creates an empty file; the temporary QFile closes it at the end
            // of the statement.
            QFile(*asset.previewPath).open(QIODevice::WriteOnly);
        }
        assets.append(asset);
    }
    // A bare file name, the root folder and the home folder with a trailing slash.
    for (const QString& odd : {QStringLiteral("p.jpg"), QStringLiteral("/"), home.path() + QStringLiteral("/")}) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.previewPath = odd;
        assets.append(asset);
    }
    const std::optional<StartupCacheIntegrityReport> report = StartupCacheIntegrityCheck::scanCacheIntegrity(assets);
    ASSERT_TRUE(report);
    QSet<QUuid> missing;
    for (const LibraryAsset& asset : report->previewRecoveryAssets) {
        missing.insert(asset.id);
    }
    for (int i = 0; i < 70; ++i) {
        // Odd indices, whose files were never created, are missing.
        EXPECT_EQ(missing.contains(assets[i].id), i % 2 == 1) << i;
    }
    // A bare name (not in the working folder) is missing; the root and the home folder exist.
    EXPECT_TRUE(missing.contains(assets[70].id));
    EXPECT_FALSE(missing.contains(assets[71].id));
    EXPECT_FALSE(missing.contains(assets[72].id));
}

using LibraryStoreCacheCheckTest = test::ReviewServicesTest;

TEST_F(LibraryStoreCacheCheckTest, ForwardsTheCheckAndFeedsItsCallbacks) {
    // Wires the fixture's services into the stores, the same services the check uses.
    LibraryServices services;
    services.catalogStore = catalog;
    services.importService = importService;
    services.derivedImageRegenerator = regenerator;
    services.fullDefinitionFileWriter = fullDefinitionWriter;
    services.previewCache = &previewCache;
    services.backgroundTaskPool = &worker;
    AssetsStore assets(services);
    LibraryStore library(services, assets);
    QStringList statuses;
    QStringList events;
    // Sinks for every hook except the assets reload, which the library store takes from the assets
    // store.
    library.setStatusMessageSink([&](const QString& text) { statuses.append(text); });
    library.setPreviewRefreshSink([&] { events.append(QStringLiteral("refresh")); });
    library.setReloadImportedFoldersSink([&] {
        events.append(QStringLiteral("folders"));
        return async::ready();
    });
    library.setFullDefinitionGenerationSink([&](const QUuid&, bool inProgress) {
        events.append(inProgress ? QStringLiteral("writing") : QStringLiteral("written"));
    });
    // Preview and thumbnail are written but the full definition is not, so only the
    // full-definition list holds the asset.
    const LibraryAsset asset = withCachePaths(makeAsset(QStringLiteral("IMG_1.JPG")), true, true, false);
    catalog->upsertAssets({asset});
    const auto alerts = test::countSignals(&library, &LibraryStore::showingStartupIntegrityAlertChanged);

    ASSERT_TRUE(await(library.runStartupIntegrityCheckIfNeeded()));
    EXPECT_TRUE(library.didRunStartupIntegrityCheck());
    EXPECT_TRUE(library.showingStartupIntegrityAlert());
    EXPECT_EQ(*alerts, 1);
    EXPECT_EQ(library.startupIntegrityMessage(), QStringLiteral("1 asset(s) are missing full-definition caches."));
    ASSERT_TRUE(library.startupIntegrityReport().has_value());

    // Counted before the repair, so exactly one reload can be attributed to it.
    const int reloads = assets.reloadsRun();
    ASSERT_TRUE(await(library.beginStartupIntegrityRepair()));
    EXPECT_FALSE(library.showingStartupIntegrityAlert());
    // The write marks come first, then the refresh, then the folders reload.
    EXPECT_EQ(events, (QStringList{QStringLiteral("writing"), QStringLiteral("written"), QStringLiteral("refresh"),
                                   QStringLiteral("folders")}));
    EXPECT_EQ(assets.reloadsRun(), reloads + 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("Cache repair completed"));
    EXPECT_FALSE(library.startupIntegrityReport().has_value());
    EXPECT_TRUE(QFileInfo::exists(fullDefinitionFilePath(asset)));
}

} // namespace
} // namespace tavrin
