/*
 * Tests TavrinCommands, the menu commands and their shortcuts. CommandTest builds the commands
 * over the stores of RootStoresTest with two visible assets, and puts a real window around them
 * with a focusable grid and a search field, so key presses reach the shortcuts. Every panel or
 * confirmation a command asks for is recorded in `calls`. The RunningAppTest cases start the whole
 * program over a test environment and check the menus, the settings and guide windows, the keys
 * that close windows, and what switching mode writes to the settings file.
 */
#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "app/StartupContentHost.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "app/UserGuideWindow.h"
#include "AppTestSupport.h"
#include "library/AppStore.h"
#include "settings/SettingsView.h"
#include "settings/UserGuideView.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace tavrin;
using Command = TavrinCommands::Command;

namespace {

// The menu commands over the stores as the composition root builds them; what the commands ask
// of the stores (a folder panel, a save panel, the two confirmations) is recorded.
class CommandTest : public test::RootStoresTest {
protected:
    CommandTest() {
        // Two assets with fresh ids and paths under the home. No files are written for them.
        for (int i = 0; i < 2; ++i) {
            LibraryAsset asset;
            asset.id = QUuid::createUuid();
            asset.fileName = QStringLiteral("IMG_%1.JPG").arg(i);
            asset.filePath = home.path() + QStringLiteral("/") + asset.fileName;
            shown.append(asset);
        }
        assets.setVisibleAssets(shown);
        // Returning nullopt acts as a cancelled panel, so nothing is imported and only the request
        // is recorded.
        imports.setFolderChooser([this]() -> std::optional<QString> {
            calls.append("import");
            return std::nullopt;
        });
        actions.setExportDestinationChooser([this](const QString&) -> std::optional<QString> {
            calls.append("export");
            return std::nullopt;
        });
        // Records only when the confirmation turns on, not when it is dismissed.
        QObject::connect(&actions, &ReviewActions::showingDeleteAssetsConfirmationChanged, [this] {
            if (actions.showingDeleteAssetsConfirmation()) {
                calls.append("delete");
            }
        });
        QObject::connect(&imports, &ImportStore::showingResetCatalogConfirmationChanged, [this] {
            if (imports.showingResetCatalogConfirmation()) {
                calls.append("reset");
            }
        });
        WindowCommands windows;
        windows.openUserGuide = [this] { calls.append("guide"); };
        windows.openSettings = [this] { calls.append("settings"); };
        windows.quit = [this] { calls.append("quit"); };
        // Parented to the window, which it gives its menus and which deletes it.
        commands = new TavrinCommands(store, imports, assets, review, actions, windows, &window);

        // A grid that takes the Delete key and a search field beside it.
        auto* content = new QWidget(&window);
        grid = new QWidget(content);
        // StrongFocus lets the grid hold focus and receive the key clicks below.
        grid->setFocusPolicy(Qt::StrongFocus);
        search = new QLineEdit(content);
        grid->setGeometry(0, 40, 400, 300);
        search->setGeometry(0, 0, 200, 30);
        window.setCentralWidget(content);
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        // The window must be active for its shortcuts to fire.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QAction* action(Command command) const { return commands->action(command); }

    // Selects the first shown asset, or clears the selection when `any` is false.
    void select(bool any) {
        review.selectAsset(any ? std::optional<QUuid>(shown.first().id) : std::nullopt, PreviewSelectionIntent::jump,
                           shown);
    }

    QList<LibraryAsset> shown;
    QStringList calls;
    QMainWindow window;
    TavrinCommands* commands = nullptr;
    QWidget* grid = nullptr;
    QLineEdit* search = nullptr;
};

} // namespace

TEST_F(CommandTest, TitlesShortcutsAndMenus) {
    const struct {
        Command command;
        const char* title;
        QKeySequence shortcut;
    } expected[] = {
        {Command::reviewMode, "Review Mode", QKeySequence("Ctrl+1")},
        {Command::developMode, "Develop Mode", QKeySequence("Ctrl+2")},
        {Command::learnMode, "Learn Mode", QKeySequence("Ctrl+3")},
        {Command::importPhotos, "Import Photos\u2026", QKeySequence("Ctrl+O")},
        {Command::exportSelected, "Export Selected\u2026", QKeySequence("Ctrl+Shift+E")},
        {Command::deleteSelected, "Delete Selected\u2026", QKeySequence(Qt::Key_Delete)},
        {Command::resetCatalog, "Reset Catalog\u2026", QKeySequence()},
        {Command::close, "Close", QKeySequence("Ctrl+W")},
        {Command::settings, "Settings\u2026", QKeySequence("Ctrl+,")},
        {Command::quit, "Quit", QKeySequence("Ctrl+Q")},
        {Command::userGuide, "Tavrin User Guide", QKeySequence()},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.title);
        ASSERT_NE(action(row.command), nullptr);
        EXPECT_EQ(action(row.command)->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(action(row.command)->shortcut(), row.shortcut);
    }
    // Backspace is the Delete command's second shortcut, after Delete itself.
    EXPECT_EQ(action(Command::deleteSelected)->shortcuts().value(1), QKeySequence(Qt::Key_Backspace));

    QStringList menus;
    for (QAction* menu : window.menuBar()->actions()) {
        menus.append(menu->text());
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    QStringList file;
    // The first menu is File. Separators are skipped, so only titles are compared.
    for (QAction* item : window.menuBar()->actions().first()->menu()->actions()) {
        if (!item->isSeparator()) {
            file.append(item->text());
        }
    }
    EXPECT_EQ(file, (QStringList{"Import Photos…", "Export Selected…", "Delete Selected…", "Reset Catalog…", "Close",
                                 "Settings…", "Quit"}));
}

TEST_F(CommandTest, DeleteFollowsTheSelectionWhileExportStaysEnabled) {
    // Delete needs a selection, but Export is enabled even with nothing selected and still asks
    // for a destination.
    EXPECT_FALSE(action(Command::deleteSelected)->isEnabled());
    EXPECT_TRUE(action(Command::exportSelected)->isEnabled());
    grid->setFocus();
    // The action is disabled, so the key does nothing.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(calls.isEmpty());
    action(Command::exportSelected)->trigger();
    EXPECT_EQ(calls, QStringList{"export"});

    select(true);
    EXPECT_TRUE(action(Command::deleteSelected)->isEnabled());
    QTest::keyClick(grid, Qt::Key_Delete);
    // Each key press on the grid asks once, giving two "delete" entries.
    QTest::keyClick(grid, Qt::Key_Backspace);
    EXPECT_EQ(calls, (QStringList{"export", "delete", "delete"}));
    select(false);
    EXPECT_FALSE(action(Command::deleteSelected)->isEnabled());
}

TEST_F(CommandTest, BackspaceInATextFieldDeletesACharacterAndNoPhoto) {
    select(true);
    search->setText("sunset");
    search->setFocus();
    // Position 6 is the end of "sunset".
    search->setCursorPosition(6);
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(search->text(), "sunse");
    QTest::keyClick(search, Qt::Key_Home);
    // Home moves to the start, so Delete removes the first character.
    QTest::keyClick(search, Qt::Key_Delete);
    EXPECT_EQ(search->text(), "unse");
    EXPECT_TRUE(calls.isEmpty());

    // From the menu the command acts wherever the focus is.
    action(Command::deleteSelected)->trigger();
    EXPECT_EQ(calls, QStringList{"delete"});
}

TEST_F(CommandTest, TheDeleteKeyAsksOutsideTextFieldsWhateverHasTheFocus) {
    select(true);
    // Any control of the window that is not a text field (a button, a slider, a list, a
    // read-only text), and the window itself with no focus at all.
    auto* other = new QWidget(window.centralWidget());
    other->setFocusPolicy(Qt::StrongFocus);
    auto* readOnly = new QTextEdit(window.centralWidget());
    readOnly->setReadOnly(true);
    // The cast gives the initializer list a single element type.
    for (QWidget* focus : {other, static_cast<QWidget*>(readOnly)}) {
        focus->show();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Backspace);
    }
    EXPECT_EQ(calls, (QStringList{"delete", "delete"}));

    // Text that can be edited keeps both keys.
    auto* editor = new QTextEdit(window.centralWidget());
    editor->setPlainText("harbour");
    editor->show();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->toPlainText(), "harbou");
    // The editor consumed the key, so no new request was recorded.
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(CommandTest, ModeCommandsAssignTheModeEvenWhenItIsAlreadySet) {
    int announcements = 0;
    // Counts announcements. The second Ctrl+2 still announces although the mode was already
    // develop.
    QObject::connect(&store, &AppStore::appModeChanged, [&] { ++announcements; });
    QTest::keyClick(grid, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(store.appMode(), AppMode::develop);
    QTest::keyClick(grid, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(announcements, 2);
    QTest::keyClick(grid, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(store.appMode(), AppMode::learn);
    // Import, export and settings come from shortcuts, reset and guide from the menu actions, and
    // quit from Ctrl+Q, matching the recorded order.
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Comma, Qt::ControlModifier);
    action(Command::resetCatalog)->trigger();
    action(Command::userGuide)->trigger();
    QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{"import", "export", "settings", "reset", "guide", "quit"}));
}

using test::RunningAppTest;

TEST_F(RunningAppTest, TheRootViewRunsTheLaunchWorkAndTheMenusJoinTheWindow) {
    start();
    // The account job's health check met a refusing service; "Preview ready" came after it.
    EXPECT_EQ(app->composition()->appStore()->statusMessage(), "Preview ready");
    EXPECT_FALSE(app->mainWindow()->menuBar()->actions().isEmpty());

    // Settings… opens the settings window with its view; the guide opens once and is raised.
    app->commands()->action(Command::settings)->trigger();
    SettingsWindow* settings = app->settingsWindow();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_NE(qobject_cast<SettingsView*>(settings->contentHost()->content()), nullptr);
    app->commands()->action(Command::userGuide)->trigger();
    UserGuideWindow* guide = app->userGuideWindow();
    EXPECT_TRUE(guide->isVisible());
    EXPECT_NE(qobject_cast<UserGuideView*>(guide->content()), nullptr);
    app->commands()->action(Command::userGuide)->trigger();
    // A second trigger reuses the existing guide window.
    EXPECT_EQ(app->userGuideWindow(), guide);
}

TEST_F(RunningAppTest, CtrlWClosesTheWindowInFront) {
    start();
    MainWindow* main = app->mainWindow();
    app->showUserGuide();
    UserGuideWindow* guide = app->userGuideWindow();
    guide->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide));
    // Ctrl+W goes to the active guide, so only the guide closes.
    QTest::keyClick(guide, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_TRUE(main->isVisible());
}

