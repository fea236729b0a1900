#include "catalog/LibraryFolderTree.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QList<LibraryAsset> assetsIn(std::initializer_list<const char*> filePaths) {
    QList<LibraryAsset> assets;
    for (const char* path : filePaths) {
        LibraryAsset asset;
        asset.filePath = QString::fromUtf8(path);
        assets.append(asset);
    }
    return assets;
}

QSet<QString> roots(std::initializer_list<const char*> paths) {
    QSet<QString> result;
    for (const char* path : paths) {
        result.insert(QString::fromUtf8(path));
    }
    return result;
}

// "path|name|count[children]" for the whole tree, so that a failure shows the tree.
std::string describe(const QList<LibraryFolderNode>& nodes) {
    QStringList parts;
    for (const LibraryFolderNode& node : nodes) {
        QString text = QStringLiteral("%1|%2|%3").arg(node.path, node.name).arg(node.assetCount);
        if (!node.children.isEmpty()) {
            text += QLatin1Char('[') + QString::fromStdString(describe(node.children)) + QLatin1Char(']');
        }
        parts.append(text);
    }
    return parts.join(QStringLiteral(", ")).toStdString();
}

TEST(LibraryFolderTree, CompleteBuild) {
    const struct {
        QList<LibraryAsset> assets;
        QSet<QString> roots;
        const char* expected;
    } cases[] = {
        {{}, {}, ""},
        {{}, roots({"/V/C/P"}), "/V/C|V/C|0[/V/C/P|P|0]"},
        {{}, roots({"/A/B/", "/A/./B", "/A/C/../B"}), "/A|A|0[/A/B|B|0]"},
        {{}, roots({"/A", "/A/B"}), "/A|A|0[/A/B|B|0]"},
        {{}, roots({"/A", "/A/X/Y/Z"}), "/A|A/Y|0[/A/X/Y/Z|Z|0]"},
        {assetsIn({"/P/2024/Trip/Day1/1.jpg", "/P/2024/Trip/Day1/2.jpg", "/P/2024/Trip/Day2/3.jpg"}), roots({"/P"}),
         "/P|P/Trip|3[/P/2024/Trip/Day1|Day1|2, /P/2024/Trip/Day2|Day2|1]"},
        {assetsIn({"/A/2024/a.jpg", "/B/2024/b.jpg"}), {}, "/A|A|1[/A/2024|2024|1], /B|B|1[/B/2024|2024|1]"},
        {assetsIn({"/Users/me/a.jpg", "/Volumes/X/b.jpg", "/c.jpg"}), roots({"/"}),
         "/Users|Users|1[/Users/me|me|1], /Volumes|Volumes|1[/Volumes/X|X|1]"},
        // An asset outside every root still gets its folder.
        {assetsIn({"/Elsewhere/Deep/x.jpg"}), roots({"/R"}), "/Elsewhere|Elsewhere|1[/Elsewhere/Deep|Deep|1], /R|R|0"},
        {assetsIn({"/L/a/b/c/d/x.jpg"}), {}, "/L/a/b/c|/L/a/…/c|1[/L/a/b/c/d|d|1]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(LibraryFolderNode::buildTree(c.assets, c.roots)), std::string(c.expected))
            << c.expected;
    }
}

TEST(LibraryFolderTree, PathOrderIsNaturalAndCaseInsensitive) {
    const auto tree = LibraryFolderNode::buildTree(
        assetsIn({"/R/10/a.jpg", "/R/2/a.jpg", "/R/1/a.jpg", "/S/b/a.jpg", "/S/A/a.jpg"}), {});
    EXPECT_EQ(describe(tree), std::string("/R|R|3[/R/1|1|1, /R/2|2|1, /R/10|10|1], /S|S|2[/S/A|A|1, /S/b|b|1]"));
}

TEST(LibraryFolderTree, AbbreviatedPaths) {
    EXPECT_EQ(LibraryFolderNode::abbreviatedPath(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(LibraryFolderNode::abbreviatedPath(QStringLiteral("/Volumes/Card")), QStringLiteral("Volumes/Card"));
    EXPECT_EQ(LibraryFolderNode::abbreviatedPath(QStringLiteral("/a/b/c/")), QStringLiteral("a/b/c"));
    EXPECT_EQ(LibraryFolderNode::abbreviatedPath(QStringLiteral("/Volumes/Card/DCIM/100/Day")),
              QStringLiteral("/Volumes/Card/…/Day"));
}

TEST(LibraryFolderTree, IncrementalInsertion) {
    QList<LibraryFolderNode> tree;
    const auto insert = [&](const char* path) {
        tree = LibraryFolderNode::sortedTree(LibraryFolderNode::insertingFolder(QString::fromUtf8(path), tree));
    };
    insert("/Volumes/Card/A");
    EXPECT_EQ(describe(tree), "/Volumes/Card/A|Volumes/Card/A|0");
    insert("/Volumes/Card/A/X/Y");
    insert("/Volumes/Card/A/X/Y/"); // again: no change
    insert("/Other");                // later top-level nodes take their last component
    EXPECT_EQ(describe(tree), "/Other|Other|0, /Volumes/Card/A|Volumes/Card/A|0[/Volumes/Card/A/X/Y|Y|0]");
    insert("/Volumes/Card/A/X/Z");
    EXPECT_EQ(describe(tree), "/Other|Other|0, /Volumes/Card/A|Volumes/Card/A|0[/Volumes/Card/A/X/Y|Y|0, "
                              "/Volumes/Card/A/X/Z|Z|0]");

    // A new parent adopts the nodes below it, and they keep their names.
    const auto adopted = LibraryFolderNode::insertingFolder(QStringLiteral("/Volumes"), tree);
    EXPECT_EQ(describe(adopted), "/Other|Other|0, /Volumes|Volumes|0[/Volumes/Card/A|Volumes/Card/A|0["
                                 "/Volumes/Card/A/X/Y|Y|0, /Volumes/Card/A/X/Z|Z|0]]");
    // No intermediate folders: a deep folder becomes a direct child.
    EXPECT_EQ(describe(LibraryFolderNode::insertingFolder(QStringLiteral("/Other/B/C"), adopted)).substr(0, 44),
              "/Other|Other|0[/Other/B/C|C|0], /Volumes|Vol");
}

TEST(LibraryFolderTree, ANewParentCountsTheAssetsOfTheNodesItAdopts) {
    const auto inserted = [](std::initializer_list<const char*> paths, QList<LibraryFolderNode> tree) {
        for (const char* path : paths) {
            tree = LibraryFolderNode::insertingFolder(QString::fromUtf8(path), tree);
        }
        return tree;
    };
    // Two folders side by side, each shown on its own; their common parent arrives later.
    const QList<LibraryFolderNode> tree = LibraryFolderNode::applyingAssetCounts(
        assetsIn({"/P/A/1.jpg", "/P/A/2.jpg", "/Q/B/3.jpg", "/Q/B/deep/4.jpg"}), inserted({"/P/A", "/Q/B", "/Q/B/deep"}, {}));
    EXPECT_EQ(describe(tree), "/P/A|P/A|2, /Q/B|B|2[/Q/B/deep|deep|1]");
    EXPECT_EQ(describe(inserted({"/P", "/Q"}, tree)), "/P|P|2[/P/A|P/A|2], /Q|Q|2[/Q/B|B|2[/Q/B/deep|deep|1]]");
    // A folder inserted between a node and its children counts what it adopts, not the others.
    const QList<LibraryFolderNode> branches = LibraryFolderNode::applyingAssetCounts(
        assetsIn({"/R/x/1/5.jpg", "/R/y/2.jpg", "/R/y/3.jpg", "/R/4.jpg"}), inserted({"/R", "/R/x/1", "/R/y"}, {}));
    EXPECT_EQ(describe(inserted({"/R/x"}, branches)), "/R|R|4[/R/x|x|1[/R/x/1|1|1], /R/y|y|2]");
}

TEST(LibraryFolderTree, TheTreeOfFolderCountsIsTheTreeOfTheAssets) {
    const QList<LibraryAsset> assets = assetsIn({"/P/2024/Trip/Day1/1.jpg", "/P/2024/Trip/Day1/2.jpg",
                                                 "/P/2024/Trip/Day2/3.jpg", "/P/4.jpg", "/Q/x/./5.jpg"});
    const QHash<QString, int> counts = directAssetCountsByFolder(assets);
    EXPECT_EQ(counts, (QHash<QString, int>{{"/P/2024/Trip/Day1", 2}, {"/P/2024/Trip/Day2", 1}, {"/P", 1}, {"/Q/x", 1}}));
    for (const QSet<QString>& further : {QSet<QString>{}, roots({"/P"}), roots({"/R/S", "/P/2024"})}) {
        const QList<LibraryFolderNode> tree = LibraryFolderNode::buildUnfoldedTree(assets, further);
        EXPECT_EQ(describe(unfoldedFolderTree(counts, further)), describe(tree));
        // Back from the tree: the folders holding assets, the roots without any left out.
        EXPECT_EQ(directAssetCounts(tree), counts);
    }
    // Folders counted down to nothing hold nothing.
    EXPECT_EQ(describe(unfoldedFolderTree({{"/A/B", 0}, {"/C", -1}}, {})), "");
}

// A folded row stands for the folder that holds all of its photos: with every photo below the
// chain, that is the chain's deepest folder (a folder filter on the outer one would miss photos
// more than two levels down); with photos in an outer folder, that folder.
TEST(LibraryFolderTree, AFoldedRowStandsForTheFolderHoldingItsPhotos) {
    const struct {
        QList<LibraryAsset> assets;
        QSet<QString> roots;
        const char* expected;
    } cases[] = {
        {assetsIn({"/X/Trip/day1/1.jpg", "/X/Trip/day1/2.jpg"}), {}, "/X/Trip|X/Trip|2[/X/Trip/day1|day1|2]"},
        {assetsIn({"/P/2024/Trip/Day1/1.jpg", "/P/2024/Trip/Day2/3.jpg"}), roots({"/P"}),
         "/P/2024/Trip|P/Trip|2[/P/2024/Trip/Day1|Day1|1, /P/2024/Trip/Day2|Day2|1]"},
        {assetsIn({"/P/0.jpg", "/P/2024/Trip/Day1/1.jpg", "/P/2024/Trip/Day2/3.jpg"}), roots({"/P"}),
         "/P|P/Trip|3[/P/2024/Trip/Day1|Day1|1, /P/2024/Trip/Day2|Day2|1]"},
        // Only the outer folders that hold nothing are passed over.
        {assetsIn({"/A/B/1.jpg", "/A/B/C/D/2.jpg", "/A/B/C/E/3.jpg"}), roots({"/A"}),
         "/A/B|A/B/C|3[/A/B/C/D|D|1, /A/B/C/E|E|1]"},
        {assetsIn({"/A/B/C/D/2.jpg", "/A/B/C/E/3.jpg"}), {}, "/A/B/C|A/B/C|2[/A/B/C/D|D|1, /A/B/C/E|E|1]"},
    };
    for (const auto& c : cases) {
        const QList<LibraryFolderNode> unfolded = LibraryFolderNode::buildUnfoldedTree(c.assets, c.roots);
        const QList<LibraryFolderNode> browsing = browsingFolderTree(unfolded);
        EXPECT_EQ(describe(browsing), std::string(c.expected)) << c.expected;
        // Names and counts are those sortedTree gives; only the folder a row stands for differs.
        const QList<LibraryFolderNode> folded = LibraryFolderNode::sortedTree(unfolded);
        ASSERT_EQ(browsing.size(), folded.size());
        for (qsizetype i = 0; i < folded.size(); ++i) {
            EXPECT_EQ(browsing[i].name, folded[i].name);
            EXPECT_EQ(browsing[i].assetCount, folded[i].assetCount);
            EXPECT_EQ(describe(browsing[i].children), describe(folded[i].children));
        }
    }
}

TEST(LibraryFolderTree, AppliedCountsAddUp) {
    QList<LibraryFolderNode> tree = LibraryFolderNode::buildTree({}, roots({"/A", "/A/B", "/C"}));
    const QList<LibraryAsset> batch = assetsIn({"/A/B/x.jpg", "/A/y.jpg", "/A/B/deeper/z.jpg", "/Z/q.jpg"});
    tree = LibraryFolderNode::applyingAssetCounts(batch, tree);
    EXPECT_EQ(describe(tree), std::string("/A|A|3[/A/B|B|2], /C|C|0"));
    tree = LibraryFolderNode::applyingAssetCounts(batch, tree);
    EXPECT_EQ(describe(tree), std::string("/A|A|6[/A/B|B|4], /C|C|0"));
    EXPECT_EQ(describe(LibraryFolderNode::applyingAssetCounts({}, tree)), describe(tree));
}

TEST(LibraryFolderTree, StandardizedPaths) {
    EXPECT_EQ(standardizedPath(QStringLiteral("/A//B/./C/../")), QStringLiteral("/A/B"));
    EXPECT_EQ(standardizedPath(QStringLiteral("/..")), QStringLiteral("/"));
    EXPECT_EQ(standardizedPath(QString()), QString());
    EXPECT_EQ(parentPath(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(parentPath(QStringLiteral("/A")), QStringLiteral("/"));
    EXPECT_TRUE(liesAtOrBelow(QStringLiteral("/A/B/"), QStringLiteral("/A")));
    EXPECT_FALSE(liesAtOrBelow(QStringLiteral("/AB"), QStringLiteral("/A")));
}

} // namespace
