#include "widgets/FolderTreeView.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

LibraryFolderNode node(const QString& path, const QString& name, int count, QList<LibraryFolderNode> children = {}) {
    return LibraryFolderNode{path, name, count, std::move(children)};
}

// A long folder name stays on one line: shortened in the middle, so that both of its ends and the
// count beside it stay visible.
TEST(FolderTreeViewTest, ALongNameIsShortenedInTheMiddleAndItsCountStaysVisible) {
    FolderTreeView tree({});
    const QString name = QStringLiteral("2024-06-01 Holiday in the mountains with the whole family, day one");
    tree.setNodes({node(QStringLiteral("/p/long"), name, 128), node(QStringLiteral("/p/b"), QStringLiteral("b"), 3)});
    tree.resize(220, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    const QModelIndex row = tree.indexForPath(QStringLiteral("/p/long"));
    const QString shown = tree.shownName(row);
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2024"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("one"))) << shown.toStdString();
    // The count keeps its whole text, inside the row and after the name.
    EXPECT_EQ(tree.countText(row), QStringLiteral("(128)"));
    const QRect count = tree.countRect(row);
    EXPECT_TRUE(tree.viewport()->rect().contains(count));
    EXPECT_GT(count.width(), 0);
    EXPECT_GT(count.left(), tree.nameRect(row).right());
    // A short name is shown as it is.
    EXPECT_EQ(tree.shownName(tree.indexForPath(QStringLiteral("/p/b"))), QStringLiteral("b"));

    tree.resize(900, 200);
    EXPECT_EQ(tree.shownName(row), name);
}

// Each row draws its own chevron: nothing is drawn in the indentation before a nested folder with
// sub-folders (the style's branch arrow would be a second chevron there).
TEST(FolderTreeViewTest, ANestedFolderWithSubFoldersHasOneChevron) {
    FolderTreeView tree({});
    tree.setNodes({node(QStringLiteral("/p"), QStringLiteral("p"), 3,
                        {node(QStringLiteral("/p/Trip"), QStringLiteral("Trip"), 3,
                              {node(QStringLiteral("/p/Trip/day1"), QStringLiteral("day1"), 3)})})});
    tree.setExpandedPaths({QStringLiteral("/p"), QStringLiteral("/p/Trip")});
    tree.resize(260, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex nested = tree.indexForPath(QStringLiteral("/p/Trip"));
    ASSERT_TRUE(tree.isPathShown(QStringLiteral("/p/Trip/day1")));
    ASSERT_TRUE(tree.chevronSymbol(nested).has_value());

    const QImage shot = tree.viewport()->grab().toImage();
    const QRect row = tree.visualRect(nested);
    ASSERT_GT(row.left(), 0);
    const double scale = shot.width() / double(tree.viewport()->width());
    const QRgb background = shot.pixel(0, int(row.top() * scale));
    int marked = 0;
    for (int y = int(row.top() * scale); y < int((row.bottom() + 1) * scale); ++y) {
        for (int x = 0; x < int(row.left() * scale); ++x) {
            marked += shot.pixel(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_EQ(marked, 0) << "pixels drawn in the indentation of a nested row";
}

} // namespace
} // namespace tavrin
