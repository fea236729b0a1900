// The views and menus the composition builds over its stores.
#include "app/AppComposition.h"

#include "app/RootView.h"
#include "core/Async.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/AIProfilesMenu.h"
#include "develop/ui/DevelopModeView.h"
#include "develop/ui/DevelopSidebarView.h"
#include "learn/ui/LearnModeView.h"
#include "learn/workflow/LearnStore.h"
#include "library/AccessStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewSidebarDraft.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewSidebarView.h"
#include "review/ReviewView.h"
#include "settings/SettingsView.h"
#include "viewer/PreviewImageSource.h"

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

// The save panel of "Export Selected…", offering the asset's own file name; none when cancelled.
std::optional<QString> chooseExportDestination(QWidget* window, const QString& suggestedFileName) {
    QFileDialog panel(window, QStringLiteral("Export Selected"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.selectFile(suggestedFileName);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return panel.selectedFiles().constFirst();
}

} // namespace

QWidget* AppComposition::makeRootView(QWidget* parent) {
    auto* root = new RootView(*appStore(), *libraryStore(), *importStore(), *reviewActions(), modePanes(), launchWork(),
                              parent);
    importStore()->setFolderChooser([root = QPointer<QWidget>(root)] {
        return chooseImportFolder(root ? root->window() : nullptr);
    });
    reviewActions()->setExportDestinationChooser([root = QPointer<QWidget>(root)](const QString& suggested) {
        return chooseExportDestination(root ? root->window() : nullptr, suggested);
    });
    return root;
}

QWidget* AppComposition::makeSettingsView(QWidget* parent) {
    auto* view = new SettingsView(*appStore(), *accessStore(), parent);
    view->setObjectName(QStringLiteral("settingsView"));
    return view;
}

TavrinCommands* AppComposition::makeCommands(QMainWindow* window, WindowCommands windows) {
    return new TavrinCommands(*appStore(), *importStore(), *assetsStore(), *reviewStore(), *reviewActions(),
                              std::move(windows), window);
}

ModePanes AppComposition::modePanes() {
    ModePanes panes;
    // The panes are made while the composition lives (it outlives every view).
    // Review: the sidebar, the review view (toolbar over the grid or the preview) and the
    // inspector.
    panes.reviewSidebar = [this](QWidget* parent) -> QWidget* {
        return new ReviewSidebarView(*appStore(), *assetsStore(), *libraryStore(), *importStore(), *accessStore(),
                                     *reviewStore(), *reviewSidebarDraft(), parent);
    };
    panes.review = [this](QWidget* parent) -> QWidget* {
        return new ReviewView(*assetsStore(), *aiAnalysisStore(), *reviewPreviewStore(), *reviewStore(),
                              *reviewActions(), PreviewCacheImageSource::shared(), parent);
    };
    panes.reviewInspector = [this](QWidget* parent) -> QWidget* {
        return new ReviewInspectorView(*aiAnalysisStore(), *reviewPreviewStore(), *inspectorStore(), *assetsStore(),
                                       *reviewStore(), PreviewCacheImageSource::shared(), parent);
    };
    // Develop: the sidebar and the develop view.
    panes.developSidebar = [this](QWidget* parent) { return makeDevelopSidebarView(parent); };
    panes.develop = [this](QWidget* parent) { return makeDevelopModeView(parent); };
    // Learn: a new Learn mode view each time the mode is entered.
    panes.learn = [this](QWidget* parent) -> QWidget* { return new LearnModeView(*learnStore(), parent); };
    return panes;
}

QWidget* AppComposition::makeDevelopSidebarView(QWidget* parent) {
    return new DevelopSidebarView(*developStore(), *developPreviewStore(), *reviewStore(), *assetsStore(),
                                  *learnStore(), PreviewCacheImageSource::shared(), parent);
}

QWidget* AppComposition::makeDevelopModeView(QWidget* parent) {
    DevelopModeServices services;
    // Review's asset menu with the "Apply AI profile" submenu over the Learn store's profiles:
    // Develop's views show it without depending on Review's.
    services.fillContextMenu = [this](QMenu& menu, const LibraryAsset& asset) {
        DevelopStore* develop = developStore();
        LearnStore* learn = learnStore();
        AIProfilesMenuHook hook = [develop, learn](QMenu* submenu, const QList<QUuid>& targets) {
            AIProfilesMenu::fillSubmenu(*submenu, *develop, AIProfilesMenu::entries(*learn), targets);
        };
        // The menu's actions stay owned (and connected) by the content, which lives as long as
        // the menu shown.
        auto* content = new AssetContextMenuView(*assetsStore(), *aiAnalysisStore(), *reviewStore(), *reviewActions(),
                                                 asset, std::move(hook), AssetContextMenuView::Form::asset, &menu);
        menu.addActions(content->actions());
    };
    return new DevelopModeView(*developStore(), *developRenderSession(), *developPreviewStore(), *reviewStore(), *assetsStore(),
                               PreviewCacheImageSource::shared(), std::move(services), parent);
}

LaunchWork AppComposition::launchWork() {
    LaunchWork work;
    // The Learn store's one-time load starts before the jobs; they do not wait for it.
    LearnStore* learn = learnStore();
    work.bootstrap = [learn] { learn->bootstrap(); };
    AccessStore* access = accessStore();
    work.jobs.append([access]() -> QFuture<void> {
        access->restoreAccountState();
        return access->refreshServiceStatus();
    });
    // The folder tree rebuilt from the catalog (no folder on disk is scanned).
    ImportStore* imports = importStore();
    work.jobs.append([imports] { return imports->reloadImportedFolders(); });
    // The asset window loaded from its start.
    AssetsStore* assets = assetsStore();
    work.jobs.append([assets] { return assets->reloadAssets(true, std::nullopt); });
    // Then the one-time cache check, which only starts its scan.
    LibraryStore* library = libraryStore();
    work.jobs.append([library] { return library->runStartupIntegrityCheckIfNeeded(); });
    return work;
}

} // namespace tavrin
