#pragma once

#include "app/LaunchWork.h"
#include "app/ModePanes.h"
#include "app/StoreBinding.h"
#include "app/StoreQuestion.h"
#include "catalog/AppSettings.h"

#include <QList>
#include <functional>

namespace tavrin {

class AppStore;

// What the main window's root view is built with: the application state, the settings saver, the
// panes of each working mode, the launch work, the review sub-mode, the reactions to a new working
// mode and the questions the stores raise. The composition fills it from its stores; every
// callback holds its store weakly and does nothing once it is gone.
struct RootViewBindings {
    AppStore* appStore = nullptr;
    std::function<void()> saveSettings;
    ModePanes panes;
    LaunchWork launch;
    // The review sub-mode (grid or preview) and its changes.
    std::function<ReviewMode()> reviewMode;
    ChangeWatch reviewModeChanged;
    // The stores' reaction to a new working mode (warming the preview cache, reducing the
    // selection to one photo when Develop is entered); called once per real change.
    std::function<void(AppMode)> handleAppModeChange;
    // In the order they are attached: the cache-integrity alert, the catalog-reset confirmation,
    // the deletion confirmation.
    QList<StoreQuestion> questions;
};

} // namespace tavrin
