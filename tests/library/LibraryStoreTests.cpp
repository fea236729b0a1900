#include "LibraryTestSupport.h"

#include "catalog/LibraryFolderTree.h"

#include <QRandomGenerator>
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
    // One insertion at a time through the tree function that inserts one folder.
    static QList<LibraryFolderNode> insertedOneByOne(const QStringList& paths, QList<LibraryFolderNode> tree) {
        for (const QString& path : paths) {
            tree = LibraryFolderNode::insertingFolder(path, tree);
        }
        return tree;
    }
    static QStringList names(const QList<LibraryFolderNode>& nodes) {
        QStringList result;
        for (const LibraryFolderNode& node : nodes) {
            result.append(node.name);
        }
        return result;
    }
};

TEST_F(LibraryStoreTest, AncestorChainsWorkOnTheStandardizedPath) {
    using Chain = QStringList;
    EXPECT_EQ(LibraryStore::ancestorFolderPaths(QStringLiteral("/Volumes/Card/DCIM/100")),
              (Chain{"/Volumes", "/Volumes/Card", "/Volumes/Card/DCIM"}));
    EXPECT_EQ(LibraryStore::ancestorFolderPaths(QStringLiteral("/A/./B/../C")), Chain{"/A"});
    EXPECT_EQ(LibraryStore::ancestorFolderPaths(QStringLiteral("/A/B/C/")), (Chain{"/A", "/A/B"}));
    EXPECT_TRUE(LibraryStore::ancestorFolderPaths(QStringLiteral("/Photos")).isEmpty());
    EXPECT_TRUE(LibraryStore::ancestorFolderPaths(QStringLiteral("/")).isEmpty());
    EXPECT_TRUE(LibraryStore::ancestorFolderPaths(QString()).isEmpty());
}

TEST_F(LibraryStoreTest, AncestorsOfAFolderJoinTheTreeWithoutTheFolderItself) {
    const auto published = test::countEmissions(&library, &LibraryStore::folderTreeChanged);
    library.insertAncestorFoldersIntoTree(QStringLiteral("/Photos"));
    EXPECT_EQ(*published, 0);

    library.insertAncestorFoldersIntoTree(QStringLiteral("/A/B/C"));
    EXPECT_EQ(*published, 1);
    ASSERT_EQ(library.folderTree().size(), 1);
    const LibraryFolderNode& a = library.folderTree()[0];
    EXPECT_EQ(a.path, QStringLiteral("/A"));
    EXPECT_EQ(a.assetCount, 0);
    ASSERT_EQ(a.children.size(), 1);
    EXPECT_EQ(a.children[0].path, QStringLiteral("/A/B"));
    EXPECT_EQ(a.children[0].assetCount, 0);
    EXPECT_TRUE(a.children[0].children.isEmpty());

    library.replaceFolderTree({});
    library.insertAncestorFoldersIntoTree(QStringLiteral("/A/./B/../C"));
    ASSERT_EQ(library.folderTree().size(), 1);
    EXPECT_EQ(library.folderTree()[0].path, QStringLiteral("/A"));
    EXPECT_TRUE(library.folderTree()[0].children.isEmpty());

    // A folder already in the tree leaves it as it was.
    const QList<LibraryFolderNode> before = library.folderTree();
    library.insertAncestorFoldersIntoTree(QStringLiteral("/A/C"));
    EXPECT_EQ(library.folderTree(), before);
}

TEST_F(LibraryStoreTest, FoldersGoInParentsFirstAndInPathOrder) {
    EXPECT_EQ(LibraryStore::sortedFolderPaths({"/A/img10", "/A", "/A/img2", "/B", "/A/B/C"}),
              (QStringList{"/A", "/B", "/A/img2", "/A/img10", "/A/B/C"}));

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

TEST_F(LibraryStoreTest, BulkInsertionGivesTheTreeOfOneInsertionAtATime) {
    // Random folder sets over a small alphabet, so that folders adopt existing nodes and names tie
    // under the case-insensitive order; each set goes into an empty tree and into a tree built
    // from a catalog.
    QRandomGenerator random(27);
    const QStringList parts{"a", "B", "b", "c10", "c9", "d"};
    const QList<LibraryAsset> catalogued =
        assetsIn({"/a/b/x.jpg", "/a/c9/y.jpg", "/d/z.jpg", "/B/c10/b/w.jpg"});
    for (int round = 0; round < 60; ++round) {
        QStringList paths;
        for (int i = 0, n = 1 + random.bounded(12); i < n; ++i) {
            QString path;
            for (int depth = 0, d = 1 + random.bounded(4); depth < d; ++depth) {
                path += QLatin1Char('/') + parts[random.bounded(parts.size())];
            }
            paths.append(path);
        }
        for (const QList<LibraryFolderNode>& start :
             {QList<LibraryFolderNode>{}, LibraryFolderNode::buildUnfoldedTree(catalogued, {})}) {
            ASSERT_EQ(LibraryFolderNode::insertingFolders(paths, start), insertedOneByOne(paths, start))
                << paths.join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST_F(LibraryStoreTest, FoldedChainsKeepTheirFoldersForLaterInsertions) {
    library.insertAncestorFoldersIntoTree(QStringLiteral("/A/B/C/D"));
    // /A's only sub-folder has one of its own: they show as one node.
    ASSERT_EQ(library.folderTree().size(), 1);
    EXPECT_EQ(library.folderTree()[0].name, QStringLiteral("A/B"));
    EXPECT_EQ(names(library.folderTree()[0].children), QStringList{"C"});

    // Inserting a folder of the chain again changes nothing: its name is not repeated.
    const QList<LibraryFolderNode> before = library.folderTree();
    library.insertFoldersIntoTree({"/A", "/A/B", "/A/B/C"});
    EXPECT_EQ(library.folderTree(), before);

    // A folder beside /A/B goes beside it, not into the folded node.
    library.insertFoldersIntoTree({"/A/X"});
    const LibraryFolderNode& a = library.folderTree()[0];
    EXPECT_EQ(a.name, QStringLiteral("A"));
    EXPECT_EQ(names(a.children), (QStringList{"B", "X"}));
    EXPECT_EQ(names(a.children[0].children), QStringList{"C"});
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
    EXPECT_EQ(countOf(QStringLiteral("/A")), 0);
    EXPECT_EQ(countOf(QStringLiteral("/A/B")), 5);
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
