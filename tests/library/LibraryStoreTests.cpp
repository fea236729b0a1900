#include "LibraryTestSupport.h"

#include "catalog/LibraryFolderTree.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

class LibraryStoreTest : public test::LibraryStoresTest {
protected:
    static QList<LibraryAsset> assetsIn(const QStringList& paths) {
        QList<LibraryAsset> made;
        for (const QString& path : paths) {
            made.append(makeAsset(path));
        }
        return made;
    }
    static QStringList names(const QList<LibraryFolderNode>& nodes) {
        QStringList result;
        for (const LibraryFolderNode& node : nodes) {
            result.append(node.name);
        }
        return result;
    }
    // One import as the import store runs it: the folder and the folders found below it join the
    // tree, the assets arrive in batches (the first of one asset), then the import ends.
    static void runImport(LibraryStore& store, const QString& root, const QList<LibraryAsset>& assets) {
        store.insertImportRootPath(root);
        store.insertFolderIntoTree(root);
        QSet<QString> found;
        for (const LibraryAsset& asset : assets) {
            found.insert(parentPath(asset.filePath));
        }
        store.insertFoldersIntoTree(found);
        store.mergeBatchIntoFolderTree(assets.mid(0, 1));
        store.mergeBatchIntoFolderTree(assets.mid(1));
        store.removeImportRootPath(root);
    }
    // The tree a new store builds from the catalog at launch.
    QList<LibraryFolderNode> treeAfterARestart(const QList<LibraryAsset>& catalogued) {
        AssetsStore restartedAssets{services};
        LibraryStore restarted{services, restartedAssets};
        restarted.replaceFolderTree(LibraryFolderNode::buildUnfoldedTree(catalogued, {}));
        return restarted.folderTree();
    }
};

TEST_F(LibraryStoreTest, ARunningImportShowsItsFolderAndWhatItFoundUntilItEnds) {
    const auto published = test::countEmissions(&library, &LibraryStore::folderTreeChanged);
    library.insertFolderIntoTree(QString());
    library.insertFoldersIntoTree({});
    EXPECT_EQ(*published, 0);

    // Without a photo yet: the folder being imported, under its ancestors, with the folders found
    // in it. /A and /A/B hold nothing themselves, so the folded row stands for the folder being
    // imported.
    library.insertImportRootPath(QStringLiteral("/A/B/C/"));
    library.insertFolderIntoTree(QStringLiteral("/A/B/C/"));
    library.insertFoldersIntoTree({"/A/B/C/d2", "/A/B/./C/d1"});
    EXPECT_EQ(*published, 3);
    ASSERT_EQ(library.folderTree().size(), 1);
    const LibraryFolderNode& row = library.folderTree()[0];
    EXPECT_EQ(row.path, QStringLiteral("/A/B/C"));
    EXPECT_EQ(row.name, QStringLiteral("A/B/C"));
    EXPECT_EQ(row.assetCount, 0);
    EXPECT_EQ(names(row.children), (QStringList{"d1", "d2"}));

    // Photos arrive in d1; once the import has ended only what holds photos stays.
    library.mergeBatchIntoFolderTree(assetsIn({"/A/B/C/d1/1.jpg", "/A/B/C/d1/2.jpg"}));
    library.removeImportRootPath(QStringLiteral("/A/B/C/"));
    EXPECT_TRUE(library.importRootPaths().isEmpty());
    ASSERT_EQ(library.folderTree().size(), 1);
    EXPECT_EQ(library.folderTree()[0].path, QStringLiteral("/A/B/C"));
    EXPECT_EQ(library.folderTree()[0].assetCount, 2);
    EXPECT_EQ(names(library.folderTree()[0].children), QStringList{"d1"});
    EXPECT_EQ(library.folderTree(), treeAfterARestart(assetsIn({"/A/B/C/d1/1.jpg", "/A/B/C/d1/2.jpg"})));

    // An import that found nothing leaves nothing behind.
    library.replaceFolderTree({});
    library.insertImportRootPath(QStringLiteral("/Empty/Card"));
    library.insertFolderIntoTree(QStringLiteral("/Empty/Card"));
    EXPECT_EQ(library.folderTree().size(), 1);
    library.removeImportRootPath(QStringLiteral("/Empty/Card"));
    EXPECT_TRUE(library.folderTree().isEmpty());
}

