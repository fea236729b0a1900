/*
 * Drives the whole running program over a temporary data home: JPEG fixtures are written, imported
 * through the program's own import store, and then checked through the composition's stores, the
 * command actions and the root view's question presenters. Import, reload, tag storage, reset and
 * deletion finish asynchronously, so each test waits on the returned future or polls with
 * waitUntil before it checks anything. The launch test resets app and starts again so that a
 * second run reads the catalog the first one wrote. Questions are answered by clicking the
 * presenter's buttons, and the store's showing flag is checked afterwards.
 */
#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StartupContentHost.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "AppTestSupport.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopModeView.h"
#include "fixtures/ImageFixtures.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/InspectorStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace tavrin;
using Command = TavrinCommands::Command;

namespace {

// The program over a library of a few photos imported through its own import.
class LibraryAppTest : public test::RunningAppTest {
protected:
    // Writes count JPEGs named IMG_0.jpg upward under Photos/Trip in the home folder and returns
    // that folder for importPhotos. Each pattern is 64 + index pixels wide, so the files differ:
    // count 3 gives widths 64, 65 and 66 at height 48.
    QString writePhotos(int count) {
        const QString folder = QDir(home.path()).filePath("Photos/Trip");
        QDir().mkpath(folder);
        for (int index = 0; index < count; ++index) {
            QImage picture = fixtures::makeTestPattern(64 + index, 48);
            // A failed write is recorded as a failure, but the loop goes on and the folder is
            // still returned.
            EXPECT_TRUE(fixtures::writeJPEG(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(index)), picture));
        }
        return folder;
    }

    // Starts the import and runs the event loop for up to 30 seconds until its future finishes.
    // ASSERT_TRUE returns only from this helper, so a timeout marks the test failed while the
    // caller's next lines still run.
    void importPhotos(const QString& folder) {
        QFuture<void> imported = app->composition()->importStore()->importFolder(folder);
        ASSERT_TRUE(test::waitUntil([&] { return imported.isFinished(); }, 30000));
    }
};

} // namespace

// The catalog starts empty, so the first window is empty. After three photos are imported,
// app.reset() ends the program and start() builds a new one over the same home, which must find
// all three through the launch work.
TEST_F(LibraryAppTest, TheLaunchWorkLoadsTheFolderTreeAndTheAssetWindowFromTheCatalog) {
    start();
    AppComposition* composition = app->composition();
    EXPECT_TRUE(composition->assetsStore()->visibleAssets().isEmpty());
    importPhotos(writePhotos(3));
    // The import store's texts reach the status line.
    EXPECT_EQ(composition->appStore()->statusMessage(), "Imported 3 assets");

    // The next start finds the photos: the folder tree rebuilt and the window loaded before
    // "Preview ready".
    app.reset();
    start();
    composition = app->composition();
    // "Preview ready" is the status the launch work posts last, so seeing it means the folder tree
    // and the window were already loaded.
    EXPECT_EQ(composition->appStore()->statusMessage(), "Preview ready");
    EXPECT_EQ(composition->assetsStore()->visibleAssets().size(), 3);
    EXPECT_EQ(composition->assetsStore()->totalLibraryAssetCount(), 3);
    EXPECT_FALSE(composition->libraryStore()->folderTree().isEmpty());
}

