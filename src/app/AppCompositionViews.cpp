// The views and menus the composition builds over its stores.
#include "app/AppComposition.h"

#include "app/RootView.h"
#include "core/Async.h"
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
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/PreviewImageSource.h"
#include "review/PreviewModeView.h"
#include "review/ReviewDetailsView.h"
#include "review/ReviewSidebarView.h"
#include "review/ReviewStoreAccess.h"
#include "review/ReviewStoreBindings.h"
#include "review/ReviewView.h"
#include "settings/SettingsView.h"
#include "widgets/DeleteKeyTarget.h"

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

// The Learn store's profiles in order, each with its number of trained interpretation results.
QList<AIProfileMenuEntry> aiProfileEntries(const LearnStore& learn) {
    QList<AIProfileMenuEntry> entries;
    const auto& results = learn.interpretationResults();
    for (const LearnProfile& profile : learn.profiles()) {
        const auto trained = std::count_if(results.cbegin(), results.cend(), [&](const auto& result) {
            return LearnStore::isInterpretationResultTrained(result, profile.id);
        });
        entries.append({profile, static_cast<int>(trained)});
    }
    return entries;
}

// The Develop sidebar over the develop, review, assets and Learn stores.
QWidget* makeDevelopSidebarView(AppComposition& composition, QWidget* parent) {
    QPointer<ReviewStore> review(composition.reviewStore());
    QPointer<AssetsStore> assets(composition.assetsStore());
    QPointer<LearnStore> learn(composition.learnStore());
    DevelopSidebarServices services;
    services.developStore = composition.developStore();
    services.developPreviewStore = composition.developPreviewStore();
    services.images = &PreviewCacheImageSource::shared();
    services.selectedAsset = [review, assets]() -> std::optional<LibraryAsset> {
        return review && assets ? review->selectedAsset(assets->visibleAssets()) : std::nullopt;
    };
    services.profiles = [learn] { return learn ? aiProfileEntries(*learn) : QList<AIProfileMenuEntry>{}; };
    auto* view = new DevelopSidebarView(std::move(services), parent);
    QObject::connect(review, &ReviewStore::selectedAssetIDChanged, view, &DevelopSidebarView::selectionDidChange);
    QObject::connect(review, &ReviewStore::selectedAssetIDsChanged, view, &DevelopSidebarView::selectionDidChange);
    QObject::connect(assets, &AssetsStore::visibleAssetsChanged, view, &DevelopSidebarView::selectionDidChange);
    QObject::connect(learn, &LearnStore::profilesChanged, view, &DevelopSidebarView::profilesDidChange);
    QObject::connect(learn, &LearnStore::interpretationResultsChanged, view, &DevelopSidebarView::profilesDidChange);
    return view;
}

} // namespace

QWidget* AppComposition::makeRootView(QWidget* parent) {
    auto* root = new RootView(rootViewBindings(), parent);
    importStore()->setFolderChooser([root = QPointer<QWidget>(root)] {
        return chooseImportFolder(root ? root->window() : nullptr);
    });
    reviewStore()->setExportDestinationChooser([root = QPointer<QWidget>(root)](const QString& suggested) {
        return chooseExportDestination(root ? root->window() : nullptr, suggested);
    });
    return root;
}

