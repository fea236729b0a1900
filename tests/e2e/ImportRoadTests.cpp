// The road of one import, as a photographer takes it: the folder chosen through "Import
// Photos…", the progress, the grid's thumbnails, the folder tree, search and filters, pick,
// rating, tag, export and delete, each through the real widgets of the running program.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/RootView.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "catalog/LibraryFolderTree.h"
#include "fixtures/ImageFixtures.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"
#include "review/AdvancedFiltersForm.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/MultiSelectSegmentedFilterControl.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewSidebarView.h"
#include "review/ReviewToolbarView.h"
#include "review/ReviewView.h"
#include "viewer/CachedImageLoader.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/FolderTreeView.h"
#include "widgets/RatingStarsFilterControl.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class ImportRoad : public E2ETest {
protected:
    // The folder's row in the sidebar tree, opening the folders above it as a user would (a
    // click on the deepest shown ancestor's chevron).
    QModelIndex openFolderRow(const QString& path) {
        QModelIndex found;
        test::waitUntil([&] {
            FolderTreeView* tree = sidebar()->folderTree();
            if (tree->isPathShown(path)) {
                found = tree->indexForPath(path);
                return true;
            }
            const QModelIndex above = deepestShownAncestor(tree, path);
            if (above.isValid() && !tree->isExpanded(above)) {
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(above).center());
            }
            return false;
        });
        return found;
    }

    static QModelIndex deepestShownAncestor(FolderTreeView* tree, const QString& path) {
        QModelIndex deepest;
        for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row)) {
            const QString folder = row.data(FolderTreeView::pathRole).toString();
            const QString prefix = folder.endsWith('/') ? folder : folder + '/';
            if (path.startsWith(prefix)) {
                deepest = row;
            }
        }
        return deepest;
    }

    void typeSearch(const QString& text) {
        QLineEdit* search = review()->toolbar()->searchField();
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, text);
    }

    bool waitForNames(const QStringList& expected) {
        QStringList sorted = expected;
        sorted.sort();
        return test::waitUntil([&] { return visibleNames() == sorted; }, kWorkTimeoutMs);
    }
};

