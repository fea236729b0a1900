#include "LibraryTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

class CatalogMaintenanceTest : public test::LibraryStoresTest {
protected:
    static QStringList topLevelPaths(const QList<LibraryFolderNode>& nodes) {
        QStringList paths;
        for (const LibraryFolderNode& node : nodes) {
            paths.append(node.path);
        }
        return paths;
    }
    // A file inside a cache folder, as the import leaves them.
    static QString writeCacheFile(const QString& folder) {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/cached.jpg");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        return path;
    }
};

TEST_F(CatalogMaintenanceTest, TheFolderReloadBuildsTheTreeFromTheCatalogAndTheRunningImports) {
    catalog().upsertAssets({makeAsset(QStringLiteral("/x/a/1.jpg")), makeAsset(QStringLiteral("/x/a/2.jpg")),
                            makeAsset(QStringLiteral("/x/b/3.jpg"))});
    library.insertImportRootPath(QStringLiteral("/y/running"));
    // The total is the whole catalog's, whatever the search.
    LibraryFilters filters;
    filters.folderPath = QStringLiteral("/x/b");
    assets.setSearchFilters(filters);

    ASSERT_TRUE(await(imports.reloadImportedFolders()));
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);
    EXPECT_EQ(library.folderTree(), LibraryFolderNode::buildTree(catalog().searchAssets(LibrarySearchState{}),
                                                                 {QStringLiteral("/y/running")}));
    EXPECT_EQ(topLevelPaths(library.folderTree()), (QStringList{"/x", "/y"}));

    // Of two reloads the newer one publishes, whichever finishes first.
    library.setImportRootPaths({});
    const auto published = test::countEmissions(&library, &LibraryStore::folderTreeChanged);
    catalog().deleteAssets({catalog().searchAssets(LibrarySearchState{})[0].id});
    QFuture<void> older = imports.reloadImportedFolders();
    QFuture<void> newer = imports.reloadImportedFolders();
    ASSERT_TRUE(await(older));
    ASSERT_TRUE(await(newer));
    EXPECT_EQ(*published, 1);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 2);

    // An empty catalog gives an empty tree.
    catalog().replaceAllAssets({});
    ASSERT_TRUE(await(imports.reloadImportedFolders()));
    EXPECT_TRUE(library.folderTree().isEmpty());
    EXPECT_EQ(assets.totalLibraryAssetCount(), 0);
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(CatalogMaintenanceTest, AFailedFolderReloadKeepsTheTreeAndTheCount) {
    catalog().upsertAssets({makeAsset(QStringLiteral("/x/a/1.jpg"))});
    ASSERT_TRUE(await(imports.reloadImportedFolders()));
    const QList<LibraryFolderNode> tree = library.folderTree();
    execRaw(QStringLiteral("ALTER TABLE assets RENAME TO assets_elsewhere"));
    ASSERT_TRUE(await(imports.reloadImportedFolders()));
    EXPECT_EQ(library.folderTree(), tree);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 1);
    EXPECT_EQ(statuses.size(), 1);
}

class CatalogResetTest : public CatalogMaintenanceTest {
protected:
    // Browsing state describing a catalog of two photos, with cache files on disk.
    void fillBrowsingState() {
        catalog().upsertAssets({makeAsset(QStringLiteral("/x/a/1.jpg")), makeAsset(QStringLiteral("/x/b/2.jpg"))});
        ASSERT_TRUE(await(assets.reloadAssets(true)));
        ASSERT_TRUE(await(imports.reloadImportedFolders()));
        library.setFolderExpanded(QStringLiteral("/x"), true);
        library.insertImportRootPath(QStringLiteral("/y"));
        assets.setVisibleAssetWindowStartIndex(1);
        imports.beginImportSession(4);
        imports.setImportedPhotosInSession(2);
        imports.updateImportProgress();
        previewFile = writeCacheFile(previewsDirectory() + QStringLiteral("/2024"));
        fullDefinitionFile = writeCacheFile(fullDefinitionDirectory() + QStringLiteral("/2024"));
        imports.setShowingResetCatalogConfirmation(true);
    }
    QString previewFile;
    QString fullDefinitionFile;
};

TEST_F(CatalogResetTest, AResetEmptiesTheCatalogTheCachesAndTheBrowsingState) {
    fillBrowsingState();
    imports.resetCatalog();
    EXPECT_FALSE(imports.showingResetCatalogConfirmation());
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.isEmpty(); }));

    EXPECT_EQ(statuses, QStringList{"Catalog and caches reset"});
    EXPECT_TRUE(catalog().searchAssets(LibrarySearchState{}).isEmpty());
    EXPECT_FALSE(QFile::exists(previewFile));
    EXPECT_FALSE(QFile::exists(fullDefinitionFile));
    EXPECT_TRUE(assets.visibleAssets().isEmpty());
    EXPECT_EQ(assets.visibleAssetCount(), 0);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 0);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(library.folderTree().isEmpty());
    EXPECT_TRUE(library.expandedFolderPaths().isEmpty());
    EXPECT_TRUE(library.importRootPaths().isEmpty());
    EXPECT_EQ(imports.importProgress(), std::nullopt);
    EXPECT_EQ(imports.activeImportSessions(), 0);
    EXPECT_EQ(imports.importedPhotosInSession(), 0);
    EXPECT_EQ(imports.totalPhotosToImportInSession(), 0);
}

TEST_F(CatalogResetTest, AFailedResetKeepsTheCachesAndTheBrowsingState) {
    fillBrowsingState();
    const QList<LibraryAsset> window = assets.visibleAssets();
    const QList<LibraryFolderNode> tree = library.folderTree();
    execRaw(QStringLiteral("ALTER TABLE develop_adjustments RENAME TO adjustments_elsewhere"));
    imports.resetCatalog();
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.isEmpty(); }));

    EXPECT_NE(statuses[0], QStringLiteral("Catalog and caches reset"));
    EXPECT_EQ(catalog().searchAssets(LibrarySearchState{}).size(), 2);
    EXPECT_TRUE(QFile::exists(previewFile));
    EXPECT_TRUE(QFile::exists(fullDefinitionFile));
    EXPECT_EQ(assets.visibleAssets(), window);
    EXPECT_EQ(library.folderTree(), tree);
    EXPECT_EQ(imports.importProgress(), (ImportProgressState{2, 4}));
}

} // namespace
} // namespace tavrin