// Whatever the order of the imports (a folder, its sub-folders, a sibling higher up), the tree
// is the one a restart builds from the catalog, and each row stands for the folder holding its
// photos.
TEST_F(LibraryStoreTest, TheTreeIsTheSameWhateverTheOrderOfImportsAndAfterARestart) {
    struct Import {
        QString root;
        QList<LibraryAsset> assets;
    };
    const QList<Import> imports{
        {QStringLiteral("/X/a/Trip/day1"),
         assetsIn({"/X/a/Trip/day1/1.jpg", "/X/a/Trip/day1/2.jpg", "/X/a/Trip/day1/3.jpg"})},
        {QStringLiteral("/X/a/Trip/day2"), assetsIn({"/X/a/Trip/day2/4.jpg"})},
        {QStringLiteral("/X/a/Trip"), assetsIn({"/X/a/Trip/5.jpg"})},
        {QStringLiteral("/X/a/Other"), assetsIn({"/X/a/Other/6.jpg", "/X/a/Other/deep/7.jpg"})},
    };
    // What the catalog's folder filter finds for a row's folder is what the row counts.
    std::function<void(const QList<LibraryFolderNode>&)> checkRows = [&](const QList<LibraryFolderNode>& nodes) {
        for (const LibraryFolderNode& node : nodes) {
            LibrarySearchState folder;
            folder.filters.folderPath = node.path;
            EXPECT_EQ(catalog().countAssets(folder), node.assetCount) << node.path.toStdString();
            checkRows(node.children);
        }
    };
    QList<int> order{0, 1, 2, 3};
    do {
        library.replaceFolderTree({});
        catalog().replaceAllAssets({});
        QList<LibraryAsset> catalogued;
        for (const int i : order) {
            catalog().upsertAssets(imports[i].assets);
            runImport(library, imports[i].root, imports[i].assets);
            catalogued += imports[i].assets;
            ASSERT_EQ(library.folderTree(), treeAfterARestart(catalogued)) << "after importing " << imports[i].root.toStdString();
            checkRows(library.folderTree());
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(LibraryStoreTest, FoldersGoInParentsFirstAndInPathOrder) {
    EXPECT_EQ(LibraryStore::sortedFolderPaths({"/A/img10", "/A", "/A/img2", "/B", "/A/B/C"}),
              (QStringList{"/A", "/B", "/A/img2", "/A/img10", "/A/B/C"}));

    library.insertImportRootPath(QStringLiteral("/A"));
    const auto published = test::countEmissions(&library, &LibraryStore::folderTreeChanged);
    library.insertFoldersIntoTree({});
    EXPECT_EQ(*published, 0);
    library.insertFoldersIntoTree({"/A/img10", "/A", "/A/img2"});
    EXPECT_EQ(*published, 1);
    ASSERT_EQ(library.folderTree().size(), 1);
    const LibraryFolderNode& a = library.folderTree()[0];
    ASSERT_EQ(a.children.size(), 2);
    EXPECT_EQ(a.children[0].path, QStringLiteral("/A/img2"));
    EXPECT_EQ(a.children[1].path, QStringLiteral("/A/img10"));
}

TEST_F(LibraryStoreTest, MergingABatchAddsItsAssetsToTheFoldersAndTheTotal) {
    assets.setTotalLibraryAssetCount(10);
    const auto published = test::countEmissions(&library, &LibraryStore::folderTreeChanged);
    const QList<LibraryAsset> batch = assetsIn({"/A/B/1.jpg", "/A/B/2.jpg", "/A/B/3.jpg", "/A/4.jpg"});
    library.mergeBatchIntoFolderTree(batch);
    EXPECT_EQ(*published, 1);
    EXPECT_EQ(countOf(QStringLiteral("/A")), 4);
    EXPECT_EQ(countOf(QStringLiteral("/A/B")), 3);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 14);

    // Counts are added, never recounted: the store is told only of new assets.
    library.mergeBatchIntoFolderTree(batch);
    EXPECT_EQ(countOf(QStringLiteral("/A")), 8);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 18);

    library.mergeBatchIntoFolderTree({});
    EXPECT_EQ(*published, 2);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 18);

    // Assets removed again leave the counts, never below zero.
    library.removeAssetsFromFolderCounts(assetsIn({"/A/B/1.jpg"}));
    EXPECT_EQ(countOf(QStringLiteral("/A")), 7);
    EXPECT_EQ(countOf(QStringLiteral("/A/B")), 5);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 17);
    library.removeAssetsFromFolderCounts(assetsIn(QStringList(9, QStringLiteral("/A/4.jpg"))));
    EXPECT_EQ(countOf(QStringLiteral("/A")), 5);
    EXPECT_EQ(countOf(QStringLiteral("/A/B")), 5);
    EXPECT_EQ(assets.totalLibraryAssetCount(), 8);
}

TEST_F(LibraryStoreTest, ExpandingAndCollapsingFolders) {
    const auto published = test::countEmissions(&library, &LibraryStore::expandedFolderPathsChanged);
    library.setFolderExpanded(QStringLiteral("/A"), true);
    library.setFolderExpanded(QStringLiteral("/A"), true);
    EXPECT_EQ(library.expandedFolderPaths(), QSet<QString>{"/A"});
    library.setFolderExpanded(QStringLiteral("/B"), false);
    EXPECT_EQ(library.expandedFolderPaths(), QSet<QString>{"/A"});
    library.setFolderExpanded(QStringLiteral("/A"), false);
    EXPECT_TRUE(library.expandedFolderPaths().isEmpty());
    EXPECT_EQ(*published, 4);
}

} // namespace
} // namespace tavrin
