// The keys a photographer relies on, in the running program: the grid's arrows after every way
// of leaving the grid for a moment (an import, a sidebar control, the search field), and the
// Delete key in every working mode.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "app/UserGuideWindow.h"
#include "library/ImportStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"
#include "review/AssetGridView.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridModeView.h"
#include "review/PreviewModeView.h"
#include "review/ReviewSidebarView.h"
#include "review/ReviewToolbarView.h"
#include "review/ReviewView.h"
#include "widgets/FolderTreeView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

// Fixture for keyboard tests: a photos folder under the test's home, an import through the sidebar
// button, and a check that the grid's key catcher holds the focus and answers Right and Left.
class KeyboardRoad : public E2ETest {
protected:
    // Imports a few photos through the sidebar's "Import Photos…" button.
    void importThroughSidebar() {
        // No Canon sample, so the library does not depend on what is installed; names lists every
        // file written, and the wait below compares the grid against that count.
        const QStringList names = writePhotoLibrary(photos, 4, false);
        // Set before the click because the injected folder panel answers with this folder.
        chosenImportFolder = photos;
        QTest::mouseClick(sidebar()->importButton(), Qt::LeftButton);
        // The status line reports the end of the import, but the grid's reload can still be
        // running, so the asset count is waited for separately below.
        ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Imported ")); }))
            << status().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().size() >= names.size(); }, kWorkTimeoutMs));
    }

    // Initialised at construction from home, a base-class member that already exists by then; the
    // tree test below expects a "Coast" sub-folder inside it.
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));

    // Null while no grid mode view is shown, such as in the preview or another working mode, so
    // callers check for null before comparing with the focus widget.
    GridKeyCommandCatcher* gridKeys() const {
        GridModeView* grid = shown<GridModeView>();
        return grid != nullptr ? grid->keyCatcher() : nullptr;
    }

    // The grid has the keys: Right, pressed wherever the keyboard is, moves the selection.
    void expectArrowsInTheGrid(const char* way) {
        // Labels any failure inside this check with the way that moved the keyboard away.
        SCOPED_TRACE(way);
        // Requires the focus on the grid's own catcher, not merely a visible grid; on failure the
        // message names the class of the focused widget.
        ASSERT_TRUE(test::waitUntil([&] { return gridKeys() != nullptr && QApplication::focusWidget() == gridKeys(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        // A pending search reload could replace the visible assets after they are read, leaving
        // the ids expected below stale.
        ASSERT_TRUE(test::waitUntil([&] { return !composition().assetsStore()->isSearchReloadPending(); }));
        const QList<LibraryAsset> shownNow = visibleAssets();
        ASSERT_GE(shownNow.size(), 2);
        // Gives Right and Left a known start: with shownNow holding A, B and more, Right selects B
        // and Left returns to A.
        composition().reviewStore()->selectAsset(shownNow.first().id, PreviewSelectionIntent::jump, shownNow);
        // Sent to whatever holds the focus, which the wait above has shown to be the catcher, as a
        // user's key would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        EXPECT_EQ(composition().reviewStore()->selectedAssetID(), shownNow.at(1).id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        EXPECT_EQ(composition().reviewStore()->selectedAssetID(), shownNow.first().id);
    }
};

// Every way runs in the same session, one after another; each starts from the focus that the
// previous check found back in the grid.
TEST_F(KeyboardRoad, TheGridKeepsTheArrowsAfterAnImportAndEverySidebarOrToolbarControl) {
    launch();
    importThroughSidebar();
    expectArrowsInTheGrid("after an import through the sidebar's button");

    ReviewSidebarView* bar = sidebar();
    QLineEdit* search = review()->toolbar()->searchField();
    FolderTreeView* tree = bar->folderTree();
    // Each way moves the keyboard away from the grid; the check after it requires the grid to take
    // the keys back by itself.
    const struct Way {
        const char* name;
        std::function<void()> go;
    } ways[] = {
        {"the Import Photos button, answered with no folder",
         [&] {
             // An empty folder makes the panel answer with nothing, so the import is cancelled
             // without importing.
             chosenImportFolder.clear();
             QTest::mouseClick(bar->importButton(), Qt::LeftButton);
         }},
        {"the All Photos row", [&] { QTest::mouseClick(bar->allPhotosButton(), Qt::LeftButton); }},
        {"the imported folder's row",
         [&] {
             const QString jpegs = QDir(photos).filePath(QStringLiteral("Coast"));
             // The tree can be rebuilt after the import, so expandAll is repeated on every poll
             // until the folder's row is shown.
             ASSERT_TRUE(test::waitUntil([&] {
                 tree->expandAll();
                 return tree->isPathShown(jpegs);
             }));
             const QModelIndex row = tree->indexForPath(jpegs);
             // Brings the row into the viewport so that its visual rectangle, and with it the
             // click, falls inside.
             tree->scrollTo(row);
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
         }},
        {"the search field, left with Return",
         [&] {
             QTest::mouseClick(search, Qt::LeftButton);
             ASSERT_TRUE(search->hasFocus());
             // Typing a letter and erasing it shows that the field, not the grid, holds the keys
             // while it has the focus; Return then leaves the field.
             QTest::keyClicks(search, QStringLiteral("x"));
             QTest::keyClick(search, Qt::Key_Backspace);
             EXPECT_EQ(search->text(), QString()) << "the field keeps the keys while it is typed in";
             QTest::keyClick(search, Qt::Key_Return);
         }},
        {"the search field, left with Escape",
         [&] {
             QTest::mouseClick(search, Qt::LeftButton);
             ASSERT_TRUE(search->hasFocus());
             QTest::keyClick(search, Qt::Key_Escape);
         }},
        {"a click on a card after typing in the search field",
         [&] {
             QTest::mouseClick(search, Qt::LeftButton);
             ASSERT_TRUE(search->hasFocus());
             AssetGridView* grid = shown<GridModeView>()->gridView();
             // Clicks the centre of the first card, taken from the grid model's first index.
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 0)).center());
         }},
    };
    for (const Way& way : ways) {
        way.go();
        expectArrowsInTheGrid(way.name);
    }
}

