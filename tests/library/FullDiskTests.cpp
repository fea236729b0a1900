// A full disk as the catalog meets it (its log cannot grow by a byte): every write a photographer
// asked for says what was not done, then why, and the catalog keeps what it held.
#include "LibraryTestSupport.h"

#include "access/AIAnalysisBatchOutcome.h"
#include "fixtures/ImageFixtures.h"
#include "library/DevelopPreviewStore.h"
#include "library/InspectorStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"

#include <gtest/gtest.h>
#include <functional>

namespace tavrin {
namespace {

const QString kFull = QStringLiteral(": database or disk is full");

class FullDiskTest : public test::LibraryStoresTest {
protected:
    FullDiskTest() {
        const auto collect = [this](const QString& text) { statuses.append(text); };
        inspector.setStatusMessageSink(collect);
        actions.setStatusMessageSink(collect);
    }

    // A catalogued photo with a small original, tags and AI tags, shown in the window.
    LibraryAsset storePhoto(const QString& name, bool picked = false, bool rejected = false) {
        LibraryAsset asset = makeAsset(home.path() + QStringLiteral("/Card/") + name);
        QDir().mkpath(home.path() + QStringLiteral("/Card"));
        EXPECT_TRUE(fixtures::writeJPEG(asset.filePath, fixtures::makeTestPattern(48 + serial_++, 32)));
        asset.isPicked = picked;
        asset.isRejected = rejected;
        asset.userTags = {QStringLiteral("sea")};
        asset.aiAnalysisTags = {{QStringLiteral("dog"), 0.9}};
        asset.aiAnalysisState = AIAnalysisState::analyzed;
        catalog().upsertAssets({asset});
        EXPECT_TRUE(await(assets.reloadAssets(true)));
        return catalog().assetByID(asset.id).value();
    }

    // The size the catalog's log may not outgrow: the size it has.
    long long logSize() const { return QFileInfo(home.path() + QStringLiteral("/tavrin.sqlite3-wal")).size(); }

    // Runs the write while the catalog's log cannot grow, until it has posted its text.
    QString textOfFullDisk(const std::function<void()>& write) {
        statuses.clear();
        const test::FileSizeLimit fullDisk(logSize());
        write();
        EXPECT_TRUE(test::waitUntil([&] { return !statuses.isEmpty(); }, 20000));
        return statuses.value(0);
    }

    int serial_ = 0;
    InspectorStore inspector{services.catalogStore};
    ReviewPreviewStore previews;
    DevelopPreviewStore developPreviews;
    ReviewStore review{services, &assets, &aiAnalysis, &previews};
    ReviewActions actions{services, &review, &assets, &aiAnalysis, &previews, &developPreviews, [] {
                              return AIAnalysisSettings{};
                          }};
};

TEST_F(FullDiskTest, EveryRefusedWriteSaysWhatWasNotDoneAndTheCatalogKeepsWhatItHeld) {
    const LibraryAsset photo = storePhoto(QStringLiteral("IMG_0001.jpg"));
    const LibraryAsset flagged = storePhoto(QStringLiteral("IMG_0002.jpg"), true);
    const LibraryAsset rejected = storePhoto(QStringLiteral("IMG_0003.jpg"), false, true);
    AIAnalysisBatchOutcome analysed;
    AIAnalysisResult beach;
    beach.tags = {{QStringLiteral("beach"), 0.8}};
    analysed.resultsByAssetID.insert(photo.id, beach);

    const struct Case {
        std::function<void()> write;
        QString text;
    } cases[] = {
        {[&] { assets.togglePicked(photo); }, QStringLiteral("IMG_0001.jpg was not picked")},
        {[&] { assets.togglePicked(flagged); }, QStringLiteral("IMG_0002.jpg was not unpicked")},
        {[&] { assets.toggleRejected(photo); }, QStringLiteral("IMG_0001.jpg was not rejected")},
        {[&] { assets.toggleRejected(rejected); }, QStringLiteral("IMG_0003.jpg was not unrejected")},
        {[&] { inspector.setUserTags(QStringLiteral("sea, sky"), photo); },
         QStringLiteral("The tags of IMG_0001.jpg were not saved")},
        {[&] { inspector.removeUserTag(QStringLiteral("sea"), photo); },
         QStringLiteral("The tag \"sea\" was not removed from IMG_0001.jpg")},
        {[&] { inspector.removeAIAnalysisTag(photo.aiAnalysisTags.first(), photo); },
         QStringLiteral("The AI tag \"dog\" was not removed from IMG_0001.jpg")},
        {[&] { imports.applyAnalysisOutcome(analysed); }, QStringLiteral("The AI analysis of IMG_0001.jpg was not saved")},
        {[&] { actions.deleteAssets({photo}); }, QStringLiteral("IMG_0001.jpg was not deleted")},
        {[&] { actions.deleteAssets({photo, flagged}); }, QStringLiteral("2 assets were not deleted")},
        {[&] { actions.requestPreviewRegeneration(photo); },
         QStringLiteral("The preview of IMG_0001.jpg was not regenerated")},
        {[&] { imports.resetCatalog(); }, QStringLiteral("The catalog was not reset")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOfFullDisk(c.write), c.text + kFull);
    }
    const QList<LibraryAsset> stored = catalog().searchAssets(LibrarySearchState{});
    ASSERT_EQ(stored.size(), 3);
    for (const LibraryAsset& asset : {photo, flagged, rejected}) {
        const LibraryAsset now = catalog().assetByID(asset.id).value();
        EXPECT_EQ(now.isPicked, asset.isPicked);
        EXPECT_EQ(now.isRejected, asset.isRejected);
        EXPECT_EQ(now.userTags, asset.userTags);
        EXPECT_EQ(now.aiAnalysisTags, asset.aiAnalysisTags);
    }
}

// An import the disk stops: its folder is named, since imports run side by side, and so is
// the reason.
TEST_F(FullDiskTest, AnImportTheDiskStopsNamesItsFolder) {
    storePhoto(QStringLiteral("IMG_0001.jpg"));
    const QString card = makeFolder(QStringLiteral("Card 2"));
    ASSERT_TRUE(fixtures::writeJPEG(card + QStringLiteral("/IMG_0100.jpg"), fixtures::makeTestPattern(40, 30)));
    statuses.clear();
    {
        const test::FileSizeLimit fullDisk(logSize());
        ASSERT_TRUE(await(imports.importFolder(card)));
    }
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Preparing import..."),
                                     QStringLiteral("The import of Card 2 did not finish") + kFull}));
    EXPECT_EQ(imports.activeImportSessions(), 0);
    EXPECT_FALSE(catalog().assetByFilePath(card + QStringLiteral("/IMG_0100.jpg")).has_value());
}