// Reset goes through the command's QAction, so the path from the action through the import store's
// flag to the presenter's box is covered. The first pass cancels, the second confirms.
TEST_F(LibraryAppTest, ResetCatalogAsksFirstAndCancelLeavesTheCatalog) {
    start();
    importPhotos(writePhotos(2));
    AppComposition* composition = app->composition();
    ASSERT_TRUE(test::waitUntil([&] { return composition->assetsStore()->visibleAssets().size() == 2; }));
    QAction* reset = app->commands()->action(Command::resetCatalog);
    // Presenters are looked up by the name the root view registered them under; null means no such
    // question exists.
    StoreQuestionPresenter* question = root->question("resetCatalogConfirmation");
    ASSERT_NE(question, nullptr);

    reset->trigger();
    EXPECT_TRUE(composition->importStore()->showingResetCatalogConfirmation());
    ASSERT_NE(question->messageBox(), nullptr);
    EXPECT_EQ(question->messageBox()->text(), "Reset catalog?");
    EXPECT_EQ(question->confirmButton()->text(), "Reset Catalog");
    question->cancelButton()->click();
    EXPECT_FALSE(composition->importStore()->showingResetCatalogConfirmation());
    // An explicit reload rereads the count from the catalog, so a cancel that had still emptied it
    // would show 0 here instead of 2.
    const QFuture<void> reloaded = composition->assetsStore()->reloadAssets(true);
    ASSERT_TRUE(test::waitUntil([&] { return reloaded.isFinished(); }));
    EXPECT_EQ(composition->assetsStore()->totalLibraryAssetCount(), 2);

    // Asked again, and confirmed: the catalog is emptied.
    reset->trigger();
    ASSERT_NE(question->messageBox(), nullptr);
    question->confirmButton()->click();
    EXPECT_FALSE(composition->importStore()->showingResetCatalogConfirmation());
    // The reset runs in the background; its status text is the only sign awaited before the window
    // is checked for emptiness.
    ASSERT_TRUE(test::waitUntil([&] { return composition->appStore()->statusMessage() == "Catalog and caches reset"; }));
    EXPECT_TRUE(composition->assetsStore()->visibleAssets().isEmpty());
}

// Storing tags must patch the edited row into the window instead of reloading it. reloadsRun is
// sampled first, and an unchanged count afterwards shows the row was replaced in place.
TEST_F(LibraryAppTest, AnInspectorTagEditShowsInTheWindowAtOnce) {
    start();
    importPhotos(writePhotos(2));
    AppComposition* composition = app->composition();
    AssetsStore* assets = composition->assetsStore();
    ASSERT_TRUE(test::waitUntil([&] { return assets->visibleAssets().size() == 2; }));
    // A copy of the row before the edit, used only for its id.
    const LibraryAsset edited = assets->visibleAssets().constFirst();
    const int reloads = assets->reloadsRun();

    // The comma-separated text is expected back as two tags, "harbour" then "dusk", with the space
    // after the comma dropped.
    const QFuture<void> stored = composition->inspectorStore()->setUserTags("harbour, dusk", edited);
    ASSERT_TRUE(test::waitUntil([&] { return stored.isFinished(); }));
    // Replaced in the window by the stored row, without a reload of the window.
    const auto shown = std::find_if(assets->visibleAssets().cbegin(), assets->visibleAssets().cend(),
                                    [&](const LibraryAsset& asset) { return asset.id == edited.id; });
    ASSERT_NE(shown, assets->visibleAssets().cend());
    EXPECT_EQ(shown->userTags, QStringList({"harbour", "dusk"}));
    EXPECT_EQ(assets->reloadsRun(), reloads);
}

// exposureEV is selected before the switch so that the std::nullopt afterwards shows that entering
// Develop cleared a real selection.
TEST_F(LibraryAppTest, EnteringDevelopLeavesNoAdjustmentRowFocused) {
    start();
    AppComposition* composition = app->composition();
    DevelopStore* develop = composition->developStore();
    develop->setSelectedDevelopAdjustmentField(DevelopAdjustmentField::exposureEV);
    composition->appStore()->setAppMode(AppMode::develop);
    EXPECT_EQ(develop->selectedDevelopAdjustmentField(), std::nullopt);
}

// Four assets are imported so that one stays outside the selection. selectAsset starts it with the
// first asset and each toggleSelection adds one, giving three ids. Entering Develop must shrink
// the set to the primary alone while selectedAssetID stays the same.
TEST_F(LibraryAppTest, ReviewToDevelopWithThreeSelectedKeepsThePrimary) {
    start();
    importPhotos(writePhotos(4));
    AppComposition* composition = app->composition();
    AssetsStore* assets = composition->assetsStore();
    ReviewStore* review = composition->reviewStore();
    ASSERT_TRUE(test::waitUntil([&] { return assets->visibleAssets().size() == 4; }));
    const QList<LibraryAsset> visible = assets->visibleAssets();
    review->selectAsset(visible[0].id, PreviewSelectionIntent::jump, visible);
    review->toggleSelection(visible[1].id, visible, PreviewSelectionIntent::jump);
    review->toggleSelection(visible[2].id, visible, PreviewSelectionIntent::jump);
    ASSERT_EQ(review->selectedAssetIDs().size(), 3);
    const std::optional<QUuid> primary = review->selectedAssetID();
    ASSERT_TRUE(primary.has_value());

    composition->appStore()->setAppMode(AppMode::develop);
    EXPECT_EQ(review->selectedAssetID(), primary);
    EXPECT_EQ(review->selectedAssetIDs(), QSet<QUuid>({*primary}));
}

