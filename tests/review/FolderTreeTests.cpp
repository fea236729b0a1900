#include "review/ReviewSidebarView.h"
#include "widgets/FolderTreeView.h"
#include "widgets/SharedColors.h"

#include "ReviewStoresTest.h"
#include "catalog/LibraryFolderTree.h"
#include "fixtures/ImageFixtures.h"

#include <QDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// `count` assets in each folder.
QList<LibraryAsset> assetsIn(std::initializer_list<std::pair<const char*, int>> folders) {
    QList<LibraryAsset> made;
    for (const auto& [folder, count] : folders) {
        for (int i = 0; i < count; ++i) {
            LibraryAsset asset;
            asset.filePath = QString::fromUtf8(folder) + QStringLiteral("/IMG_%1.JPG").arg(i);
            made.append(asset);
        }
    }
    return made;
}

// A click as a hand makes it: pressed, held while events run, released.
void heldClick(QWidget* target, const QPoint& at) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

// The Review sidebar's folder tree: which folders are open is the library store's, the folder
// chosen is the assets store's search.
class FolderTreeTest : public test::ReviewStoresTest {
protected:
    // Two branches at every level, so nothing is folded: /a holds b (with c and d) and x.
    FolderTreeTest() {
        library.replaceFolderTree(LibraryFolderNode::buildUnfoldedTree(
            assetsIn({{"/a", 1}, {"/a/b/c", 2}, {"/a/b/d", 2}, {"/a/x", 1}, {"/z", 128}}), {}));
        makeSidebar();
    }

    void makeSidebar() {
        sidebar = std::make_unique<ReviewSidebarView>(app, assets, library, imports, access, review, draft);
        sidebar->resize(280, 1600);
        sidebar->show();
        tree = sidebar->folderTree();
    }

    QModelIndex at(const char* path) const { return tree->indexForPath(QString::fromUtf8(path)); }
    bool shown(const char* path) const { return tree->isPathShown(QString::fromUtf8(path)); }
    int rowStart(const char* path) const { return tree->visualRect(at(path)).left(); }
    void clickChevron(const char* path) const { heldClick(tree->viewport(), tree->chevronRect(at(path)).center()); }
    void clickRow(const char* path) const { heldClick(tree->viewport(), tree->visualRect(at(path)).center()); }

    // Small JPEGs, each with content of its own.
    void writeJpegs(const QString& folder, int count) {
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QImage pattern = fixtures::makeTestPattern(24, 16);
            ++written;
            pattern.setPixel(written % 24, 0, qRgb(255, written % 255, 0));
            ASSERT_TRUE(fixtures::writeJPEG(folder + QStringLiteral("/IMG_%1.jpg").arg(written), pattern));
        }
    }

    // Every row, opened and clicked: the grid shows what the catalog holds below the row's
    // folder, as many photos as the row counts.
    void expectEveryRowShowsItsPhotos() {
        std::function<void(const QList<LibraryFolderNode>&)> open = [&](const QList<LibraryFolderNode>& nodes) {
            for (const LibraryFolderNode& node : nodes) {
                if (!node.children.isEmpty()) {
                    library.setFolderExpanded(node.path, true);
                }
                open(node.children);
            }
        };
        open(library.folderTree());
        const QList<LibraryAsset> catalogued = services.catalogStore->searchAssets(LibrarySearchState{});
        for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row)) {
            const QString path = row.data(FolderTreeView::pathRole).toString();
            SCOPED_TRACE(path.toStdString());
            const int before = windowsPublished;
            heldClick(tree->viewport(), tree->visualRect(row).center());
            ASSERT_EQ(assets.searchFilters().folderPath, path);
            ASSERT_TRUE(awaitWindowAfter(before));
            QStringList expected;
            for (const LibraryAsset& asset : catalogued) {
                if (liesAtOrBelow(asset.filePath, path)) {
                    expected.append(asset.filePath);
                }
            }
            QStringList shownPaths;
            for (const LibraryAsset& asset : assets.visibleAssets()) {
                shownPaths.append(asset.filePath);
            }
            expected.sort();
            shownPaths.sort();
            EXPECT_FALSE(shownPaths.isEmpty());
            EXPECT_EQ(shownPaths, expected);
            EXPECT_EQ(assets.totalLibraryAssetCount(), row.data(FolderTreeView::countRole).toInt());
        }
    }

    int written = 0;

    std::unique_ptr<ReviewSidebarView> sidebar;
    FolderTreeView* tree = nullptr;
};

