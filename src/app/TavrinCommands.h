#pragma once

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
class AssetsStore;
class ImportStore;
class ReviewActions;
class ReviewStore;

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
// except the Delete key, which belongs to the main window (every mode) and leaves a text field's
// own Delete and Backspace alone.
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

    // The stores are the composition root's and outlive the commands. Export and deletion act on
    // the review selection over the assets store's window.
    TavrinCommands(AppStore& appStore, ImportStore& importStore, AssetsStore& assetsStore, ReviewStore& reviewStore,
                   ReviewActions& reviewActions, WindowCommands windows, QMainWindow* window);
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

    AppStore& appStore_;
    ImportStore& importStore_;
    AssetsStore& assetsStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    WindowCommands windows_;
    QPointer<QMainWindow> window_;
    QMap<Command, QAction*> actions_;
};

} // namespace tavrin
