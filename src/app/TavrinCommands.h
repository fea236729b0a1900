#pragma once

#include "app/StoreBinding.h"
#include "catalog/AppSettings.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QKeyEvent;
class QMainWindow;

namespace tavrin {

class AppStore;

// What the menu commands do to the stores; the composition fills it, each callback holding its
// store weakly.
struct CommandBindings {
    AppStore* appStore = nullptr;
    // The import store's folder panel.
    std::function<void()> importPhotos;
    // The review store's export and deletion request, over the assets store's visible window.
    std::function<void()> exportSelected;
    std::function<void()> deleteSelected;
    // Whether any photo is selected, and its changes.
    std::function<bool()> hasSelection;
    ChangeWatch selectionChanged;
    // Raises the import store's catalog-reset confirmation.
    std::function<void()> showResetCatalogConfirmation;
};

// What the application does for the commands about windows.
struct WindowCommands {
    std::function<void()> openUserGuide;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

// The menu bar of the main window once the program runs. File: "Import Photos…", "Export
// Selected…", "Delete Selected…", "Reset Catalog…", "Close", "Settings…", "Quit"; View: the three
// working modes; Help: "Tavrin User Guide". A command only sets store state or calls one store
// operation. The shortcuts work from every window of the program (the user guide, the settings),
// except the Delete key, which deletes only while the main window's grid, preview or filmstrip
// has the focus.
class TavrinCommands final : public QObject {
    Q_OBJECT
public:
    enum class Command {
        reviewMode,
        developMode,
        learnMode,
        importPhotos,
        exportSelected,
        deleteSelected,
        resetCatalog,
        close,
        settings,
        quit,
        userGuide,
    };

    TavrinCommands(CommandBindings bindings, WindowCommands windows, QMainWindow* window);
    ~TavrinCommands() override;

    QAction* action(Command command) const { return actions_.value(command); }

    // Closes the window in front as its close button would (it may refuse); nothing without one.
    static void closeKeyWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add(Command command, const QString& title, const QKeySequence& shortcut, std::function<void()> run);
    void setAppMode(AppMode mode);
    void updateEnabledStates();
    bool isDeleteShortcut(const QKeyEvent& event) const;

    CommandBindings bindings_;
    WindowCommands windows_;
    QPointer<QMainWindow> window_;
    QPointer<AppStore> store_;
    QMap<Command, QAction*> actions_;
};

} // namespace tavrin