QWidget* AppComposition::makeSettingsView(QWidget* parent) {
    QPointer<AppComposition> self(this);
    SettingsBinding binding{[self] { return self ? self->appStore()->settings() : AppSettings{}; },
                            // The change to the stored settings, one publication, the file.
                            [self](const SettingsBinding::Change& change) -> std::optional<QString> {
                                return self ? self->updateSettings(change) : std::nullopt;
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

ReviewSidebarBinding AppComposition::reviewSidebarBinding() {
    QPointer<AppStore> app(appStore());
    ReviewSidebarBinding binding;
    binding.savedFilters = [app] { return app ? app->settings().savedFilters : QList<LibraryFilterPreset>{}; };
    binding.setSavedFilters = [app](const QList<LibraryFilterPreset>& filters) {
        if (app) {
            AppSettings settings = app->settings();
            settings.savedFilters = filters;
            app->setSettings(settings);
        }
    };
    binding.saveSettings = settingsSaver();
    binding.statusMessage = [app] { return app ? app->statusMessage() : QString(); };
    binding.observeSettings = [app](QObject* context, std::function<void()> callback) {
        return QObject::connect(app, &AppStore::settingsChanged, context, std::move(callback));
    };
    binding.observeStatusMessage = [app](QObject* context, std::function<void()> callback) {
        return QObject::connect(app, &AppStore::statusMessageChanged, context, std::move(callback));
    };
    return binding;
}

ModePanes AppComposition::modePanes() {
    ModePanes panes;
    QPointer<AppComposition> self(this);
    // Review: the sidebar, the review view (toolbar over the grid or the preview) and the
    // inspector.
    panes.reviewSidebar = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        return new ReviewSidebarView(self->reviewSidebarBinding(), reviewSelectionBinding(self->reviewStore()),
                                     self->assetsStore(), self->libraryStore(), self->importStore(),
                                     self->accessStore(), parent);
    };
    panes.review = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        auto* access = new ReviewStoreAccess(self->reviewStore());
        ReviewView::PreviewFactory previewFactory = [self](QWidget* previewParent) -> QWidget* {
            if (!self) {
                return nullptr;
            }
            auto* preview = new PreviewModeView(self->assetsStore(), self->aiAnalysisStore(),
                                                self->reviewPreviewStore(), self->reviewStore(),
                                                PreviewCacheImageSource::shared(), {}, previewParent);
            preview->setContextMenuActions(assetContextMenuActions(self->reviewStore(), self->statusMessageSink()));
            return preview;
        };
        auto* view = new ReviewView(self->assetsStore(), self->aiAnalysisStore(), self->reviewPreviewStore(), access,
                                    PreviewCacheImageSource::shared(), std::move(previewFactory), parent);
        view->setGridContextMenuActions(assetContextMenuActions(self->reviewStore(), self->statusMessageSink()));
        access->setParent(view);
        // The grid and the preview with its filmstrip are rebuilt at each sub-mode change, so the
        // whole review view takes the Delete key (its search field, a text field, never does).
        setDeleteKeyTarget(view);
        return view;
    };
    panes.reviewInspector = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        return new ReviewInspectorView(self->aiAnalysisStore(), self->reviewPreviewStore(), self->inspectorStore(),
                                       self->assetsStore(), reviewSelectionBinding(self->reviewStore()),
                                       PreviewCacheImageSource::shared(), parent);
    };
    // Develop: the sidebar and the develop view.
    panes.developSidebar = [self](QWidget* parent) -> QWidget* {
        return self ? makeDevelopSidebarView(*self, parent) : nullptr;
    };
    panes.develop = [self](QWidget* parent) -> QWidget* { return self ? self->makeDevelopModeView(parent) : nullptr; };
    // Learn: a new Learn mode view each time the mode is entered.
    panes.learn = [self](QWidget* parent) -> QWidget* {
        return self ? new LearnModeView(*self->learnStore(), parent) : nullptr;
    };
    return panes;
}

QWidget* AppComposition::makeDevelopModeView(QWidget* parent) {
    QPointer<ReviewStore> review(reviewStore());
    QPointer<AssetsStore> assets(assetsStore());
    const auto visible = [assets] { return assets ? assets->visibleAssets() : QList<LibraryAsset>{}; };
    DevelopModeServices services;
    services.developStore = developStore();
    services.developPreviewStore = developPreviewStore();
    services.filmstripImages = &PreviewCacheImageSource::shared();
    services.renderSession = developRenderSession();
    services.selectedAssetID = [review] { return review ? review->selectedAssetID() : std::optional<QUuid>(); };
    services.selectedAssetIDs = [review] { return review ? review->selectedAssetIDs() : QSet<QUuid>{}; };
    services.selectedAsset = [review, visible] {
        return review ? review->selectedAsset(visible()) : std::optional<LibraryAsset>();
    };
    services.visibleAssets = visible;
    services.selectAsset = [review, visible](const QUuid& id) {
        if (review) {
            review->selectAsset(id, PreviewSelectionIntent::jump, visible());
        }
    };
    services.selectAdjacentAsset = [review, visible](int offset) {
        if (review) {
            review->selectAdjacentAsset(offset,
                                        offset < 0 ? PreviewSelectionIntent::backward : PreviewSelectionIntent::forward,
                                        visible(), false);
        }
    };
    services.togglePicked = [assets](const LibraryAsset& asset) {
        if (assets) {
            assets->togglePicked(asset);
        }
    };
    services.toggleRejected = [assets](const LibraryAsset& asset) {
        if (assets) {
            assets->toggleRejected(asset);
        }
    };
    // The review context menu with the "Apply AI profile" submenu over the Learn store's profiles.
    QPointer<AppComposition> self(this);
    services.fillContextMenu = [self](QMenu& menu, const LibraryAsset& asset) {
        if (!self) {
            return;
        }
        QPointer<DevelopStore> develop(self->developStore());
        QPointer<LearnStore> learn(self->learnStore());
        AIProfilesMenuHook hook = [develop, learn](QMenu* submenu, const QList<QUuid>& targets) {
            if (!develop || !learn) {
                return;
            }
            AIProfilesMenu::fillSubmenu(*submenu, *develop, aiProfileEntries(*learn), targets);
        };
        // The menu's actions stay owned (and connected) by the content, which lives as long as
        // the menu shown.
        auto* content = new AssetContextMenuView(self->assetsStore(), self->aiAnalysisStore(),
                                                 assetContextMenuActions(self->reviewStore(), self->statusMessageSink()),
                                                 asset, std::move(hook), AssetContextMenuView::Form::asset, &menu);
        menu.addActions(content->actions());
    };
    auto* view = new DevelopModeView(std::move(services), parent);
    connect(reviewStore(), &ReviewStore::selectedAssetIDChanged, view, &DevelopModeView::selectionDidChange);
    connect(reviewStore(), &ReviewStore::selectedAssetIDsChanged, view, &DevelopModeView::selectionDidChange);
    connect(assetsStore(), &AssetsStore::visibleAssetsChanged, view, &DevelopModeView::assetsDidChange);
    return view;
}