// A click on a sidebar button used to leave the keys with the button: the arrows then walked the
// focus down the sidebar into the saved filter's name field, which kept Delete as well.
TEST_F(KeyboardRoad, InThePreviewASidebarClickHandsTheArrowsAndDeleteBack) {
    // The preview's key catcher, not the grid's, must take the keys back after a sidebar click
    // that reloads the assets.
    launch();
    importThroughSidebar();
    const QList<LibraryAsset> shownPhotos = visibleAssets();
    ReviewStore& reviewStore = *composition().reviewStore();
    reviewStore.selectAsset(shownPhotos.first().id, PreviewSelectionIntent::jump, shownPhotos);
    // The selection is made before the mode switch, so the preview opens on the first photo.
    reviewStore.setReviewMode(ReviewMode::preview, shownPhotos);
    PreviewModeView* preview = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        preview = shown<PreviewModeView>();
        return preview != nullptr && QApplication::focusWidget() == &preview->keyCatcher();
    }));

    // All Photos starts a search reload; the waits below cover both the reload and the return of
    // the focus.
    QTest::mouseClick(sidebar()->allPhotosButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !composition().assetsStore()->isSearchReloadPending(); }));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == &preview->keyCatcher(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    const QList<LibraryAsset> afterReload = visibleAssets();
    ASSERT_GE(afterReload.size(), 2);
    // The expectation needs the selection to stop at the end: with six assets five presses go from
    // the first to the last, and with fewer the extra presses must leave it there.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    EXPECT_EQ(reviewStore.selectedAssetID(), afterReload.last().id);
    // Delete must reach the same catcher and open the confirmation; it is cancelled so that
    // nothing is deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(composition().reviewActions()->showingDeleteAssetsConfirmation());
    StoreQuestionPresenter* question = root->question("deleteAssetsConfirmation");
    ASSERT_TRUE(question != nullptr && question->cancelButton() != nullptr);
    question->cancelButton()->click();
}

// Closing a question left no window of the program active where the window manager does not
// hand the activation back (or there is none), and then no shortcut answered: not Delete, not
// the mode keys. The main window takes it back itself.
TEST_F(KeyboardRoad, AfterAQuestionClosesTheShortcutsAnswerWithoutAClick) {
    launch();
    importThroughSidebar();
    const QList<LibraryAsset> shownPhotos = visibleAssets();
    composition().reviewStore()->selectAsset(shownPhotos.first().id, PreviewSelectionIntent::jump, shownPhotos);
    ReviewActions* actions = composition().reviewActions();
    StoreQuestionPresenter* question = root->question("deleteAssetsConfirmation");
    ASSERT_NE(question, nullptr);
    const auto keyToTheWindow = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // QTest needs a target widget, so the main window stands in when no widget has the focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow();
        QTest::keyClick(focus, key, modifiers);
    };

    switchMode(AppMode::develop);
    // The offscreen platform activates nothing by itself, so the main window is made active before
    // the first Delete.
    QApplication::setActiveWindow(app->mainWindow());
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == app->mainWindow(); }));
    keyToTheWindow(Qt::Key_Delete);
    ASSERT_TRUE(actions->showingDeleteAssetsConfirmation());
    ASSERT_TRUE(test::waitUntil([&] { return question->messageBox() != nullptr && question->messageBox()->isVisible(); }));
    question->cancelButton()->click();
    ASSERT_FALSE(actions->showingDeleteAssetsConfirmation());
    // What a desktop without a window manager leaves once the question has gone: no window of
    // the program active. Nothing here activates the window again: only the program can.
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == app->mainWindow(); }))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window active");
    // Ctrl+3 reaches the main window only after it has been activated again, so the mode change
    // proves that the shortcuts answer.
    keyToTheWindow(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(composition().appStore()->appMode(), AppMode::learn);
    keyToTheWindow(Qt::Key_Delete);
    EXPECT_TRUE(actions->showingDeleteAssetsConfirmation()) << "Delete in Learn asks about the review selection";
    // Guarded because the confirmation may not have opened if the expectation above failed.
    if (question->cancelButton() != nullptr) {
        question->cancelButton()->click();
    }
}

