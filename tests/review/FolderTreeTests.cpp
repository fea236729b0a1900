#include "review/FolderTreeNodeView.h"
#include "review/FolderTreeView.h"
#include "review/MiddleElidedLabel.h"
#include "widgets/SharedColors.h"

#include "ReviewSidebarTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

LibraryFolderNode node(const QString& path, int count, QList<LibraryFolderNode> children = {}) {
    return LibraryFolderNode{path, path.section(QLatin1Char('/'), -1), count, std::move(children)};
}

class FolderTreeTest : public test::SidebarStoresTest {
protected:
    // Two branches at every level, so nothing is folded: /p/a holds b (with c and d) and x.
    FolderTreeTest() {
        library.replaceFolderTree({node(QStringLiteral("/p/a"), 6,
                                        {node(QStringLiteral("/p/a/b"), 4,
                                              {node(QStringLiteral("/p/a/b/c"), 2), node(QStringLiteral("/p/a/b/d"), 2)}),
                                         node(QStringLiteral("/p/a/x"), 1)}),
                                   node(QStringLiteral("/p/z"), 128)});
        tree = std::make_unique<FolderTreeView>(&assets, &library, library.folderTree(), 0);
        tree->resize(260, 400);
        tree->show();
    }

    FolderTreeNodeView* view(const QString& path) const { return tree->findNodeView(path); }
    int rowStart(const QString& path) const {
        FolderTreeNodeView* shown = view(path);
        return shown->disclosureCell()->mapTo(tree.get(), QPoint(0, 0)).x();
    }
    void settle() const { QTest::qWait(0); QCoreApplication::processEvents(); }

    std::unique_ptr<FolderTreeView> tree;
};

TEST_F(FolderTreeTest, ChevronsOpenAndCloseLevelsAndCollapsingKeepsTheDescendantsOpen) {
    ASSERT_EQ(tree->nodeViews().size(), 2);
    FolderTreeNodeView* top = view(QStringLiteral("/p/a"));
    EXPECT_EQ(top->countLabel()->text(), QStringLiteral("(6)"));
    EXPECT_EQ(view(QStringLiteral("/p/z"))->countLabel()->text(), QStringLiteral("(128)"));
    EXPECT_EQ(top->folderSymbol(), QStringLiteral("folder"));
    EXPECT_EQ(top->chevronSymbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(top->childrenView(), nullptr);

    QTest::mouseClick(top->disclosureButton(), Qt::LeftButton);
    EXPECT_TRUE(library.expandedFolderPaths().contains(QStringLiteral("/p/a")));
    EXPECT_EQ(top->chevronSymbol(), QStringLiteral("chevron.down"));
    ASSERT_NE(top->childrenView(), nullptr);
    FolderTreeNodeView* b = view(QStringLiteral("/p/a/b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->folderSymbol(), QStringLiteral("folder.fill"));
    // A folder without sub-folders has a blank 20 × 20 cell and no chevron.
    FolderTreeNodeView* x = view(QStringLiteral("/p/a/x"));
    EXPECT_EQ(x->disclosureButton(), nullptr);
    EXPECT_EQ(x->disclosureCell()->size(), QSize(20, 20));

    QTest::mouseClick(b->disclosureButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(view(QStringLiteral("/p/a/b/c")), nullptr);
    // Each level starts 16 further in: the row's own 8 and the nested list's 8.
    EXPECT_EQ(rowStart(QStringLiteral("/p/a/b")) - rowStart(QStringLiteral("/p/a")), 16);
    EXPECT_EQ(rowStart(QStringLiteral("/p/a/b/c")) - rowStart(QStringLiteral("/p/a")), 32);

    QTest::mouseClick(top->disclosureButton(), Qt::LeftButton);
    EXPECT_EQ(top->childrenView(), nullptr);
    EXPECT_EQ(view(QStringLiteral("/p/a/b")), nullptr);
    EXPECT_EQ(library.expandedFolderPaths(), QSet<QString>{QStringLiteral("/p/a/b")});
    QTest::mouseClick(top->disclosureButton(), Qt::LeftButton);
    ASSERT_NE(view(QStringLiteral("/p/a/b/c")), nullptr) << "the sub-folder opens again as it was";
    EXPECT_EQ(view(QStringLiteral("/p/a/b"))->chevronSymbol(), QStringLiteral("chevron.down"));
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
    QTest::mouseClick(view(QStringLiteral("/p/z"))->folderButton(), Qt::LeftButton);
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/z"));
    EXPECT_EQ(assets.searchFilters().fileFormat, QStringLiteral("jpg"));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("IMG"));
    ASSERT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.totalLibraryAssetCount(), 3);
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_TRUE(view(QStringLiteral("/p/z"))->isSelected());
    EXPECT_EQ(view(QStringLiteral("/p/z"))->rowColor(), SharedColors::primaryText());
    EXPECT_EQ(view(QStringLiteral("/p/a"))->rowColor(), SharedColors::secondaryText());

    // The selected row again: nothing changes but the window reloads.
    before = windowsPublished;
    QTest::mouseClick(view(QStringLiteral("/p/z"))->folderButton(), Qt::LeftButton);
    EXPECT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/z"));
}

TEST(MiddleElidedLabelTest, ALongNameKeepsBothEndsOnOneLine) {
    MiddleElidedLabel label(QStringLiteral("2024-06-01 Holiday in the mountains <b>final</b>"));
    label.show();
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("2024-06-01 Hol")), 20);
    EXPECT_TRUE(label.text().contains(QStringLiteral("…")));
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("20")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(">")));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.resize(2000, 20);
    EXPECT_EQ(label.text(), label.fullText());
}

} // namespace
} // namespace tavrin