LaunchWork AppComposition::launchWork() {
    LaunchWork work;
    // The Learn store's one-time load starts before the jobs; they do not wait for it.
    QPointer<LearnStore> learn(learnStore());
    work.bootstrap = [learn] {
        if (learn) {
            learn->bootstrap();
        }
    };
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
    QPointer<LibraryStore> library(libraryStore());
    work.jobs.append([library] { return library ? library->runStartupIntegrityCheckIfNeeded() : async::ready(); });
    return work;
}

RootViewBindings AppComposition::rootViewBindings() {
    RootViewBindings bindings;
    bindings.appStore = appStore();
    bindings.saveSettings = settingsSaver();
    bindings.panes = modePanes();
    bindings.launch = launchWork();
    QPointer<ReviewStore> review(reviewStore());
    QPointer<AssetsStore> assets(assetsStore());
    bindings.reviewMode = [review] { return review ? review->reviewMode() : ReviewMode::grid; };
    bindings.reviewModeChanged = watchSignal(reviewStore(), &ReviewStore::reviewModeChanged);
    // The reactions to a new working mode: entering Develop leaves no adjustment row with the
    // keyboard focus and reduces the selection to the primary photo; every mode warms the preview
    // cache around the primary.
    QPointer<DevelopStore> develop(developStore());
    bindings.handleAppModeChange = [develop, review, assets](AppMode mode) {
        if (mode == AppMode::develop && develop) {
            develop->setSelectedDevelopAdjustmentField(std::nullopt);
        }
        if (!review) {
            return;
        }
        if (mode == AppMode::develop && assets) {
            const QList<LibraryAsset> visible = assets->visibleAssets();
            if (const std::optional<LibraryAsset> primary = review->selectedAsset(visible)) {
                review->selectAsset(primary->id, PreviewSelectionIntent::jump, visible);
                return;
            }
        }
        review->warmPreviewCacheForSelection(PreviewSelectionIntent::jump);
    };

    // The questions, in this order: the integrity alert (library store), the catalog reset, the
    // deletion (review store).
    QPointer<LibraryStore> library(libraryStore());
    bindings.questions.append(
        {QStringLiteral("startupIntegrityAlert"),
         {[library] { return library && library->showingStartupIntegrityAlert(); },
          [library](bool showing) {
              if (library) {
                  library->setShowingStartupIntegrityAlert(showing);
              }
          },
          watchSignal(libraryStore(), &LibraryStore::showingStartupIntegrityAlertChanged)},
         [library] { return rootquestions::integrityAlert(library ? library->startupIntegrityMessage() : QString()); },
         [library] {
             if (library) {
                 library->beginStartupIntegrityRepair();
             }
         }});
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
    bindings.questions.append(
        {QStringLiteral("deleteAssetsConfirmation"),
         {[review] { return review && review->showingDeleteAssetsConfirmation(); },
          [review](bool showing) {
              if (review) {
                  review->setShowingDeleteAssetsConfirmation(showing);
              }
          },
          watchSignal(reviewStore(), &ReviewStore::showingDeleteAssetsConfirmationChanged)},
         [review] { return rootquestions::deleteAssets(review ? review->pendingDeletionAssets().size() : 0); },
         [review] {
             if (review) {
                 review->confirmPendingDeletion();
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
    QPointer<ReviewStore> review(reviewStore());
    QPointer<AssetsStore> assets(assetsStore());
    bindings.exportSelected = [review, assets] {
        if (review) {
            review->exportSelectedAsset(assets ? assets->visibleAssets() : QList<LibraryAsset>{});
        }
    };
    bindings.deleteSelected = [review, assets] {
        if (review) {
            review->requestDeleteSelectedAssets(assets ? assets->visibleAssets() : QList<LibraryAsset>{});
        }
    };
    bindings.hasSelection = [review] { return review && !review->selectedAssetIDs().isEmpty(); };
    bindings.selectionChanged = watchSignal(reviewStore(), &ReviewStore::selectedAssetIDsChanged);
    return bindings;
}

} // namespace tavrin