// Without a window manager Escape is, beside Ctrl+W, how the keyboard closes them; the main
// window then has the keys again.
TEST_F(RunningAppTest, EscapeClosesTheSettingsWindowAndTheUserGuide) {
    start();
    MainWindow* main = app->mainWindow();
    // The explicit element type lets two different window types share one list.
    for (QWidget* window : std::initializer_list<QWidget*>{app->settingsWindow(), app->userGuideWindow()}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(main->isVisible());
        // Focus returns to the main window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    }
}

TEST_F(RunningAppTest, CtrlTwoInDevelopSavesNothing) {
    AppSettings stored;
    stored.general.defaultAppMode = AppMode::develop;
    // Stores develop as the start-up mode before the program starts.
    environment.writeSettings(stored);
    start();
    MainWindow* main = app->mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(root->content()->shownMode(), AppMode::develop);

    QFile file(environment.settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The bytes and modification time are kept to prove that nothing is saved.
    const QDateTime modified = QFileInfo(environment.settingsPath).lastModified();

    // Ctrl+2 re-assigns develop, which is already the start-up mode. File and time must stay as
    // they were.
    QTest::keyClick(main, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(QFileInfo(environment.settingsPath).lastModified(), modified);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // Ctrl+1 is a real change: Review is shown and stored as the start-up mode.
    QTest::keyClick(main, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(root->content()->shownMode(), AppMode::review);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the file written by switching to Review.
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("general").toObject().value("defaultAppMode").toString(), "review");
}