// The same for the program's other windows: after the settings window or the user guide closed,
// Delete and Ctrl+O did nothing until a click, while the arrows still moved.
TEST_F(KeyboardRoad, AfterTheSettingsWindowOrTheGuideClosesTheShortcutsAnswerWithoutAClick) {
    launch();
    importThroughSidebar();
    const QList<LibraryAsset> shownPhotos = visibleAssets();
    composition().reviewStore()->selectAsset(shownPhotos.first().id, PreviewSelectionIntent::jump, shownPhotos);
    ReviewActions* actions = composition().reviewActions();
    // Counts each folder request and answers none, so Ctrl+O can be seen to ask without starting
    // an import.
    int foldersAsked = 0;
    composition().importStore()->setFolderChooser([&]() -> std::optional<QString> {
        ++foldersAsked;
        return std::nullopt;
    });
    const auto keyToTheWindow = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow();
        QTest::keyClick(focus, key, modifiers);
    };
    const struct Way {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> window;
    } ways[] = {
        {"the settings window", [&] { keyToTheWindow(Qt::Key_Comma, Qt::ControlModifier); },
         [&]() -> QWidget* { return app->settingsWindow(); }},
        {"the user guide", [&] { app->commands()->action(TavrinCommands::Command::userGuide)->trigger(); },
         [&]() -> QWidget* { return app->userGuideWindow(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.open();
        QWidget* window = way.window();
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible() && QApplication::activeWindow() == window; }));
        // Ctrl+W is sent to the focus inside the newly active window, which closes it.
        keyToTheWindow(Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
        // What a desktop without a window manager leaves once the window has gone: no window of
        // the program active. Nothing here activates the main window again: only the program can.
        QApplication::setActiveWindow(nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == app->mainWindow(); }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window active");

        // Taken before Ctrl+O so that exactly one new request is expected, whatever earlier ways
        // asked.
        const int asked = foldersAsked;
        keyToTheWindow(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(foldersAsked, asked + 1) << "Ctrl+O asks for a folder";
        keyToTheWindow(Qt::Key_Delete);
        EXPECT_TRUE(actions->showingDeleteAssetsConfirmation());
        StoreQuestionPresenter* question = root->question("deleteAssetsConfirmation");
        ASSERT_TRUE(test::waitUntil([&] { return question->messageBox() != nullptr && question->messageBox()->isVisible(); }));
        question->cancelButton()->click();
        // The next way starts only once the main window is active again after the cancel.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == app->mainWindow(); }));
    }
}

TEST_F(KeyboardRoad, TheDeleteKeyAsksInEveryModeButATextFieldKeepsIt) {
    launch();
    importThroughSidebar();
    ReviewActions* actions = composition().reviewActions();
    const QList<LibraryAsset> shownPhotos = visibleAssets();
    composition().reviewStore()->selectAsset(shownPhotos.first().id, PreviewSelectionIntent::jump, shownPhotos);

    // Review comes last, so the search field used after the loop belongs to the review toolbar
    // that is then shown.
    for (const AppMode mode : {AppMode::develop, AppMode::learn, AppMode::review}) {
        switchMode(mode);
        // The window in front again once the last question has closed (a window manager's work,
        // which the offscreen platform leaves to the program).
        QApplication::setActiveWindow(app->mainWindow());
        // The focus may be empty or must lie in the main window; a focus left in a closed
        // question's box would take the Delete key.
        ASSERT_TRUE(test::waitUntil([&] {
            return QApplication::activeWindow() == app->mainWindow() &&
                   (QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() == app->mainWindow());
        }));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow();
        QTest::keyClick(focus, Qt::Key_Delete);
        EXPECT_TRUE(actions->showingDeleteAssetsConfirmation())
            << static_cast<int>(mode) << " " << focus->metaObject()->className();
        StoreQuestionPresenter* question = root->question("deleteAssetsConfirmation");
        ASSERT_TRUE(question != nullptr && question->messageBox() != nullptr);
        question->cancelButton()->click();
        EXPECT_FALSE(actions->showingDeleteAssetsConfirmation());
        // The box must be gone before the next mode's Delete, or that key could go to the box that
        // is still open.
        ASSERT_TRUE(test::waitUntil([&] { return question->messageBox() == nullptr || !question->messageBox()->isVisible(); }));
    }

    // The search field's own Backspace.
    QLineEdit* search = review()->toolbar()->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    // With the field focused, Backspace edits "ab" to "a" and does not open the delete
    // confirmation.
    QTest::keyClicks(search, QStringLiteral("ab"));
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(search->text(), QStringLiteral("a"));
    EXPECT_FALSE(actions->showingDeleteAssetsConfirmation());
}

} // namespace