TEST_F(ImportRoad, ImportBrowseCullTagExportAndDelete) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 4, true);
    const int count = static_cast<int>(names.size());
    launch();
    AppComposition& running = composition();
    ASSERT_NE(review(), nullptr);
    ASSERT_NE(sidebar(), nullptr);
    EXPECT_TRUE(review()->grid()->showsEmptyState());

    // Import Photos…: the sidebar's progress shows while the files are read, then the count.
    // What the sidebar's progress block shows at each step; the import button waits meanwhile.
    QStringList shownProgress;
    bool importButtonOffWhileRunning = true;
    QObject::connect(running.importStore(), &ImportStore::importProgressChanged, running.importStore(), [&] {
        if (running.importStore()->importProgress().has_value()) {
            shownProgress.append(sidebar()->importProgressBlock()->isVisible() ? sidebar()->importProgressLabel()->text()
                                                                               : QStringLiteral("hidden"));
            importButtonOffWhileRunning = importButtonOffWhileRunning && !sidebar()->importButton()->isEnabled();
        }
    });
    importThroughMenu(photos, count);
    ASSERT_FALSE(shownProgress.isEmpty());
    EXPECT_FALSE(shownProgress.contains(QStringLiteral("hidden")));
    EXPECT_TRUE(shownProgress.contains(QStringLiteral("%1/%1").arg(count))) << shownProgress.join(' ').toStdString();
    EXPECT_TRUE(importButtonOffWhileRunning);
    EXPECT_TRUE(sidebar()->importButton()->isEnabled());
    EXPECT_FALSE(running.importStore()->importProgress().has_value());
    EXPECT_FALSE(sidebar()->importProgressBlock()->isVisible());
    EXPECT_EQ(visibleNames().size(), count);
    EXPECT_EQ(running.assetsStore()->totalLibraryAssetCount(), count);

    // Every asset has its cache files, and the grid shows each thumbnail decoded from them.
    AssetGridView* grid = review()->grid()->gridView();
    EXPECT_FALSE(review()->grid()->showsEmptyState());
    for (const LibraryAsset& asset : visibleAssets()) {
        ASSERT_TRUE(asset.thumbnailPath.has_value()) << asset.fileName.toStdString();
        ASSERT_TRUE(asset.previewPath.has_value()) << asset.fileName.toStdString();
        EXPECT_TRUE(QFileInfo::exists(*asset.thumbnailPath)) << asset.fileName.toStdString();
        EXPECT_TRUE(QFileInfo::exists(*asset.previewPath)) << asset.fileName.toStdString();
        EXPECT_GT(asset.width, 0) << asset.fileName.toStdString();
    }
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(visibleAssets().cbegin(), visibleAssets().cend(), [&](const LibraryAsset& asset) {
                return grid->thumbnails().thumbnail(asset).has_value();
            });
        },
        kWorkTimeoutMs));
    const std::optional<LibraryAsset> harbour = visibleAsset(QStringLiteral("Harbour_100.jpg"));
    ASSERT_TRUE(harbour.has_value());
    EXPECT_EQ(harbour->cameraModel, QStringLiteral("X-T5"));

    // The folder tree holds the imported folder's sub-folders; a folder's row narrows the grid to
    // it, "All Photos" widens it again.
    const QString raws = QDir(photos).filePath(QStringLiteral("Raw"));
    const QModelIndex rawRow = openFolderRow(raws);
    ASSERT_TRUE(rawRow.isValid());
    FolderTreeView* tree = sidebar()->folderTree();
    EXPECT_EQ(tree->countText(rawRow), QStringLiteral("(%1)").arg(count - 4));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(rawRow).center());
    QStringList rawNames = names.mid(4);
    ASSERT_TRUE(waitForNames(rawNames)) << visibleNames().join(", ").toStdString();
    QTest::mouseClick(sidebar()->allPhotosButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForNames(names));

    // A search finds a file by its name.
    typeSearch(QStringLiteral("Harbour"));
    ASSERT_TRUE(waitForNames({QStringLiteral("Harbour_100.jpg")})) << visibleNames().join(", ").toStdString();
    typeSearch(QString());
    ASSERT_TRUE(waitForNames(names));

    // A pick from the card's button is stored, and the Picked filter shows only it.
    const std::optional<LibraryAsset> picked = visibleAsset(QStringLiteral("IMG_101.jpg"));
    ASSERT_TRUE(picked.has_value());
    const GridLayout& layout = grid->gridLayout();
    clickInCard(picked->id, [&](const QRect& card) { return card.topLeft() + layout.pickButtonRect().center(); });
    ASSERT_TRUE(test::waitUntil([&] { return visibleAsset(picked->fileName)->isPicked; }, kWorkTimeoutMs));
    EXPECT_TRUE(storedAsset(picked->id)->isPicked);
    MultiSelectSegmentedFilterControl* flags = review()->toolbar()->flagFilter();
    QTest::mouseClick(flags, Qt::LeftButton, {},
                      flags->segmentRect(MultiSelectSegmentedFilterControl::pickedSegment).center());
    ASSERT_TRUE(waitForNames({picked->fileName})) << visibleNames().join(", ").toStdString();
    QTest::mouseClick(flags, Qt::LeftButton, {},
                      flags->segmentRect(MultiSelectSegmentedFilterControl::pickedSegment).center());
    ASSERT_TRUE(waitForNames(names));

    // A rating: the program has no rating editor, so one is stored as an earlier session or a
    // re-import would have kept it; the grid shows its badge and the rating filter finds it.
    const std::optional<LibraryAsset> rated = visibleAsset(QStringLiteral("IMG_102.jpg"));
    ASSERT_TRUE(rated.has_value());
    onCatalog([id = rated->id](CatalogStore& catalog) {
        catalog.updateAsset(id, [](LibraryAsset& asset) { asset.rating = 4; });
    });
    running.assetsStore()->reloadKeepingPlace();
    ASSERT_TRUE(test::waitUntil([&] { return visibleAsset(rated->fileName)->rating == 4; }, kWorkTimeoutMs));
    AdvancedFiltersForm* form = sidebar()->filtersForm();
    if (!form->advancedFiltersGroup()->isExpanded()) {
        form->advancedFiltersGroup()->headerButton()->click();
    }
    RatingStarsFilterControl* stars = form->ratingControl();
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(3).center());
    EXPECT_EQ(stars->minimumRating(), 3);
    QTest::mouseClick(form->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForNames({rated->fileName})) << visibleNames().join(", ").toStdString();
    QTest::mouseClick(form->resetButton(), Qt::LeftButton);
    QTest::mouseClick(form->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return visibleNames().size() == count; }, kWorkTimeoutMs))
        << visibleNames().join(", ").toStdString();

    // A tag typed into the inspector is stored and found by the search.
    clickCard(harbour->id);
    ASSERT_TRUE(test::waitUntil([&] { return running.reviewStore()->selectedAssetID() == harbour->id; }));
    ReviewInspectorView* details = inspector();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<LibraryAsset> inspected = details->shownAsset();
        return inspected && inspected->id == harbour->id;
    }));
    details->tagField()->selectAll();
    QTest::keyClicks(details->tagField(), QStringLiteral("lighthouse"));
    QTest::mouseClick(details->addTagsButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return visibleAsset(harbour->fileName)->userTags.contains(QStringLiteral("lighthouse")); },
        kWorkTimeoutMs));
    EXPECT_TRUE(storedAsset(harbour->id)->userTags.contains(QStringLiteral("lighthouse")));
    typeSearch(QStringLiteral("lighthouse"));
    ASSERT_TRUE(waitForNames({harbour->fileName})) << visibleNames().join(", ").toStdString();
    typeSearch(QString());
    ASSERT_TRUE(waitForNames(names));

    // Export: the save panel offers the file's name and a copy of the file lands where chosen.
    chosenExportPath = QDir(home.path()).filePath(QStringLiteral("Harbour copy.jpg"));
    QTest::mouseClick(review()->toolbar()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Exported ")); }))
        << status().toStdString();
    EXPECT_EQ(suggestedExportNames, QStringList{harbour->fileName});
    EXPECT_EQ(fileBytes(chosenExportPath), fileBytes(harbour->filePath));

    // Delete asks first; the confirmation removes the asset from the catalog, the grid and its
    // cache files, and leaves the photo on disk.
    StoreQuestionPresenter* question = root->question(QStringLiteral("deleteAssetsConfirmation"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(review()->toolbar()->deleteButton(), Qt::LeftButton);
    ASSERT_NE(question->messageBox(), nullptr);
    EXPECT_EQ(question->messageBox()->text(), QStringLiteral("Delete asset?"));
    question->confirmButton()->click();
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Deleted ")); }));
    EXPECT_EQ(status(), QStringLiteral("Deleted ") + harbour->fileName);
    QStringList remaining = names;
    remaining.removeAll(harbour->fileName);
    ASSERT_TRUE(waitForNames(remaining));
    EXPECT_FALSE(storedAsset(harbour->id).has_value());
    EXPECT_FALSE(QFileInfo::exists(*harbour->thumbnailPath));
    EXPECT_TRUE(QFileInfo::exists(harbour->filePath));
}

// Every folder the tree shows counts the catalogued photos in it and below it, as a fresh build
// from the catalog would; empty when nothing differs, else the differences.
QStringList folderCountDifferences(const QList<LibraryFolderNode>& nodes, const QList<LibraryAsset>& catalogued) {
    QStringList differences;
    for (const LibraryFolderNode& node : nodes) {
        const auto inside = std::count_if(catalogued.cbegin(), catalogued.cend(), [&](const LibraryAsset& asset) {
            return liesAtOrBelow(parentPath(asset.filePath), node.path);
        });
        if (node.assetCount != inside) {
            differences.append(QStringLiteral("%1 shows %2, holds %3").arg(node.path).arg(node.assetCount).arg(inside));
        }
        differences += folderCountDifferences(node.children, catalogued);
    }
    return differences;
}

TEST_F(ImportRoad, FolderCountsFollowEveryImportDeletionAndReset) {
    // Two folders side by side, with photos of their own content; the first has a sub-folder.
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const auto writePhotos = [](const QString& folder, int first, int count) {
        QDir().mkpath(folder);
        for (int index = first; index < first + count; ++index) {
            EXPECT_TRUE(fixtures::writeJPEG(QDir(folder).filePath(QStringLiteral("P_%1.jpg").arg(index)),
                                            samplePicture(index, 96, 64)));
        }
    };
    const QString first = photos + QStringLiteral("/Trip");
    const QString second = photos + QStringLiteral("/Home");
    writePhotos(first, 0, 3);
    writePhotos(first + QStringLiteral("/Day2"), 3, 2);
    writePhotos(second, 10, 4);

    const auto expectTreeMatchesCatalog = [&](const char* step, qsizetype catalogSize) {
        SCOPED_TRACE(step);
        QStringList differences;
        const bool matched = test::waitUntil(
            [&] {
                const QList<LibraryAsset> catalogued =
                    onCatalog([](CatalogStore& catalog) { return catalog.searchAssets(LibrarySearchState{}); });
                differences = folderCountDifferences(composition().libraryStore()->folderTree(), catalogued);
                if (catalogued.size() != catalogSize) {
                    differences.append(QStringLiteral("catalog holds %1").arg(catalogued.size()));
                }
                return differences.isEmpty();
            },
            kWorkTimeoutMs);
        EXPECT_TRUE(matched) << differences.join("; ").toStdString();
    };

    launch();
    importThroughMenu(first, 5);
    expectTreeMatchesCatalog("first import", 5);
    ASSERT_FALSE(composition().libraryStore()->folderTree().isEmpty());

    // The next start builds the tree from the catalog; a folder imported beside the first one
    // brings their common parents, which count both.
    restart();
    expectTreeMatchesCatalog("after the restart", 5);
    importThroughMenu(second, 4);
    expectTreeMatchesCatalog("second import", 9);

    // Two photos deleted: their folders count them no more.
    const QList<LibraryAsset> window = visibleAssets();
    ASSERT_GE(window.size(), 2);
    composition().reviewActions()->deleteAssets(window.mid(0, 2));
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Deleted 2 assets"); }))
        << status().toStdString();
    expectTreeMatchesCatalog("deletion", 7);

    // The reset empties the catalog and the tree.
    composition().importStore()->resetCatalog();
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Catalog and caches reset"); }))
        << status().toStdString();
    expectTreeMatchesCatalog("reset", 0);
    EXPECT_TRUE(composition().libraryStore()->folderTree().isEmpty());
}

} // namespace