TEST_F(LibraryAppTest, DeleteSelectedAsksFirstAndTheConfirmationDeletes) {
    start();
    importPhotos(writePhotos(2));
    AppComposition* composition = app->composition();
    AssetsStore* assets = composition->assetsStore();
    ASSERT_TRUE(test::waitUntil([&] { return assets->visibleAssets().size() == 2; }));
    QAction* remove = app->commands()->action(Command::deleteSelected);
    // Selecting nothing must disable the delete command and selecting one asset must enable it, so
    // the action follows the selection.
    composition->reviewStore()->selectAsset(std::nullopt, PreviewSelectionIntent::jump, assets->visibleAssets());
    EXPECT_FALSE(remove->isEnabled());
    const LibraryAsset doomed = assets->visibleAssets().constFirst();
    composition->reviewStore()->selectAsset(doomed.id, PreviewSelectionIntent::jump, assets->visibleAssets());
    EXPECT_TRUE(remove->isEnabled());

    StoreQuestionPresenter* question = root->question("deleteAssetsConfirmation");
    ASSERT_NE(question, nullptr);
    remove->trigger();
    ASSERT_NE(question->messageBox(), nullptr);
    // One selected asset gives the singular title.
    EXPECT_EQ(question->messageBox()->text(), "Delete asset?");
    question->confirmButton()->click();
    // The flag is already false when click returns, before the deletion itself finishes.
    EXPECT_FALSE(composition->reviewActions()->showingDeleteAssetsConfirmation());
    ASSERT_TRUE(test::waitUntil([&] { return composition->appStore()->statusMessage().startsWith("Deleted "); }));
    EXPECT_FALSE(composition->reviewStore()->selectedAssetIDs().contains(doomed.id));
}

// The context menu needs Develop's view on screen and its canvas's render session holding an
// asset, so both are polled for before the request is emitted. Triggering the menu's "Pick Photo"
// item must show the asset as picked in the window.
TEST_F(LibraryAppTest, DevelopsContextMenuHasTheReviewItemsAndTheAIProfiles) {
    start();
    importPhotos(writePhotos(2));
    AppComposition* composition = app->composition();
    AssetsStore* assets = composition->assetsStore();
    ASSERT_TRUE(test::waitUntil([&] { return assets->visibleAssets().size() == 2; }));
    const LibraryAsset asset = assets->visibleAssets().constFirst();
    composition->reviewStore()->selectAsset(asset.id, PreviewSelectionIntent::jump, assets->visibleAssets());
    composition->appStore()->setAppMode(AppMode::develop);
    DevelopModeView* develop = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        develop = root->findChild<DevelopModeView*>();
        return develop && develop->canvas().renderSession().asset().has_value();
    }));

    // Emitting the signal directly opens the menu at (10, 10) without a real mouse event.
    emit develop->canvas().customContextMenuRequested(QPoint(10, 10));
    // Only a direct child of the Develop view counts, so menus deeper in the tree are not picked
    // up.
    QMenu* menu = develop->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        titles.append(action->text());
    }
    EXPECT_TRUE(titles.contains("Apply AI profile"));
    const auto pick = std::find_if(menu->actions().cbegin(), menu->actions().cend(),
                                   [](const QAction* action) { return action->text() == "Pick Photo"; });
    ASSERT_NE(pick, menu->actions().cend());
    (*pick)->trigger();
    EXPECT_TRUE(test::waitUntil([&] {
        return std::any_of(assets->visibleAssets().cbegin(), assets->visibleAssets().cend(),
                           [&](const LibraryAsset& shown) { return shown.id == asset.id && shown.isPicked; });
    }));
    menu->close();
}
