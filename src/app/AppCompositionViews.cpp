// The views and menus the composition builds over its stores.
#include "app/AppComposition.h"

#include "access/AccessStore.h"
#include "app/AppStore.h"
#include "app/RootView.h"
#include "core/Async.h"
#include "settings/SettingsView.h"

#include <QPointer>

namespace tavrin {

QWidget* AppComposition::makeRootView(QWidget* parent) { return new RootView(rootViewBindings(), parent); }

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
    // Then: the folder tree rebuilt from the catalog, the asset window loaded from its start, and
    // the one-time cache check.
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
    // The reactions to a new working mode and the three questions (integrity alert, catalog
    // reset, deletion) come from the review, develop, library and import stores.
    return bindings;
}

CommandBindings AppComposition::commandBindings() {
    CommandBindings bindings;
    bindings.appStore = appStore();
    // Import, export, deletion and the catalog reset act on the import, assets and review stores.
    return bindings;
}

} // namespace tavrin
