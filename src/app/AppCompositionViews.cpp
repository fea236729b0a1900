// The views and menus the composition builds over its stores.
#include "app/AppComposition.h"

#include "access/AccessStore.h"
#include "app/AppStore.h"
#include "app/RootView.h"
#include "core/Async.h"
#include "develop/DevelopStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "settings/SettingsView.h"

#include <QFileDialog>
#include <QPointer>

namespace tavrin {

namespace {

// The folder panel of "Import Photos…": one existing folder (no folder is created here), none
// when cancelled.
std::optional<QString> chooseImportFolder(QWidget* window) {
    QFileDialog panel(window, QStringLiteral("Import Photos"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return panel.selectedFiles().constFirst();
}

} // namespace

QWidget* AppComposition::makeRootView(QWidget* parent) {
    auto* root = new RootView(rootViewBindings(), parent);
    importStore()->setFolderChooser([root = QPointer<QWidget>(root)] {
        return chooseImportFolder(root ? root->window() : nullptr);
    });
    return root;
}

QWidget* AppComposition::makeSettingsView(QWidget* parent) {
    QPointer<AppComposition> self(this);
    SettingsBinding binding{[self] { return self ? self->appStore()->settings() : AppSettings{}; },
                            // One publication of the value, then the one saver.
                            [self](const AppSettings& value) {
                                if (self) {
                                    self->appStore()->setSettings(value);
                                    self->saveSettings();
                                }
                            }};
    auto* view = new SettingsView(std::move(binding), accessStore(), parent);
    view->setObjectName(QStringLiteral("settingsView"));
    // A mode switch in the main window moves the start-up pickers.
    connect(appStore(), &AppStore::settingsChanged, view, &SettingsView::refresh);
    return view;
}

TavrinCommands* AppComposition::makeCommands(QMainWindow* window, WindowCommands windows) {
    return new TavrinCommands(commandBindings(), std::move(windows), window);
}

ModePanes AppComposition::modePanes() {
    ModePanes panes;
    // Review: the sidebar, the review view (toolbar over the grid or the preview) and the
    // inspector.
    panes.reviewSidebar = ModePanes::placeholder(QStringLiteral("Library"), QStringLiteral("sidebar.left"));
    panes.review = ModePanes::placeholder(QStringLiteral("Review"), QStringLiteral("square.grid.2x2"));
    panes.reviewInspector = ModePanes::placeholder(QStringLiteral("Inspector"), QStringLiteral("info.circle"));
    // Develop: the sidebar and the develop view.
    panes.developSidebar = ModePanes::placeholder(QStringLiteral("Develop"), QStringLiteral("sidebar.left"));
    panes.develop = ModePanes::placeholder(QStringLiteral("Develop"), QStringLiteral("slider.horizontal.3"));
    // Learn: the Learn mode view.
    panes.learn = ModePanes::placeholder(QStringLiteral("Learn"), QStringLiteral("sparkles"));
    return panes;
}

LaunchWork AppComposition::launchWork() {
    LaunchWork work;
    // The Learn store's one-time load goes in `bootstrap`, before the jobs.
    QPointer<AccessStore> access(accessStore());
    work.jobs.append([access]() -> QFuture<void> {
        if (!access) {
            return async::ready();
        }
        access->restoreAccountState();
        return access->refreshServiceStatus();
    });
    // The folder tree rebuilt from the catalog (no folder on disk is scanned).
    QPointer<ImportStore> imports(importStore());
    work.jobs.append([imports] { return imports ? imports->reloadImportedFolders() : async::ready(); });
    // The asset window loaded from its start.
    QPointer<AssetsStore> assets(assetsStore());
    work.jobs.append([assets] { return assets ? assets->reloadAssets(true, std::nullopt) : async::ready(); });
    // Then the one-time cache check, which only starts its scan.
    return work;
}

RootViewBindings AppComposition::rootViewBindings() {
    RootViewBindings bindings;
    bindings.appStore = appStore();
    bindings.saveSettings = settingsSaver();
    bindings.panes = modePanes();
    bindings.launch = launchWork();
    // Until the review store holds the sub-mode, the stored start-up sub-mode stands for it.
    QPointer<AppStore> store(appStore());
    bindings.reviewMode = [store] { return store ? store->settings().general.defaultReviewMode : ReviewMode::grid; };
    // The reactions to a new working mode. Entering Develop leaves no adjustment row with the
    // keyboard focus; the review store's warm-up and its reduction of the selection to the primary
    // photo follow, once that store is part of the composition.
    QPointer<DevelopStore> develop(developStore());
    bindings.handleAppModeChange = [develop](AppMode mode) {
        if (mode == AppMode::develop && develop) {
            develop->setSelectedDevelopAdjustmentField(std::nullopt);
        }
    };

    // The questions, in this order: the integrity alert (library store), the catalog reset, the
    // deletion (review store).
    QPointer<ImportStore> imports(importStore());
    bindings.questions.append(
        {QStringLiteral("resetCatalogConfirmation"),
         {[imports] { return imports && imports->showingResetCatalogConfirmation(); },
          [imports](bool showing) {
              if (imports) {
                  imports->setShowingResetCatalogConfirmation(showing);
              }
          },
          watchSignal(importStore(), &ImportStore::showingResetCatalogConfirmationChanged)},
         [] { return rootquestions::resetCatalog(); },
         [imports] {
             if (imports) {
                 imports->resetCatalog();
             }
         }});
    return bindings;
}

CommandBindings AppComposition::commandBindings() {
    CommandBindings bindings;
    bindings.appStore = appStore();
    QPointer<ImportStore> imports(importStore());
    bindings.importPhotos = [imports] {
        if (imports) {
            imports->presentImportPanel();
        }
    };
    bindings.showResetCatalogConfirmation = [imports] {
        if (imports) {
            imports->setShowingResetCatalogConfirmation(true);
        }
    };
    // Export and deletion act on the review store's selection over the assets store's window.
    return bindings;
}

} // namespace tavrin