// An import the disk stops before a photo of its folder is catalogued gives the view back what it
// showed: the folder filter it had, its photos and its counts. The folder leaves the tree when
// its import ends, so a view left on it would show an empty library with nothing to clear. A
// folder whose photos the catalog already holds keeps the view.
TEST_F(FullDiskTest, AFailedImportGivesTheViewBackItsFolderPhotosAndCounts) {
    const QString first = home.path() + QStringLiteral("/Card");
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}) {
        storePhoto(QString::fromLatin1(name));
    }
    const QString other = makeFolder(QStringLiteral("Other"));
    LibraryAsset elsewhere = makeAsset(other + QStringLiteral("/IMG_0050.jpg"));
    ASSERT_TRUE(fixtures::writeJPEG(elsewhere.filePath, fixtures::makeTestPattern(44, 30)));
    catalog().upsertAssets({elsewhere});
    const QString card = makeFolder(QStringLiteral("Card 2"));
    ASSERT_TRUE(fixtures::writeJPEG(card + QStringLiteral("/IMG_0100.jpg"), fixtures::makeTestPattern(40, 30)));

    const auto ids = [](const QList<LibraryAsset>& list) {
        QList<QUuid> made;
        for (const LibraryAsset& asset : list) {
            made.append(asset.id);
        }
        return made;
    };
    for (const QString& shownFolder : {QString(), first}) {
        LibraryFilters filters = assets.searchFilters();
        filters.folderPath = shownFolder;
        assets.setSearchFilters(filters);
        ASSERT_TRUE(await(assets.reloadAssets(true)));
        const QList<QUuid> shown = ids(assets.visibleAssets());
        const qint64 total = assets.totalLibraryAssetCount();
        ASSERT_EQ(total, shownFolder.isEmpty() ? 4 : 3);
        statuses.clear();
        {
            const test::FileSizeLimit fullDisk(logSize());
            ASSERT_TRUE(await(imports.importFolder(card)));
        }
        EXPECT_EQ(statuses.value(1), QStringLiteral("The import of Card 2 did not finish") + kFull);
        EXPECT_EQ(assets.searchFilters().folderPath, shownFolder);
        EXPECT_EQ(ids(assets.visibleAssets()), shown);
        EXPECT_EQ(assets.visibleAssetCount(), shown.size());
        EXPECT_EQ(assets.totalLibraryAssetCount(), total);
        EXPECT_EQ(find(card), nullptr);
    }

    // Imported again while the disk is full: the folder still has its photo in the catalog.
    statuses.clear();
    {
        const test::FileSizeLimit fullDisk(logSize());
        ASSERT_TRUE(await(imports.importFolder(other)));
    }
    EXPECT_EQ(statuses.value(1), QStringLiteral("The import of Other did not finish") + kFull);
    EXPECT_EQ(assets.searchFilters().folderPath, other);
    EXPECT_EQ(ids(assets.visibleAssets()), QList<QUuid>{elsewhere.id});
}

} // namespace
} // namespace tavrin
