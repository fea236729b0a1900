#include "review/ReviewSidebarView.h"
#include "widgets/FolderTreeView.h"
#include "widgets/SharedColors.h"

#include "ReviewStoresTest.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

LibraryFolderNode node(const QString& path, int count, QList<LibraryFolderNode> children = {}) {
    return LibraryFolderNode{path, path.section(QLatin1Char('/'), -1), count, std::move(children)};
}

// The Review sidebar's folder tree: which folders are open is the library store's, the folder
// chosen is the assets store's search.
class FolderTreeTest : public test::ReviewStoresTest {
protected:
    // Two branches at every level, so nothing is folded: /p/a holds b (with c and d) and x.
    FolderTreeTest() {
        library.replaceFolderTree({node(QStringLiteral("/p/a"), 6,
                                        {node(QStringLiteral("/p/a/b"), 4,
                                              {node(QStringLiteral("/p/a/b/c"), 2), node(QStringLiteral("/p/a/b/d"), 2)}),
                                         node(QStringLiteral("/p/a/x"), 1)}),
                                   node(QStringLiteral("/p/z"), 128)});
        sidebar = std::make_unique<ReviewSidebarView>(app, assets, library, imports, access, review, draft);
        sidebar->resize(280, 1600);
        sidebar->show();
        tree = sidebar->folderTree();
    }

    QModelIndex at(const char* path) const { return tree->indexForPath(QString::fromUtf8(path)); }
    bool shown(const char* path) const { return tree->isPathShown(QString::fromUtf8(path)); }
    int rowStart(const char* path) const { return tree->visualRect(at(path)).left(); }
    void clickChevron(const char* path) const {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(at(path)).center());
    }
    void clickRow(const char* path) const {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at(path)).center());
    }

    std::unique_ptr<ReviewSidebarView> sidebar;
    FolderTreeView* tree = nullptr;
};

TEST_F(FolderTreeTest, ChevronsOpenAndCloseLevelsAndCollapsingKeepsTheDescendantsOpen) {
    ASSERT_EQ(tree->rowCountShown(), 2);
    EXPECT_EQ(tree->countText(at("/p/a")), QStringLiteral("(6)"));
    EXPECT_EQ(tree->countText(at("/p/z")), QStringLiteral("(128)"));
    EXPECT_EQ(tree->folderSymbol(at("/p/a")), Icon::folder);
    EXPECT_EQ(tree->chevronSymbol(at("/p/a")), Icon::chevronRight);
    EXPECT_FALSE(shown("/p/a/b"));

    clickChevron("/p/a");
    EXPECT_TRUE(library.expandedFolderPaths().contains(QStringLiteral("/p/a")));
    EXPECT_EQ(tree->chevronSymbol(at("/p/a")), Icon::chevronDown);
    ASSERT_TRUE(shown("/p/a/b"));
    EXPECT_EQ(tree->folderSymbol(at("/p/a/b")), Icon::folderFilled);
    // A folder without sub-folders has a blank 20 × 20 cell and no chevron.
    EXPECT_EQ(tree->chevronSymbol(at("/p/a/x")), std::nullopt);
    EXPECT_EQ(tree->chevronRect(at("/p/a/x")).size(), QSize(20, 20));

    clickChevron("/p/a/b");
    ASSERT_TRUE(shown("/p/a/b/c"));
    // Each level starts 16 further in.
    EXPECT_EQ(rowStart("/p/a/b") - rowStart("/p/a"), 16);
    EXPECT_EQ(rowStart("/p/a/b/c") - rowStart("/p/a"), 32);

    clickChevron("/p/a");
    EXPECT_FALSE(shown("/p/a/b"));
    EXPECT_EQ(library.expandedFolderPaths(), QSet<QString>{QStringLiteral("/p/a/b")});
    clickChevron("/p/a");
    ASSERT_TRUE(shown("/p/a/b/c")) << "the sub-folder opens again as it was";
    EXPECT_EQ(tree->chevronSymbol(at("/p/a/b")), Icon::chevronDown);
    // The tree is as tall as the rows it shows, so the sidebar's own scrolling shows them all.
    EXPECT_EQ(tree->rowCountShown(), 6);
    EXPECT_GE(tree->sizeHint().height(), 6 * 20);
}

TEST_F(FolderTreeTest, ARowClickSetsThatFolderKeepsTheRestOfTheSearchAndReloadsFromTheStart) {
    QList<LibraryAsset> stored;
    for (int i = 0; i < 3; ++i) {
        stored.append(makeAsset(QStringLiteral("/p/z/IMG_%1.JPG").arg(i), 100, i));
    }
    stored.append(makeAsset(QStringLiteral("/p/a/x/IMG_9.JPG"), 100, 9));
    services.catalogStore->upsertAssets(stored);
    assets.setSearchQuery(QStringLiteral("IMG"));
    LibraryFilters filters;
    filters.fileFormat = QStringLiteral("jpg");
    assets.setSearchFilters(filters);

    int before = windowsPublished;
    clickRow("/p/z");
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/z"));
    EXPECT_EQ(assets.searchFilters().fileFormat, QStringLiteral("jpg"));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("IMG"));
    ASSERT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(tree->isPathSelected(QStringLiteral("/p/z")));
    EXPECT_EQ(tree->rowColor(at("/p/z")), SharedColors::primaryText());
    EXPECT_EQ(tree->rowColor(at("/p/a")), SharedColors::secondaryText());

    // The selected row again: nothing changes but the window reloads.
    before = windowsPublished;
    clickRow("/p/z");
    EXPECT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/z"));
}

} // namespace
} // namespace tavrin