TEST_F(FolderTreeTest, ChevronsOpenAndCloseLevelsAndCollapsingKeepsTheDescendantsOpen) {
    ASSERT_EQ(tree->rowCountShown(), 2);
    EXPECT_EQ(tree->countText(at("/a")), QStringLiteral("(6)"));
    EXPECT_EQ(tree->countText(at("/z")), QStringLiteral("(128)"));
    EXPECT_EQ(tree->folderSymbol(at("/a")), Icon::folder);
    EXPECT_EQ(tree->chevronSymbol(at("/a")), Icon::chevronRight);
    EXPECT_FALSE(shown("/a/b"));

    clickChevron("/a");
    EXPECT_TRUE(library.expandedFolderPaths().contains(QStringLiteral("/a")));
    EXPECT_EQ(tree->chevronSymbol(at("/a")), Icon::chevronDown);
    ASSERT_TRUE(shown("/a/b"));
    EXPECT_EQ(tree->folderSymbol(at("/a/b")), Icon::folderFilled);
    // A folder without sub-folders has a blank 20 × 20 cell and no chevron.
    EXPECT_EQ(tree->chevronSymbol(at("/a/x")), std::nullopt);
    EXPECT_EQ(tree->chevronRect(at("/a/x")).size(), QSize(20, 20));

    clickChevron("/a/b");
    ASSERT_TRUE(shown("/a/b/c"));
    // Each level starts 16 further in.
    EXPECT_EQ(rowStart("/a/b") - rowStart("/a"), 16);
    EXPECT_EQ(rowStart("/a/b/c") - rowStart("/a"), 32);

    clickChevron("/a");
    EXPECT_FALSE(shown("/a/b"));
    EXPECT_EQ(library.expandedFolderPaths(), QSet<QString>{QStringLiteral("/a/b")});
    clickChevron("/a");
    ASSERT_TRUE(shown("/a/b/c")) << "the sub-folder opens again as it was";
    EXPECT_EQ(tree->chevronSymbol(at("/a/b")), Icon::chevronDown);
    // The tree is as tall as the rows it shows, so the sidebar's own scrolling shows them all.
    EXPECT_EQ(tree->rowCountShown(), 6);
    EXPECT_GE(tree->sizeHint().height(), 6 * 20);
}

TEST_F(FolderTreeTest, ARowClickSetsThatFolderKeepsTheRestOfTheSearchAndReloadsFromTheStart) {
    QList<LibraryAsset> stored;
    for (int i = 0; i < 3; ++i) {
        stored.append(makeAsset(QStringLiteral("/z/IMG_%1.JPG").arg(i), 100, i));
    }
    stored.append(makeAsset(QStringLiteral("/a/x/IMG_9.JPG"), 100, 9));
    services.catalogStore->upsertAssets(stored);
    assets.setSearchQuery(QStringLiteral("IMG"));
    LibraryFilters filters;
    filters.fileFormat = QStringLiteral("jpg");
    assets.setSearchFilters(filters);

    int before = windowsPublished;
    clickRow("/z");
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/z"));
    EXPECT_EQ(assets.searchFilters().fileFormat, QStringLiteral("jpg"));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("IMG"));
    ASSERT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(tree->isPathSelected(QStringLiteral("/z")));
    EXPECT_EQ(tree->rowColor(at("/z")), SharedColors::primaryText());
    EXPECT_EQ(tree->rowColor(at("/a")), SharedColors::secondaryText());

    // The selected row again: nothing changes but the window reloads.
    before = windowsPublished;
    clickRow("/z");
    EXPECT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/z"));
}

// Imports of a nested folder, of its sibling and of their parent, in two orders: every row,
// clicked as a hand clicks, shows the photos below its folder; after a restart (new stores over
// the same data folder) the tree reads the same.
TEST_F(FolderTreeTest, EveryRowShowsItsPhotosAfterImportsInAnyOrderAndAfterARestart) {
    const QString trip = home.path() + QStringLiteral("/Pictures/2024/Trip");
    const QString day1 = trip + QStringLiteral("/day1");
    const QString day2 = trip + QStringLiteral("/day2");
    writeJpegs(day1, 4);
    writeJpegs(day2, 3);
    writeJpegs(trip, 1);
    // (The library store's own tests go through every order of such imports.)
    const QList<QStringList> orders{{day1, day2, trip}, {trip}};
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.join(QLatin1Char(' ')).toStdString());
        services.catalogStore->replaceAllAssets({});
        library.replaceFolderTree({});
        for (const QString& folder : order) {
            QFuture<void> imported = imports.importFolder(folder);
            ASSERT_TRUE(test::waitUntil([&] { return imported.isFinished(); }, 60000));
            expectEveryRowShowsItsPhotos();
        }

        // A restart: new stores over the same data folder build the tree from the catalog.
        LibraryServices restartedServices = makeServices();
        AssetsStore restartedAssets{restartedServices};
        LibraryStore restartedLibrary{restartedServices, restartedAssets};
        ImportStore restartedImports{restartedServices, &restartedAssets, &analysis, &restartedLibrary};
        QFuture<void> reloaded = restartedImports.reloadImportedFolders();
        ASSERT_TRUE(test::waitUntil([&] { return reloaded.isFinished(); }));
        EXPECT_EQ(restartedLibrary.folderTree(), library.folderTree());
        EXPECT_EQ(restartedAssets.totalLibraryAssetCount(), 8);
    }
    // The tree after the last order: the folder the photos share, and a row per day.
    ASSERT_EQ(library.folderTree().size(), 1);
    EXPECT_EQ(library.folderTree()[0].path, trip);
    EXPECT_EQ(library.folderTree()[0].assetCount, 8);
    EXPECT_EQ(library.folderTree()[0].children.size(), 2);
}

} // namespace
} // namespace tavrin
