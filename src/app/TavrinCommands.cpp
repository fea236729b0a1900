/*
 * Builds the main window's menu bar from one QAction per Command, each running a single store call
 * or a WindowCommands callback. The constructor creates every action through add, then places them
 * into the File, View and Help menus. It then ties Delete Selected's enabled state to the review
 * selection and installs an application-wide event filter. That filter decides, per key press,
 * whether bare Delete or Backspace reaches the focused widget or triggers Delete Selected. Ctrl+Q
 * and Ctrl+W repeat the start-up commands' keys, which TavrinAppMain deletes before making this
 * object, so each key has one action.
 */
#include "app/TavrinCommands.h"

#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"
#include "widgets/DeleteKeyTarget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tavrin {

TavrinCommands::TavrinCommands(AppStore& appStore, ImportStore& importStore, AssetsStore& assetsStore,
                               ReviewStore& reviewStore, ReviewActions& reviewActions, WindowCommands windows,
                               QMainWindow* window)
    : QObject(window), appStore_(appStore), importStore_(importStore), assetsStore_(assetsStore),
      reviewStore_(reviewStore), reviewActions_(reviewActions), windows_(std::move(windows)), window_(window) {
    setObjectName(QStringLiteral("tavrinCommands"));
    // Wraps a WindowCommands member that may be empty, so an unset callback makes its action do
    // nothing instead of throwing std::bad_function_call.
    const auto call = [](const std::function<void()>& run) {
        return [run] {
            if (run) {
                run();
            }
        };
    };

    add(Command::reviewMode, QStringLiteral("Review Mode"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [this] { setAppMode(AppMode::review); });
    add(Command::developMode, QStringLiteral("Develop Mode"), QKeySequence(Qt::CTRL | Qt::Key_2),
        [this] { setAppMode(AppMode::develop); });
    add(Command::learnMode, QStringLiteral("Learn Mode"), QKeySequence(Qt::CTRL | Qt::Key_3),
        [this] { setAppMode(AppMode::learn); });
    add(Command::importPhotos, QStringLiteral("Import Photos…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { importStore_.presentImportPanel(); });
    add(Command::exportSelected, QStringLiteral("Export Selected…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { reviewActions_.exportSelectedAsset(assetsStore_.visibleAssets()); });
    // An empty sequence keeps add from making this action application-wide; its two keys are set
    // just below with a window context.
    QAction* remove = add(Command::deleteSelected, QStringLiteral("Delete Selected…"), QKeySequence(),
                          [this] { reviewActions_.requestDeleteSelectedAssets(assetsStore_.visibleAssets()); });
    remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // The main window only, in every mode; a text field there keeps the key (below).
    remove->setShortcutContext(Qt::WindowShortcut);
    add(Command::resetCatalog, QStringLiteral("Reset Catalog…"), QKeySequence(),
        [this] { importStore_.setShowingResetCatalogConfirmation(true); });
    add(Command::close, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] { closeKeyWindow(); });
    QAction* settings = add(Command::settings, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                            call(windows_.openSettings));
    // Qt uses these roles to move Settings and Quit into the application menu on macOS.
    settings->setMenuRole(QAction::PreferencesRole);
    QAction* quit = add(Command::quit, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), call(windows_.quit));
    quit->setMenuRole(QAction::QuitRole);
    add(Command::userGuide, QStringLiteral("Tavrin User Guide"), QKeySequence(), call(windows_.openUserGuide));

    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // action reads actions_, so the menus can be filled only after every add above; an unknown
    // command would give null.
    file->addAction(action(Command::importPhotos));
    file->addSeparator();
    file->addAction(action(Command::exportSelected));
    file->addAction(action(Command::deleteSelected));
    file->addAction(action(Command::resetCatalog));
    file->addAction(action(Command::close));
    file->addSeparator();
    file->addAction(action(Command::settings));
    file->addSeparator();
    file->addAction(action(Command::quit));
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(action(Command::reviewMode));
    view->addAction(action(Command::developMode));
    view->addAction(action(Command::learnMode));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(action(Command::userGuide));

    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &TavrinCommands::updateEnabledStates);
    // Run once now so Delete Selected starts disabled when nothing is selected.
    updateEnabledStates();
    // On qApp the filter sees ShortcutOverride for every window, before Qt resolves the shortcut;
    // the destructor removes it.
    qApp->installEventFilter(this);
}

TavrinCommands::~TavrinCommands() {
    // The application object may already be gone when the commands are destroyed.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

QAction* TavrinCommands::add(Command command, const QString& title, const QKeySequence& shortcut,
                             std::function<void()> run) {
    auto* action = new QAction(title, this);
    // Without a key, the action keeps Qt's default window context.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // As on a desktop with one menu bar for the program: the guide or the settings window in
        // front still takes the commands.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // The lambda's context is this, so the connection ends with the commands.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_.insert(command, action);
    return action;
}

void TavrinCommands::setAppMode(AppMode mode) {
    // Also when it is already the mode: the root view reacts only to a real change.
    appStore_.setAppMode(mode);
}

void TavrinCommands::updateEnabledStates() {
    // For example, one selected ID enables Delete Selected; an empty selection disables it.
    const bool selection = !reviewStore_.selectedAssetIDs().isEmpty();
    action(Command::deleteSelected)->setEnabled(selection);
}

void TavrinCommands::closeKeyWindow() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->close();
    }
}

bool TavrinCommands::isDeleteShortcut(const QKeyEvent& event) const {
    // KeypadModifier is masked so the keypad's Delete counts; Shift+Delete or Ctrl+Backspace do
    // not match.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && (event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace);
}

bool TavrinCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && window_) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QWidget* focus = QApplication::focusWidget();
        // With no focused widget, the active window decides; focus in the settings or guide window
        // gives false, so the filter lets the event pass.
        const bool inMainWindow = (focus != nullptr ? focus->window() : QApplication::activeWindow()) == window_.data();
        // When acceptsDeleteKey rejects the focused widget, accepting the override sends the key
        // to that widget as a key press, and Delete Selected does not fire.
        if (isDeleteShortcut(*key) && inMainWindow && !acceptsDeleteKey(focus)) {
            // A text field gets the key as typed (it deletes a character); no photo is deleted.
            key->accept();
            return true;
        }
    }
    // Every other event goes on unchanged.
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin

#include "moc_TavrinCommands.cpp"
